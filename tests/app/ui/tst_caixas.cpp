/*
 * Checks the program's message boxes, pickers and dialogs along two paths. On the real path a
 * DialogosReais object is alive and quando_abrir is armed before the blocking call; its timer then
 * fires inside the box's own event loop, notes what is shown and closes it, which lets the call
 * return. On the scripted path a live RoteiroDialogos takes answers from a queue in order, falls
 * back to Esc when the queue is empty, and keeps each request in pedidos for comparison. The last
 * test tries a third path, a hook consulted when no script is alive.
 */
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "support/dialogos_sem_roteiro.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Acts on the next message box that opens modally (the real one, no script installed), recording
// what it showed.
struct VistoNaCaixa {
    // Filled in just before the action runs. If no box was ever seen, the strings stay empty and
    // icone stays NoIcon, so the comparisons made after the call fail instead of passing by
    // accident.
    QString titulo, texto;
    QStringList botoes;
    QString padrao;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
};

// Arm this before the call that opens the box, because that call blocks until the box closes. The
// timer polls from the nested event loop and serves one box. It writes through the raw pointer
// visto, so that object has to outlive the wait; the tests keep it on the stack of the function
// making the call.
void quando_abrir(std::function<void(QMessageBox *)> acao, VistoNaCaixa *visto) {
    auto *t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, acao, visto] {
        auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // On early ticks there may be no modal widget yet, another kind of widget, or a box not
        // yet on screen. The timer then keeps running and looks again 10 ms later.
        if (!caixa || !caixa->isVisible())
            return;
        // Stopped before acting, so that events processed during the action cannot start a second
        // round on the same box. The timer is inside its own signal here, hence deleteLater and
        // not delete.
        t->stop();
        t->deleteLater();
        visto->titulo = caixa->windowTitle();
        visto->texto = caixa->text();
        visto->icone = caixa->icon();
        for (QAbstractButton *b : caixa->buttons())
            visto->botoes << b->text();
        // A box without a default button gives a null pointer, recorded as an empty string.
        visto->padrao = caixa->defaultButton() ? caixa->defaultButton()->text() : QString();
        // Comes last because it closes the box; everything worth recording has to be read before
        // it.
        acao(caixa);
    });
    t->start();
}

// "Enter", "Esc" and "close" are reserved words; any other name is taken as a button's label. The
// label must equal the button's text exactly, since without a match nothing is clicked and the box
// stays open.
std::function<void(QMessageBox *)> acao_por_nome(const QString &nome) {
    // The key is sent to the box itself, so it is QDialog's own key handling that turns Return
    // into a click on the default button, wherever the focus is.
    if (nome == "Enter")
        return [](QMessageBox *c) { QTest::keyClick(c, Qt::Key_Return); };
    if (nome == "Esc")
        return [](QMessageBox *c) { QTest::keyClick(c, Qt::Key_Escape); };
    if (nome == "close")
        return [](QMessageBox *c) { c->close(); };
    // Captures the name by value, because the action runs from the timer long after this function
    // has returned.
    return [nome](QMessageBox *c) {
        for (QAbstractButton *b : c->buttons())
            if (b->text() == nome)
                b->click();
    };
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name. Buttons are recognised by
// their English labels, so a translated interface would fail these tests.
class TstCaixas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The real Yes/No box: defaults, Enter, Esc and the title-bar close.
    void sim_nao_real_data() {
        // Column names and types must match the QFETCH lines of sim_nao_real; buttons travel as
        // int and are cast back there.
        QTest::addColumn<int>("padrao");
        QTest::addColumn<QString>("acao");
        QTest::addColumn<int>("esperado");
        QTest::newRow("Enter without a named default answers No")
            << int(QMessageBox::No) << "Enter" << int(QMessageBox::No);
        QTest::newRow("Enter with Yes as default answers Yes")
            << int(QMessageBox::Yes) << "Enter" << int(QMessageBox::Yes);
        // The default here is Yes, the opposite of the expected answer. A box that treated Esc
        // like Enter would return Yes and fail, which a default of No would hide. The close and
        // click rows are built the same way.
        QTest::newRow("Esc answers No") << int(QMessageBox::Yes) << "Esc" << int(QMessageBox::No);
        QTest::newRow("title-bar close answers No") << int(QMessageBox::Yes) << "close" << int(QMessageBox::No);
        QTest::newRow("clicking Yes") << int(QMessageBox::No) << "Yes" << int(QMessageBox::Yes);
        QTest::newRow("clicking No") << int(QMessageBox::Yes) << "No" << int(QMessageBox::No);
    }
    void sim_nao_real() {
        QFETCH(int, padrao);
        QFETCH(QString, acao);
        QFETCH(int, esperado);
        QWidget dono;
        testsupport::DialogosReais reais; // the real box, closed by the timer
        VistoNaCaixa visto;
        quando_abrir(acao_por_nome(acao), &visto);
        const auto r = caixa_pergunta_sim_nao(&dono, QStringLiteral("Confirm Backup"), QStringLiteral("Go on?"),
                                              QMessageBox::StandardButton(padrao));
        QCOMPARE(int(r), esperado);
        QCOMPARE(visto.titulo, QStringLiteral("Confirm Backup"));
        QCOMPARE(visto.texto, QStringLiteral("Go on?"));
        QCOMPARE(visto.icone, QMessageBox::Question);
        // contains compares whole labels, and the size check rules out a third button beside the
        // two.
        QVERIFY(visto.botoes.contains("Yes") && visto.botoes.contains("No") && visto.botoes.size() == 2);
        // padrao is the button value from the row, while visto.padrao is the label read from the
        // box, so the value is turned into its label first.
        QCOMPARE(visto.padrao, padrao == int(QMessageBox::Yes) ? QStringLiteral("Yes") : QStringLiteral("No"));
    }

    // The answer is a plain bool: Enter and a click on OK give true, and the three ways of backing
    // out give false.
    void ok_cancelar_real_data() {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("Enter answers OK") << "Enter" << true;
        QTest::newRow("Esc counts as Cancel") << "Esc" << false;
        QTest::newRow("title-bar close counts as Cancel") << "close" << false;
        QTest::newRow("clicking OK") << "OK" << true;
        QTest::newRow("clicking Cancel") << "Cancel" << false;
    }
    void ok_cancelar_real() {
        QFETCH(QString, acao);
        QFETCH(bool, esperado);
        testsupport::DialogosReais reais; // the real box, closed by the timer
        VistoNaCaixa visto;
        quando_abrir(acao_por_nome(acao), &visto);
        // No icon or labels are passed, so the checks below also pin the defaults: Information, OK
        // and Cancel.
        QCOMPARE(caixa_confirmar_cancelar(nullptr, QStringLiteral("Create"), QStringLiteral("Create the folders?")),
                 esperado);
        QCOMPARE(visto.icone, QMessageBox::Information);
        QCOMPARE(visto.padrao, QStringLiteral("OK"));
        QVERIFY(visto.botoes.contains("OK") && visto.botoes.contains("Cancel"));
    }

    void ok_cancelar_textos_proprios() {
        testsupport::DialogosReais reais; // the real box, closed by the timer
        VistoNaCaixa visto;
        quando_abrir(acao_por_nome("Esc"), &visto);
        // With its own labels the box can no longer be told by "OK" or "Cancel". Esc must still
        // land on the refusing side, and the accepting button must still be the default.
        QVERIFY(!caixa_confirmar_cancelar(nullptr, QStringLiteral("T"), QStringLiteral("X"), QMessageBox::Warning,
                                          QStringLiteral("Empty now"), QStringLiteral("Keep")));
        QCOMPARE(visto.icone, QMessageBox::Warning);
        QCOMPARE(visto.padrao, QStringLiteral("Empty now"));
        QVERIFY(visto.botoes.contains("Keep"));
    }

    // The seam records what was asked and answers like the real box would.
    void roteiro_registra_e_responde() {
        // Answers are used up in the order queued: Esc turns Q1 into No, "Yes" answers Q2, Esc
        // makes Q3 false and accepting makes Q4 true. A call added in between would shift all
        // later answers.
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::esc());
        roteiro.responder(dialogos::Resposta::botao("Yes"));
        roteiro.responder(dialogos::Resposta::esc());
        roteiro.responder(dialogos::Resposta::aceitar());
        QCOMPARE(caixa_pergunta_sim_nao(nullptr, "T1", "Q1"), QMessageBox::No);
        QCOMPARE(caixa_pergunta_sim_nao(nullptr, "T2", "Q2", QMessageBox::Yes), QMessageBox::Yes);
        QVERIFY(!caixa_confirmar_cancelar(nullptr, "T3", "Q3"));
        QVERIFY(caixa_confirmar_cancelar(nullptr, "T4", "Q4"));
        QCOMPARE(roteiro.pedidos.size(), 4);
        const dialogos::Pedido &p1 = roteiro.pedidos.at(0);
        QCOMPARE(p1.titulo, QStringLiteral("T1"));
        QCOMPARE(p1.icone, QMessageBox::Question);
        // value() gives an empty string for an index out of range, so a request with no default or
        // escape button fails the comparison instead of asserting inside Qt.
        QCOMPARE(p1.botoes.value(p1.indice_padrao), QStringLiteral("No"));
        QCOMPARE(p1.botoes.value(p1.indice_escape), QStringLiteral("No"));
        QCOMPARE(roteiro.pedidos.at(1).botoes.value(roteiro.pedidos.at(1).indice_padrao), QStringLiteral("Yes"));
        const dialogos::Pedido &p3 = roteiro.pedidos.at(2);
        QCOMPARE(p3.botoes.value(p3.indice_padrao), QStringLiteral("OK"));
        QCOMPARE(p3.botoes.value(p3.indice_escape), QStringLiteral("Cancel"));
        QVERIFY(roteiro.erros.isEmpty());
    }

    void textos_de_fora_ficam_texto_simples() {
        // Names from disk and mail that look like markup are shown as they are, never rendered.
        const QString nome = QStringLiteral("<img src=/etc/x><b>Inbox</b>");
        dialogos::RoteiroDialogos roteiro;
        // One answer for each of the three calls below. How they are answered does not matter
        // here; the text format recorded for each is what counts.
        roteiro.responder(dialogos::Resposta::esc());
        roteiro.responder(dialogos::Resposta::esc());
        roteiro.responder(dialogos::Resposta::esc());
        dialogos::critico(nullptr, QStringLiteral("Error"), QStringLiteral("Failed to open the email: ") + nome);
        caixa_pergunta_sim_nao(nullptr, QStringLiteral("Confirm"), nome);
        caixa_confirmar_cancelar(nullptr, QStringLiteral("Confirm"), nome);
        QCOMPARE(roteiro.pedidos.size(), 3);
        for (const dialogos::Pedido &p : roteiro.pedidos)
            QCOMPARE(p.formato, Qt::PlainText);
    }

    void roteiro_caixas_padrao_e_personalizadas() {
        // Nothing is queued at first, so the plain boxes are answered as Esc would answer them.
        // Each check reads last(), the request just made.
        dialogos::RoteiroDialogos roteiro;
        // A plain information box: its only button is what Esc answers.
        QCOMPARE(dialogos::informacao(nullptr, "Search Complete", "Done."), QMessageBox::Ok);
        QCOMPARE(roteiro.pedidos.last().icone, QMessageBox::Information);
        QCOMPARE(roteiro.pedidos.last().botoes, QStringList{"OK"});
        dialogos::aviso(nullptr, "Attention", "<b>x</b>", QMessageBox::Ok, QMessageBox::NoButton, Qt::PlainText);
        QCOMPARE(roteiro.pedidos.last().icone, QMessageBox::Warning);
        QCOMPARE(roteiro.pedidos.last().formato, Qt::PlainText);
        dialogos::critico(nullptr, "Error", "Bad.");
        QCOMPARE(roteiro.pedidos.last().icone, QMessageBox::Critical);

        dialogos::CaixaPersonalizada c;
        c.titulo = "Selected Email Path";
        c.botoes = {{"Copy path", QMessageBox::ActionRole}, {"Close", QMessageBox::RejectRole}};
        roteiro.responder(dialogos::Resposta::botao("Copy path"));
        // The result is the clicked button's position in c.botoes: "Copy path" is first, so 0.
        QCOMPARE(dialogos::caixa_personalizada(c), 0);
        QCOMPARE(dialogos::caixa_personalizada(c), 1); // Esc: the one RejectRole button
        c.botoes = {{"A", QMessageBox::ActionRole}, {"B", QMessageBox::ActionRole}};
        QCOMPARE(dialogos::caixa_personalizada(c), -1); // no escape button: nothing clicked
        // An explicit escape index settles what the roles leave open: both buttons are ActionRole,
        // and Esc now gives 1.
        c.indice_escape = 1;
        QCOMPARE(dialogos::caixa_personalizada(c), 1);
        roteiro.responder(dialogos::Resposta::botao("Missing"));
        // The label is not in the box, so the answer falls back to the escape button, index 1, and
        // the mismatch goes into erros.
        QCOMPARE(dialogos::caixa_personalizada(c), 1);
        QCOMPARE(roteiro.erros.size(), 1); // a test asking for a button that is not there is told so
    }

    void roteiro_seletores() {
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(dialogos::Resposta::pasta("/tmp/destino"));
        QCOMPARE(dialogos::escolher_pasta(nullptr, "Select Destination", "/start"), QStringLiteral("/tmp/destino"));
        // The queue is empty again after the folder was taken, so this picker counts as cancelled,
        // which callers see as an empty path.
        QCOMPARE(dialogos::escolher_arquivo_salvar(nullptr, "Save", "/p/x.csv", "CSV (*.csv)"), QString());
        roteiro.responder(dialogos::Resposta::arquivo("/p/a.mbox"));
        QCOMPARE(dialogos::escolher_arquivo_abrir(nullptr, "Open", "/p"), QStringLiteral("/p/a.mbox"));
        roteiro.responder(dialogos::Resposta::digitar("New name"));
        QCOMPARE(dialogos::obter_texto(nullptr, "Name", "Folder name:", "x"), std::optional<QString>("New name"));
        // Cancelling gives nullopt and not an empty string, so a caller can tell it from a name
        // left blank.
        QCOMPARE(dialogos::obter_texto(nullptr, "Name", "Folder name:", "x"), std::nullopt);
        QCOMPARE(roteiro.pedidos.size(), 5);
        QCOMPARE(roteiro.pedidos.at(0).tipo, dialogos::Tipo::EscolherPasta);
        QCOMPARE(roteiro.pedidos.at(0).caminho, QStringLiteral("/start"));
        QCOMPARE(roteiro.pedidos.at(1).tipo, dialogos::Tipo::SalvarArquivo);
        QCOMPARE(roteiro.pedidos.at(1).caminho, QStringLiteral("/p/x.csv"));
        QCOMPARE(roteiro.pedidos.at(1).filtro, QStringLiteral("CSV (*.csv)"));

        QDialog d;
        d.setWindowTitle("Choose Folders");
        roteiro.responder(dialogos::Resposta::aceitar());
        // The one queued answer accepts the dialog; the second run finds the queue empty and is
        // rejected.
        QCOMPARE(dialogos::executar(d), int(QDialog::Accepted));
        QCOMPARE(dialogos::executar(d), int(QDialog::Rejected));
        QCOMPARE(roteiro.pedidos.last().titulo, QStringLiteral("Choose Folders"));
        QVERIFY(dialogos::em_teste());
    }

    // With no script alive, the test hook sees every request before anything is shown and,
    // refusing it, gets it answered as Esc at once: nothing waits for a click.
    void sem_roteiro_o_gancho_recusa_na_hora() {
        testsupport::DialogosReais reais; // this program's own hook set aside
        QStringList vistos;
        // Returning true refuses the request. Each is noted as title|text, so a box without text
        // leaves a bare bar at the end, as in "Own|".
        dialogos::set_gancho_sem_roteiro_para_testes([&](const dialogos::Pedido &p) {
            vistos << p.titulo + u'|' + p.texto;
            return true;
        });
        QElapsedTimer relogio;
        relogio.start();
        QCOMPARE(dialogos::pergunta(nullptr, "Delete?", "Sure?"), QMessageBox::No);
        dialogos::CaixaPersonalizada c;
        c.titulo = "Own";
        c.botoes = {{"Go", QMessageBox::AcceptRole}, {"Stop", QMessageBox::RejectRole}};
        QCOMPARE(dialogos::caixa_personalizada(c), 1);
        QCOMPARE(dialogos::escolher_pasta(nullptr, "Pick", "/start"), QString());
        QCOMPARE(dialogos::escolher_arquivo_salvar(nullptr, "Save", "/p/x.csv"), QString());
        QCOMPARE(dialogos::escolher_arquivo_abrir(nullptr, "Open", "/p"), QString());
        QCOMPARE(dialogos::obter_texto(nullptr, "Name", "Folder name:", "x"), std::nullopt);
        QDialog d;
        d.setWindowTitle("Custom");
        QCOMPARE(dialogos::executar(d), int(QDialog::Rejected));
        // The limit covers all seven requests together and catches one that is answered late, not
        // at once.
        QVERIFY(relogio.elapsed() < 5000);
        QCOMPARE(vistos,
                 (QStringList{"Delete?|Sure?", "Own|", "Pick|", "Save|", "Open|", "Name|Folder name:", "Custom|"}));
        QVERIFY(!dialogos::em_teste());

        // A hook that lets the request through leaves the real dialog to run.
        dialogos::set_gancho_sem_roteiro_para_testes([](const dialogos::Pedido &) { return false; });
        // The request now goes through to a real box that blocks, so the timer has to be armed
        // first, as in the earlier tests.
        VistoNaCaixa visto;
        quando_abrir(acao_por_nome("Esc"), &visto);
        dialogos::informacao(nullptr, "Real", "shown");
        QCOMPARE(visto.titulo, QStringLiteral("Real"));
    }
};

// Creates the QApplication and runs the slots. The .moc include after it is needed because a
// Q_OBJECT class is defined in a .cpp; without it the class's meta-object code is not linked in.
QTEST_MAIN(TstCaixas)
#include "tst_caixas.moc"
