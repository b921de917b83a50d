// The checks against the backup as the slimming calls them on the organisation
// widget: the identity test and the count comparison under the progress dialog,
// and the divergence decision dialog.
#include "organiser/ui/aba_organizacao.h"
#include "support/dialogos_sem_roteiro.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using mailstore::LimpezaCancelada;
using testsupport::build_mbox;
using testsupport::write_file;

namespace {

// Runs `acao` on the modal dialog once it is shown (polled), then returns.
void quando_modal(std::function<void(QDialog *)> acao) {
    // The timer has no parent and outlives this function, so its own callback has to delete it.
    // Callers arm it before the call that opens the dialog, because that call blocks and the ticks
    // then arrive from the dialog's nested event loop.
    auto *t = new QTimer;
    t->setInterval(10);
    // The count is shared through a pointer because the lambda's by-value captures are const and
    // the local variable is gone by the first tick.
    auto tentativas = std::make_shared<int>(0);
    QObject::connect(t, &QTimer::timeout, [t, acao, tentativas] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Gives up after 500 ticks of 10 ms, about five seconds. On tick 500 with no dialog the
        // condition is false, so the code falls through, removes the timer and never runs `acao`.
        if (!dlg && ++*tentativas < 500)
            return;
        // Stopped before `acao` runs, so that an action which processes events cannot be started a
        // second time by another tick.
        t->stop();
        t->deleteLater();
        if (dlg)
            acao(dlg);
    });
    t->start();
}

// Matches the whole button text, including the leading and trailing spaces some labels carry. The
// result is nullptr when nothing matches and the callers click it directly, so a changed label
// must be changed in the tests too.
QPushButton *botao(QDialog *dlg, const QString &texto) {
    for (QPushButton *b : dlg->findChildren<QPushButton *>())
        if (b->text() == texto)
            return b;
    return nullptr;
}

} // namespace

// Each test builds its own widget, so the slots share no state and can run alone or in any order.
// Qt Test feeds a slot from the one with the same name plus `_data`, once per row.
class TstVerificacoesBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identidade_pela_janela() {
        QTemporaryDir dir;
        QByteArray dados = build_mbox(3000);
        write_file(dir.filePath("a"), dados);
        write_file(dir.filePath("b"), dados);
        AbaOrganizacao aba;
        platform::EstadoArquivo estado;
        QStringList textos;
        QVERIFY(aba._copia_identica_no_backup(
            dir.filePath("a"), dir.filePath("b"), [&](const QString &t) { textos << t; }, &estado));
        QCOMPARE(estado, platform::estado_arquivo(dir.filePath("a")));
        QVERIFY(textos.last().endsWith("100%"));
        // "Subjekt" is as long as "Subject", so both files keep the same size and only their
        // content can reveal the difference. The replacement also alters `dados` in place, which
        // is why the file is built anew for the cancel case below.
        write_file(dir.filePath("b"), dados.replace("Subject", "Subjekt"));
        QVERIFY(!aba._copia_identica_no_backup(dir.filePath("a"), dir.filePath("b"), {}, &estado));
        // `estado` still held the state from the successful comparison, so this shows that a
        // failed one resets it to the default value.
        QCOMPARE(estado, platform::EstadoArquivo{});

        // A cancel reaches the test through the pump: the exception, never false.
        write_file(dir.filePath("b"), build_mbox(3000));
        // The cancel is requested before the comparison starts, so the comparison has to notice it
        // during its own run.
        aba._abrir_progresso_limpeza(QStringLiteral("Checking the copy in the Backup"))->pedir_cancelamento();
        aba.definir_ultima_folga_ui(0.0);
        QVERIFY_THROWS_EXCEPTION(LimpezaCancelada, aba._copia_identica_no_backup(dir.filePath("a"), dir.filePath("b")));
        aba._fechar_progresso_limpeza();
    }

    void contagem_sob_o_dialogo() {
        QTemporaryDir dir;
        const QString a = dir.filePath("profile"), b = dir.filePath("backup");
        // Inbox has 4 messages against 3 and Sent has 2 against 2, which gives the single
        // divergence and the totals 6 and 5 expected below.
        write_file(a + "/Mail/Local Folders/Inbox", build_mbox(4));
        write_file(b + "/Mail/Local Folders/Inbox", build_mbox(3));
        write_file(a + "/Mail/Local Folders/Sent", build_mbox(2));
        write_file(b + "/Mail/Local Folders/Sent", build_mbox(2));
        // Sent comes first so that Inbox is the last folder read. The dialog texts checked later
        // are those left by the final folder, "2 of 2".
        const QStringList arquivos{a + "/Mail/Local Folders/Sent", a + "/Mail/Local Folders/Inbox"};
        AbaOrganizacao aba;
        // This run without a progress dialog is the baseline: opening one must not change the
        // divergences found.
        const auto sem_dialogo = aba.comparar_contagem_pastas_selecionadas(a, b, arquivos);
        QVERIFY(sem_dialogo);

        ProgressoLimpezaDialog *dlg = aba._abrir_progresso_limpeza(QStringLiteral("Checking against the backup"));
        const auto r = aba.comparar_contagem_pastas_selecionadas(a, b, arquivos);
        QVERIFY(r);
        QCOMPARE(r.valor.divergencias, sem_dialogo.valor.divergencias);
        QCOMPARE(r.valor.divergencias.size(), 1);
        QCOMPARE(r.valor.total_a, 6);
        QCOMPARE(r.valor.total_b, 5);
        QCOMPARE(dlg->lbl_etapa->text(), QStringLiteral("Checking against the backup — folder 2 of 2"));
        QVERIFY2(dlg->lbl_detalhe->text().startsWith("Backup: Reading the structure of \"Inbox\"... 100%"),
                 qPrintable(dlg->lbl_detalhe->text()));
        QCOMPARE(dlg->barra->value(), 100);
        QCOMPARE(dlg->lbl_aviso->text(),
                 QStringLiteral("I'm only reading and counting. Nothing is being changed in this step."));
        // Optional capture, made only when the variable is set. It runs after the checks on the
        // labels and bar because it overwrites them with a half-way state of 62.
        if (const QString d = qEnvironmentVariable("TIVORE_SCREENSHOT_DIR"); !d.isEmpty()) {
            aba._limpeza_etapa(QStringLiteral("Checking against the backup — folder 2 of 2"),
                               QStringLiteral("Backup: ") + aba._limpeza_nome_arquivo(arquivos[1], a), 62.0);
            // Lets the event loop run so the new texts are painted before the grab.
            QTest::qWait(50);
            dlg->grab().save(QDir(d).filePath("progress-dialog.png"));
        }

        // Cancel pressed during the work: the exception, no result.
        QTimer::singleShot(0, dlg, [dlg] { dlg->btn_cancelar->click(); });
        // The click sits in a zero-delay timer, which fires only when events are processed. It
        // therefore arrives while the comparison is running, not before it.
        QVERIFY_THROWS_EXCEPTION(LimpezaCancelada, aba.comparar_contagem_pastas_selecionadas(a, b, arquivos));
        aba._fechar_progresso_limpeza();
    }

    void dialogo_de_divergencia_data() {
        QTest::addColumn<QString>("como");
        QTest::addColumn<bool>("resultado");
        QTest::newRow("Enter") << "enter" << false;
        QTest::newRow("Esc") << "esc" << false;
        QTest::newRow("title-bar close") << "close" << false;
        QTest::newRow("cancel button") << "cancel" << false;
        QTest::newRow("proceed button") << "proceed" << true;
    }
    void dialogo_de_divergencia() {
        QFETCH(QString, como);
        QFETCH(bool, resultado);
        testsupport::DialogosReais reais; // the real dialog, answered by the timer
        AbaOrganizacao aba;
        bool sem_efeito = false;
        // `sem_efeito` can be captured by reference because the confirmation below returns only
        // after the dialog has closed.
        quando_modal([como, &sem_efeito](QDialog *dlg) {
            if (como == u"enter")
                QTest::keyClick(dlg, Qt::Key_Return);
            else if (como == u"esc")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else if (como == u"close")
                dlg->close();
            else if (como == u"cancel")
                botao(dlg, QStringLiteral(" CANCEL (delete nothing) "))->click();
            else
                botao(dlg, QStringLiteral(" Proceed anyway, at my own risk "))->click();
            // A dialog still visible here ignored the input and would block the test forever. Code
            // 42 is neither Accepted nor Rejected, and the flag makes the test fail whatever the
            // confirmation returns.
            if (dlg->isVisible()) {
                sem_efeito = true; // the key did nothing: end the test's dialog without an answer
                dlg->done(42);
            }
        });
        const bool r = aba.confirmar_prosseguir_com_divergencia({{"Mail/Local Folders/Inbox", 5, 4}}, 5, 4);
        QVERIFY(!sem_efeito);
        QCOMPARE(r, resultado);
    }

    // `backup_menor` is true as soon as one folder has fewer messages in the backup. In the second
    // row A grows from 1 to 2, but B drops from 12345 to 1000 and C from 7 to 0.
    void explicacao_e_celulas_vermelhas_data() {
        QTest::addColumn<QList<cleanup::DivergenciaContagem>>("lista");
        QTest::addColumn<bool>("backup_menor");
        QTest::newRow("backup has more everywhere")
            << QList<cleanup::DivergenciaContagem>{{"A", 1, 2}, {"B", 1000, 12345}} << false;
        QTest::newRow("one with fewer in the backup")
            << QList<cleanup::DivergenciaContagem>{{"A", 1, 2}, {"B", 12345, 1000}, {"C", 7, 0}} << true;
        QTest::newRow("empty list") << QList<cleanup::DivergenciaContagem>{} << false;
    }
    void explicacao_e_celulas_vermelhas() {
        QFETCH(QList<cleanup::DivergenciaContagem>, lista);
        QFETCH(bool, backup_menor);
        testsupport::DialogosReais reais; // the real dialog, answered by the timer
        AbaOrganizacao aba;
        QString explicacao, totais;
        QStringList celulas;
        QString dir_captura = qEnvironmentVariable("TIVORE_SCREENSHOT_DIR");
        quando_modal([&](QDialog *dlg) {
            QCOMPARE(dlg->windowTitle(), QStringLiteral("Difference between the current profile and the Backup"));
            const auto rotulos = dlg->findChildren<QLabel *>();
            // Labels are taken by position, explanation first and totals second, so a label added
            // ahead of them in the dialog would shift both.
            explicacao = rotulos.at(0)->text();
            totais = rotulos.at(1)->text();
            auto *tabela = dlg->findChild<QTableWidget *>();
            for (int r = 0; r < tabela->rowCount(); ++r) {
                QString linha;
                for (int c = 0; c < 3; ++c) {
                    // A cell with no colour of its own yields an invalid variant and gets no
                    // suffix. B in the second row thus reads "B;12345;1000[#c0392b];".
                    const QVariant cor = tabela->item(r, c)->data(Qt::ForegroundRole);
                    linha += tabela->item(r, c)->text() +
                             (cor.isValid() ? "[" + cor.value<QBrush>().color().name() + "]" : QString()) + ";";
                }
                celulas << linha;
            }
            if (!dir_captura.isEmpty() && backup_menor)
                dlg->grab().save(QDir(dir_captura).filePath("divergence-dialog.png"));
            // Rejecting makes the confirmation return false, also for the empty list.
            dlg->reject();
        });
        // The totals are passed separately and shown as given. They do not add up from `lista`,
        // and the empty list displays the same two numbers.
        QVERIFY(!aba.confirmar_prosseguir_com_divergencia(lista, 13353, 13347));
        QCOMPARE(explicacao.startsWith("<b>The number of emails in the Backup is lower"), backup_menor);
        QCOMPARE(explicacao.startsWith("<b>The email count in the Backup does not match"), !backup_menor);
        QCOMPARE(totais, QStringLiteral("<b>Total in the selected folders:</b> 13353 in the current profile vs 13347 "
                                        "in the Backup"));
        // Expected rows keep the order of `lista` and print counts without thousands separators.
        // Only the backup column can be red, and only when its count is strictly lower.
        QStringList esperado;
        for (const auto &d : lista)
            esperado << QString("%1;%2;%3%4;")
                            .arg(d.caminho_relativo)
                            .arg(d.qtd_a)
                            .arg(d.qtd_b)
                            .arg(d.qtd_b < d.qtd_a ? "[#c0392b]" : "");
        QCOMPARE(celulas, esperado);
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TstVerificacoesBackup)
#include "tst_verificacoes_backup.moc"
