// Pictures of the slimming screens for a person to look at: the Reduce page, the
// backup check box and the progress dialog of a run. Written to the folder named by
// TIVORE_CAPTURAS (skipped without it); run under a real display server (Xvfb).
#include "base/ui/dialogos.h"
#include "mailstore/journal.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/process_table.h"
#include "slimming/ui/pagina_reduzir.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/test_env.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using dialogos::Pedido;
using dialogos::Resposta;

class TstCapturasEmagrecimento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The dialogs are really shown here, so that they have a layout to photograph. The window, the
    // journal entry and the two mail files must be ready before the wizard starts, since the
    // pictures are taken from inside its dialog callbacks.
    void capturas() {
        const QString destino = qEnvironmentVariable("TIVORE_CAPTURAS");
        if (destino.isEmpty())
            QSKIP("TIVORE_CAPTURAS names no folder for the pictures");
        QDir().mkpath(destino);
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        const QString perfil = tmp.filePath("Thunderbird/Profiles/main.default");
        const QString backup = tmp.filePath("Backups/Backup_Thunderbird_2024-06-01");
        QList<QByteArray> ms;
        // 4000 bodies of 2000 bytes make at least 8,000,000 bytes. The run then lasts long enough
        // for the timer below to catch the progress bar while it moves.
        for (int i = 0; i < 4000; ++i)
            ms << testsupport::MessageBuilder(i)
                      .date("Mon, 1 Jan 2018 10:00:00 -0000")
                      .body(QByteArray(2000, 'x'))
                      .build();
        // The same bytes go to both sides, so the wizard reaches "Automatic check OK" and not the
        // question about a difference.
        const QByteArray inbox = testsupport::join_mbox(ms);
        testsupport::write_file(perfil + "/Mail/Local Folders/Inbox", inbox);
        testsupport::write_file(backup + "/Mail/Local Folders/Inbox", inbox);
        registrar_acao_recuperacao_em(QDateTime::currentDateTime().addDays(-2), QString::fromLatin1(TIPO_BACKUP),
                                      "Active profile backup completed in " + backup,
                                      DetalhesBackup{perfil, backup, 1, 1}.para_json());

        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.resize(1100, 800);
        w.show();
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(perfil);
        Q_EMIT w.pagina_reduzir()->txt_reduzir_ativo()->editingFinished();
        w.tabs()->setCurrentIndex(w.indice_aba_reduzir());
        // Lets the event loop run, so the page is laid out and painted before it is grabbed.
        QTest::qWait(300);
        QVERIFY(w.grab().save(destino + "/reduce_page.png"));

        AbaOrganizacao &aba = *w.tab_organizacao();
        aba._escolher_pastas_emagrecimento = [&](const QString &) -> std::optional<QStringList> {
            aba.definir_esvaziar_escolhidas(QSet<QString>());
            return QStringList{perfil + "/Mail/Local Folders/Inbox"};
        };
        bool progresso_capturado = false;
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [&](const Pedido &p) -> Resposta {
            // The request carries the dialog itself, which may be null. It is shown, given time to
            // paint, grabbed and hidden again before the answer is returned.
            if (p.titulo == "Automatic check OK" && p.dialogo) {
                p.dialogo->show();
                QTest::qWait(200);
                p.dialogo->grab().save(destino + "/backup_check_box.png");
                p.dialogo->hide();
                return Resposta::botao(" I've checked the Backup. Go ahead with the cleanup! ");
            }
            if (p.tipo == dialogos::Tipo::Dialogo)
                return Resposta::aceitar();
            if (p.titulo == "Confirm cleaning the active profile?") {
                // Grab the run's dialog at its first detail line that reads the file.
                auto *t = new QTimer(&aba);
                t->setInterval(5);
                // `t` is captured by value because the pointer is local to this callback, which
                // has ended by the time the timer fires. The variables taken by reference belong
                // to capturas() and are still alive then.
                QObject::connect(t, &QTimer::timeout, [&, t] {
                    // The progress dialog is null until the run opens it, so it is tested before
                    // its bar is read. A value above 0 means the run has already got somewhere.
                    if (!progresso_capturado && aba.limpeza_progresso() &&
                        aba.limpeza_progresso()->barra->value() > 0) {
                        progresso_capturado = aba.limpeza_progresso()->grab().save(destino + "/progress_dialog.png");
                        t->stop();
                    }
                });
                t->start();
                return Resposta::botao("Yes");
            }
            // The prefix takes in both "Cleanup complete" and "Cleanup canceled". The request then
            // falls through to Esc below, which closes the summary.
            if (p.dialogo && p.titulo.startsWith("Cleanup")) {
                p.dialogo->show();
                QTest::qWait(200);
                p.dialogo->grab().save(destino + "/summary_box.png");
            }
            return Resposta::esc();
        };
        w.pagina_reduzir()->iniciar_reducao_perfil_manual();
        platform::set_process_table_para_testes(std::nullopt);
        // The check box picture shows that the wizard got as far as that dialog. The progress
        // picture depends on timing and is not required.
        QVERIFY(QFileInfo::exists(destino + "/backup_check_box.png"));
    }
};

QTEST_MAIN(TstCapturasEmagrecimento)
#include "tst_capturas_emagrecimento.moc"
