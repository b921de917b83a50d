/*
 * Tests the welcome dialog: its look, its picture, its instructions, and the rule that closing it
 * ends the program while OK goes on. Modal dialogs block the test, so quando_abrir arms a timer
 * beforehand that acts from inside the dialog's own event loop. Within this process a callback
 * collects the exit codes instead of ending it. To see a real exit, the last test starts this same
 * executable again with a switch that sends main to filho, and reads its exit code and output.
 */
#include "app/ui/boas_vindas.h"
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "support/local_http_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Runs `acao` on the first modal dialog titled `titulo` once it is on screen.
void quando_abrir(const QString &titulo, std::function<void(QDialog *)> acao) {
    // Has no parent: the timer deletes itself once it has found its dialog. If the dialog does not
    // appear, it keeps polling.
    auto *t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, [t, titulo, acao] {
        auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Another modal dialog on top, or one not yet visible, just means trying again 10 ms
        // later.
        if (!d || !d->isVisible() || d->windowTitle() != titulo)
            return;
        // Stopped before acao runs, because acao may open another modal dialog, whose event loop
        // would fire this timer again. It is deleted later, not here, as its own signal is still
        // being delivered.
        t->stop();
        t->deleteLater();
        acao(d);
    });
    t->start();
}

// Null when the dialog has no child of that name.
QLabel *faixa(WelcomeDialog &d) {
    return d.findChild<QLabel *>(QStringLiteral("faixaImagem"));
}

// The child process: builds the real window with its welcome dialog and its update check under way
// (against a server that never answers), and acts on the dialog as told.
int filho(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString acao = QString::fromLatin1(argv[2]);
    QTcpServer mudo; // accepts and never answers: the check is still running when the dialog closes
    mudo.listen(QHostAddress::LocalHost, 0);
    // Armed before the window is built, since the TarvelinApp constructor opens the dialog and
    // does not return until it is answered.
    quando_abrir(QStringLiteral("Welcome"), [acao](QDialog *d) {
        if (acao == "esc")
            QTest::keyClick(d, Qt::Key_Escape);
        else if (acao == "close")
            d->close();
        else
            d->findChild<QPushButton *>(QStringLiteral("btnOkBoasVindas"))->click();
    });
    OpcoesTarvelinApp o;
    // Profile search and the IPC server are turned off, so the child depends on neither and only
    // the update check is under way.
    o.buscar_perfis = false;
    o.iniciar_servidor_ipc = false;
    o.url_versao_json = QStringLiteral("http://127.0.0.1:%1/versao.json").arg(mudo.serverPort());
    // Waited out, the check would hold the process for two minutes: far beyond any slow start.
    o.timeout_atualizacao_ms = 120000;
    TarvelinApp janela(o);
    std::printf("MAIN WINDOW BUILT\n");
    // Pushes the marker into the parent's pipe at once, as stdout to a pipe is buffered.
    std::fflush(stdout);
    // An arbitrary code other than 0 and 1, so the parent can tell that the child got this far and
    // did not end from the dialog or a plain failure.
    return 7;
}

} // namespace

class TstBoasVindas : public QObject {
    Q_OBJECT
    QTemporaryDir _recursos;
    // Exit codes the dialog asked for, in order. Empty means that it did not try to end the
    // program.
    QList<int> _encerramentos;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_recursos.isValid());
        qputenv("TIVORE_RESOURCE_DIR", _recursos.path().toUtf8());
        // Without this replacement, closing the dialog in a test would end the test program
        // itself.
        WelcomeDialog::definir_encerramento([this](int codigo) { _encerramentos << codigo; });
    }
    // Qt Test runs this before each data row as well, so no row sees the codes or pictures of the
    // one before.
    void init() {
        _encerramentos.clear();
        for (const QString &n : QDir(_recursos.path()).entryList(QDir::Files))
            QFile::remove(_recursos.filePath(n));
    }

    void janela_e_botoes() {
        WelcomeDialog d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Welcome"));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(d.minimumSize(), QSize(540, 800));
        QCOMPARE(d.maximumSize(), QSize(540, 800));
        const Qt::WindowFlags f = d.windowFlags();
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(!(f & Qt::WindowMinimizeButtonHint) && !(f & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(f & Qt::WindowContextHelpButtonHint));
        auto *ok = d.findChild<QPushButton *>(QStringLiteral("btnOkBoasVindas"));
        QVERIFY(ok);
        QCOMPARE(ok->text(), QStringLiteral("✓    |    OK, I opened Thunderbird a moment ago."));
        QCOMPARE(ok->height(), 56);
        auto *instr = d.findChild<QPushButton *>(QStringLiteral("btnInstrucoesPerfil"));
        // The 36 blanks are part of the button's text and separate the arrow from the words.
        QCOMPARE(instr->text(), QStringLiteral("👉    See how to switch profiles in Thunderbird if you need to") +
                                    QString(36, ' ') + QStringLiteral("›"));
        QStringList textos;
        for (QLabel *l : d.findChildren<QLabel *>())
            textos << l->text();
        // Each text must equal the whole text of some label, line breaks included; a partial match
        // is not enough.
        for (const char *t :
             {"Tivoré Tool", "Built by people who use Thunderbird\nevery single day.", "Please read carefully.",
              "This app will work on the last profile\nthat was opened in Thunderbird.",
              "Before clicking OK, open Thunderbird\nin the profile you want to organize.",
              "If you only use one profile,\nopen Thunderbird normally.", "🪶", "👤", "✅"})
            QVERIFY2(textos.contains(QString::fromUtf8(t)), t);
    }

    void imagem_escolhida_data() {
        QTest::addColumn<QStringList>("arquivos");
        QTest::addColumn<QString>("mostrada"); // "" = the not-found text
        QTest::newRow("both present: the English picture")
            << QStringList{"papagaio1_en.png", "papagaio1.png"} << "papagaio1_en.png";
        QTest::newRow("only papagaio1.png") << QStringList{"papagaio1.png"} << "papagaio1.png";
        QTest::newRow("neither") << QStringList{} << "";
    }
    void imagem_escolhida() {
        QFETCH(QStringList, arquivos);
        QFETCH(QString, mostrada);
        for (const QString &a : arquivos) {
            // Told apart by their proportions: the English one is 1080 wide, the other 270.
            QImage img(a == "papagaio1_en.png" ? 1080 : 270, 400, QImage::Format_RGB32);
            img.fill(Qt::blue);
            QVERIFY(img.save(_recursos.filePath(a)));
        }
        WelcomeDialog d;
        QLabel *f = faixa(d);
        QVERIFY(f);
        if (mostrada.isEmpty()) {
            QCOMPARE(f->text(), QStringLiteral("🦜 [Image papagaio1.png not found]"));
            QCOMPARE(f->height(), 220);
            QVERIFY(f->styleSheet().contains("font-style: italic"));
        } else {
            QCOMPARE(WelcomeDialog::imagem_escolhida(), mostrada);
            // The picture is scaled to the dialog's width of 540 and keeps its proportions.
            QCOMPARE(f->pixmap().width(), 540);
            // 1080 by 400 is halved, giving a height of 200; 270 by 400 is doubled, giving 800.
            // The height therefore tells which file was loaded.
            QCOMPARE(f->height(), mostrada == "papagaio1_en.png" ? 200 : 800);
        }
    }

    void imagem_ilegivel_da_altura_zero() {
        QFile lixo(_recursos.filePath("papagaio1_en.png"));
        QVERIFY(lixo.open(QIODevice::WriteOnly));
        lixo.write("no picture here");
        lixo.close();
        WelcomeDialog d;
        // The file exists, so it is chosen and the not-found text with its height of 220 does not
        // apply. It cannot be decoded, and the strip shrinks to nothing.
        QCOMPARE(faixa(d)->height(), 0);
    }

    void fechar_encerra_ok_continua_data() {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<bool>("encerra");
        QTest::newRow("Esc ends the program") << "esc" << true;
        QTest::newRow("title-bar close ends the program") << "close" << true;
        QTest::newRow("OK goes on") << "ok" << false;
    }
    void fechar_encerra_ok_continua() {
        QFETCH(QString, acao);
        QFETCH(bool, encerra);
        WelcomeDialog d;
        quando_abrir("Welcome", [acao](QDialog *dlg) {
            if (acao == "esc")
                QTest::keyClick(dlg, Qt::Key_Escape);
            else if (acao == "close")
                dlg->close();
            else
                dlg->findChild<QPushButton *>(QStringLiteral("btnOkBoasVindas"))->click();
        });
        // Blocks until the timer armed above has closed the dialog.
        const int r = d.exec();
        // Closing must ask for exit code 0 exactly once. A second request, say from both the close
        // and the reject path, would make the list longer and fail.
        QCOMPARE(_encerramentos, encerra ? QList<int>{0} : QList<int>{});
        if (!encerra)
            QCOMPARE(r, int(QDialog::Accepted));
    }

    // Esc in the instructions closes only them; a second Esc, in the welcome dialog, ends the program.
    void instrucoes_fecham_so_a_si() {
        WelcomeDialog d;
        int aberturas = 0;
        QString texto;
        std::function<void(QDialog *)> fechar_instrucoes = [&](QDialog *sub) {
            ++aberturas;
            texto = sub->findChild<QLabel *>()->text();
            QCOMPARE(sub->minimumWidth(), 450);
            QTest::keyClick(sub, Qt::Key_Escape);
        };
        quando_abrir("Welcome", [&](QDialog *) {
            // Armed before the call below, which blocks until the instructions are closed. The
            // second opening needs a new one, as each timer serves one dialog.
            quando_abrir("How to switch profiles", fechar_instrucoes);
            d.show_profile_instructions();
            // The Esc sent to the instructions must not have reached the welcome dialog behind
            // them.
            QVERIFY(_encerramentos.isEmpty());
            quando_abrir("How to switch profiles", fechar_instrucoes);
            d.show_profile_instructions();
            QTest::keyClick(&d, Qt::Key_Escape);
        });
        d.exec();
        QCOMPARE(aberturas, 2);
        QCOMPARE(_encerramentos, QList<int>{0});
#ifdef Q_OS_WIN
        QVERIFY(texto.startsWith("<b>1.</b> Close Thunderbird.<br><br><b>2.</b> Press and hold <b>Windows + R</b>"));
#else
        // No Windows key to press here: a terminal or the desktop's Run command.
        QVERIFY(texto.startsWith("<b>1.</b> Close Thunderbird.<br><br><b>2.</b> Open a terminal (or your desktop's "
                                 "Run command, often <b>Alt + F2</b>).<br><br><b>3.</b> Type exactly this and press "
                                 "Enter: <b>thunderbird -P</b>"));
        QVERIFY(!texto.contains("Windows"));
#endif
        QVERIFY(texto.contains("then click <b>\"Start Thunderbird\"</b>."));
        QVERIFY(texto.contains("it's better to click <b>\"Work Offline\"</b>, because"));
        QCOMPARE(d.findChildren<QDialog *>().size(), 0); // each opening built its own and dropped it
    }

    // The update check starts before the welcome dialog, so its notice can come while it is open.
    void aviso_de_atualizacao_durante_as_boas_vindas() {
        testsupport::LocalHttpServer srv;
        QVERIFY(srv.iniciar());
        srv.definir("/versao.json", {200, "{\"versao\":\"9.0\"}", "application/json", 0});
        dialogos::RoteiroDialogos roteiro;
        // Queues the answer to the update notice, so that no one has to click it.
        roteiro.responder(dialogos::Resposta::botao("Later"));
        bool aviso_com_boas_vindas_aberta = false;
        quando_abrir("Welcome", [&](QDialog *d) {
            // A child of the dialog, so the polling stops when the dialog goes away.
            auto *espera = new QTimer(d);
            QElapsedTimer relogio;
            relogio.start();
            // d and relogio are captured by value because the surrounding lambda returns before
            // the first tick. The rest refers to locals of the test, which outlive the dialog.
            connect(espera, &QTimer::timeout, d, [&, d, relogio] {
                if (roteiro.pedidos.size() == 1)
                    aviso_com_boas_vindas_aberta = d->isVisible();
                // The time limit closes the dialog even if no notice comes, so the test fails on
                // the check below instead of hanging.
                if (roteiro.pedidos.size() == 1 || relogio.elapsed() > 10000)
                    d->findChild<QPushButton *>(QStringLiteral("btnOkBoasVindas"))->click();
            });
            espera->start(20);
        });
        OpcoesTarvelinApp o;
        o.buscar_perfis = false;
        o.iniciar_servidor_ipc = false;
        o.url_versao_json = srv.url(QStringLiteral("/versao.json")).toString();
        // The welcome dialog opens and closes inside this constructor, so the results are complete
        // on the next line.
        TarvelinApp w(o);
        QVERIFY(aviso_com_boas_vindas_aberta);
        QCOMPARE(roteiro.pedidos.first().titulo, QStringLiteral("Update available"));
        QVERIFY(_encerramentos.isEmpty());
    }

    // The real program: Esc or the close button end the process with 0 at once, before the main
    // window exists, even while the update check still waits for its answer.
    void processo_termina_com_zero_data() {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<bool>("janela");
        QTest::newRow("Esc") << "esc" << 0 << false;
        QTest::newRow("close button") << "close" << 0 << false;
        QTest::newRow("OK") << "ok" << 7 << true;
    }
    void processo_termina_com_zero() {
        QFETCH(QString, acao);
        QFETCH(int, codigo);
        QFETCH(bool, janela);
        QProcess p;
        QElapsedTimer t;
        t.start();
        // Starts this same test executable; the first argument makes main run filho, the second
        // names the action on the dialog.
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--filho-boas-vindas"), acao});
        QVERIFY(p.waitForFinished(90000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), codigo);
        // The marker is printed after the window's constructor, so its absence shows that the
        // process ended inside the dialog.
        QCOMPARE(p.readAllStandardOutput().contains("MAIN WINDOW BUILT"), janela);
        // The child's update check may take 120 seconds, so ending in under 60 proves that it was
        // cut short. The wait above allows 90, which leaves room for this message to be the one
        // reported.
        QVERIFY2(t.elapsed() < 60000, "the update check must be stopped, not waited out");
    }
};

int main(int argc, char **argv) {
    // The child mode is settled before Qt Test sees the arguments. Asking for more than two also
    // guarantees that argv[2], which filho reads, is there.
    if (argc > 2 && std::strcmp(argv[1], "--filho-boas-vindas") == 0)
        return filho(argc, argv);
    QApplication app(argc, argv);
    TstBoasVindas t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_boas_vindas.moc"
