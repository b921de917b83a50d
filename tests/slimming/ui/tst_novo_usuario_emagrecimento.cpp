// As a new user would: a backup made in the window, the Reduce page proposing it,
// the folder ticked in the real chooser, and a run that leaves only recent mail.
#include "backup/copy_worker.h"
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_backup.h"
#include "base/ui/dialogos.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/process_table.h"
#include "profiles/folder_tree.h"
#include "slimming/ui/pagina_reduzir.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

using dialogos::Pedido;
using dialogos::Resposta;

namespace {
// Drives one TarvelinApp window through a whole session on a temporary profile: a backup is
// started and awaited, then the same profile is entered on the reduce page and its start button
// clicked. The dialogs on the way are answered by a script that matches their titles and records
// each one for the checks at the end. In the folder chooser the script uses item_de to find the
// tree row of a mailbox path and botao to find a button by its text; both give nullptr when
// nothing matches. The final checks compare the mailbox and its copy byte for byte.
QTreeWidgetItem *item_de(QTreeWidget *tree, const QString &caminho) {
    QList<QTreeWidgetItem *> pilha;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        pilha << tree->topLevelItem(i);
    while (!pilha.isEmpty()) {
        QTreeWidgetItem *it = pilha.takeLast();
        // cleanPath on both sides makes paths that differ only in separators or redundant parts
        // compare equal. A row without a stored path yields an empty string and so cannot match a
        // real one.
        if (QDir::cleanPath(it->data(0, PAPEL_CAMINHO_MBOX).toString()) == QDir::cleanPath(caminho))
            return it;
        for (int i = 0; i < it->childCount(); ++i)
            pilha << it->child(i);
    }
    return nullptr;
}
// The match is exact, so spaces around a label count; the first matching button wins.
QPushButton *botao(QDialog *dlg, const QString &texto) {
    for (QPushButton *b : dlg->findChildren<QPushButton *>())
        if (b->text() == texto)
            return b;
    return nullptr;
}
} // namespace

class TstNovoUsuarioEmagrecimento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void backup_proposta_e_corrida() {
        CopyWorker::set_pausa_padrao_para_testes(1);
        CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        // Declared ahead of the profile, the script and the window, so it is destroyed after them
        // and the directory outlives its users.
        QTemporaryDir tmp;
        testsupport::isolar_cofre_e_appdata(tmp.path());
        qputenv("TIVORE_THUNDERBIRD_EXE", tmp.filePath("no-thunderbird").toUtf8());
        testsupport::ProfileBuilder b(tmp.path());
        testsupport::Profile p = b.profile("Profiles/abc.default");
        p.local_folders_server("account1", "server1");
        p.write_prefs();
        const QByteArray velha1 = testsupport::MessageBuilder(1).date("Mon, 1 Jan 2018 10:00:00 +0000").build();
        const QByteArray velha2 = testsupport::MessageBuilder(2).date("Tue, 2 Jan 2018 10:00:00 +0000").build();
        // Dated at run time, because a fixed date would grow old and the message would one day
        // stop counting as recent.
        const QByteArray recente = testsupport::MessageBuilder(3)
                                       .date(QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toLatin1())
                                       .build();
        const QString inbox =
            p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::join_mbox({velha1, velha2, recente}));
        const QString destino = tmp.filePath("Backups");
        QDir().mkpath(destino);

        QStringList titulos;
        dialogos::RoteiroDialogos roteiro;
        // The lambda captures by reference, so titulos and inbox must stay declared before the
        // script, and the script before the window.
        roteiro.ao_pedir = [&](const Pedido &pd) -> Resposta {
            titulos << pd.titulo;
            if (pd.titulo == "Confirm Backup" || pd.titulo == "Confirm cleaning the active profile?")
                return Resposta::botao("Yes");
            if (pd.titulo == "Success")
                return Resposta::botao(" Not now ");
            if (pd.titulo == "Which folders are included in the cleanup?") {
                auto *tree = pd.dialogo->findChild<QTreeWidget *>();
                QTreeWidgetItem *it = item_de(tree, inbox);
                // A missing row does not fail here: Continue is still clicked, and a wrong result
                // has to show in the checks after the run.
                if (it)
                    it->setCheckState(0, Qt::Checked);
                if (QPushButton *c = botao(pd.dialogo.data(), "Continue"))
                    c->click();
                return Resposta::rejeitar();
            }
            if (pd.titulo == "Automatic check OK")
                return Resposta::botao(" I've checked the Backup. Go ahead with the cleanup! ");
            // Reached only by titles not matched above: other dialogs are accepted, and the
            // remaining kinds of request get Esc.
            if (pd.tipo == dialogos::Tipo::Dialogo)
                return Resposta::aceitar();
            return Resposta::esc();
        };

        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.pagina_backup()->txt_source()->setText(p.path);
        w.pagina_backup()->txt_target_dir()->setText(destino);
        w.pagina_backup()->txt_folder_name()->setText("First");
        w.pagina_backup()->start_backup();
        QElapsedTimer t;
        t.start();
        // The copy is awaited by pumping events in slices of up to 20 ms, for at most 20 s; the
        // check after the loop tells a finished copy from a timeout.
        while (w.copia_na_janela()->copia_em_andamento() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QVERIFY(!w.copia_na_janela()->copia_em_andamento());
        // Native separators, because this string is later compared literally with the text of the
        // backup field.
        const QString copia = QDir::toNativeSeparators(destino + "/First");
        QVERIFY(QFileInfo(copia + "/Mail/Local Folders/Inbox").isFile());

        // The user goes to the Reduce page and enters the profile: the new backup is proposed.
        w.tabs()->setCurrentIndex(w.indice_aba_reduzir());
        w.pagina_reduzir()->txt_reduzir_ativo()->setText(p.path);
        // setText does not emit editingFinished, so the signal is sent by hand as leaving the
        // field would.
        Q_EMIT w.pagina_reduzir()->txt_reduzir_ativo()->editingFinished();
        QCOMPARE(w.pagina_reduzir()->txt_reduzir_backup()->text(), copia);
        // No event loop follows, so the run and its dialogs must be over when click returns.
        w.pagina_reduzir()->btn_iniciar_reducao()->click();

        // On failure the message lists the titles seen, which shows how far the session got.
        QVERIFY2(titulos.contains("Cleanup complete"), qPrintable(titulos.join(" | ")));
        QVERIFY(!titulos.contains("Backup not confirmed by the history"));
        QCOMPARE(testsupport::read_file(inbox), recente);
        // The copy must still hold all three messages, since the cleanup may touch only the active
        // profile.
        QCOMPARE(testsupport::read_file(copia + "/Mail/Local Folders/Inbox"),
                 testsupport::join_mbox({velha1, velha2, recente}));
        // An .msf index left behind would describe the mailbox as it was before it was rewritten.
        QVERIFY(!QFileInfo::exists(inbox + ".msf"));
        // These hooks are static and outlast the window, so they are cleared for whatever runs
        // next in the process.
        CopyWorker::set_consulta_thunderbird_padrao_para_testes({});
        platform::set_process_table_para_testes(std::nullopt);
    }
};

QTEST_MAIN(TstNovoUsuarioEmagrecimento)
#include "tst_novo_usuario_emagrecimento.moc"
