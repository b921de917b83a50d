/*
 * Builds a throwaway profile and destination, scripts the answers to dialogs, and reads back what
 * a copy did. A test calls preparar() first, because the other members rely on the paths it sets,
 * then creates a TarvelinApp and lets preencher_backup() fill in its page. A Roteiro living beside
 * the window answers each request as it comes. esperar_fim() pumps events until the copy ends, and
 * log_de() and diario_backups() then give the visible log and the journal entries. The Thunderbird
 * query, the listing hook and the environment variable outlast a single test object.
 */
#pragma once
// What the Make Backup and Import Backup page tests share: a small profile and a
// backup folder made anew in a temporary folder for each test, the dialogs answered
// by title, and waiting for a copy to end.
#include "app/ui/tarvelin_app.h"
#include "backup/arvore_teste.h"
#include "backup/copiador_falso.h"
#include "backup/copy_worker.h"
#include "backup/medicao.h"
#include "backup/ui/cleaning_dialog.h"
#include "backup/ui/comparacao_backup_dialog.h"
#include "backup/ui/copia_na_janela.h"
#include "backup/ui/pagina_backup.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "base/ui/transferindo_dialog.h"
#include "mailstore/journal.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/file_copier.h"
#include "support/janela_teste.h"
#include "support/listagem_teste.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "support/thunderbird_falso.h"

#include <QDate>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QtTest>

#include <thread>

using dialogos::Pedido;
using dialogos::Resposta;
using testsupport::CopiadorFalso;

namespace paginas_backup {

// Answers by title; records every request; the comparison dialog is captured before it closes.
struct Roteiro {
    dialogos::RoteiroDialogos r;
    // Keyed by exact dialog title. A test may replace an entry at any time before the dialog
    // appears, since the lookup happens on each request.
    QHash<QString, Resposta> respostas;
    QStringList verdito_comparacao;
    QStringList paineis_comparacao;
    QStringList textos_comparacao;
    // Optional; runs before the answer is looked up, so it can still change respostas for the very
    // request it is shown.
    std::function<void(const Pedido &)> ao_ver;

    Roteiro() {
        respostas["Confirm Backup"] = Resposta::botao("Yes");
        respostas["Confirm Import"] = Resposta::botao("Yes");
        respostas["Success"] = Resposta::botao(" Not now ");
        respostas["Import Complete"] = Resposta::botao(" Not now ");
        // The hook keeps a pointer to this object, so a Roteiro must stay where it was built and
        // outlive the dialogs it answers.
        r.ao_pedir = [this](const Pedido &p) {
            if (ao_ver)
                ao_ver(p);
            if (p.tipo == dialogos::Tipo::Dialogo) {
                if (auto *c = qobject_cast<ComparacaoBackupDialog *>(p.dialogo.data())) {
                    // Texts are copied now because the dialog closes once answered. Each
                    // comparison adds two entries here, the verdict and then its style sheet.
                    verdito_comparacao << c->lbl_veredito->text() << c->lbl_veredito->styleSheet();
                    for (QLabel *l : c->findChildren<QLabel *>())
                        textos_comparacao << l->text();
                    for (QGroupBox *g : {c->painel_origem, c->painel_destino})
                        for (QLabel *l : g->findChildren<QLabel *>())
                            paineis_comparacao << l->text();
                }
                // Widget dialogs are accepted whatever their title; respostas serves only the
                // other kinds of request.
                return Resposta::aceitar();
            }
            return respostas.value(p.titulo, Resposta::esc());
        };
    }
    QStringList titulos() const {
        QStringList t;
        for (const Pedido &p : r.pedidos)
            t << p.titulo;
        return t;
    }
    // Gives the first request with that title, or null if it was never asked. The pointer leads
    // into r.pedidos, so use it before further dialogs are recorded.
    const Pedido *pedido(const QString &titulo) const {
        for (const Pedido &p : r.pedidos)
            if (p.titulo == titulo)
                return &p;
        return nullptr;
    }
};

// The notices ask whether Thunderbird runs; this machine's process table must not decide the wording.
inline void tb_fechado() {
    CopyWorker::set_consulta_thunderbird_padrao_para_testes([] { return false; });
}

inline QString log_de(const TarvelinApp &w) {
    return w.log_area()->toPlainText();
}

// Processes events rather than blocking, so signals queued for the window's thread still arrive.
// Returns false if the copy is still running after ms milliseconds.
inline bool esperar_fim(TarvelinApp &w, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (w.copia_na_janela()->copia_em_andamento() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The copy can be reported as over while its thread is still winding down, so the thread gets
    // up to one second to finish.
    if (w.copia_na_janela()->worker())
        w.copia_na_janela()->worker()->wait(1000);
    return !w.copia_na_janela()->copia_em_andamento();
}

inline QList<EntradaRegistroAcoes> diario_backups() {
    QList<EntradaRegistroAcoes> r;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate(2000, 1, 1), QDate::currentDate().addDays(1)))
        if (e.tipo() == QLatin1String("backup"))
            r << e;
    return r;
}

// The fixture: "Profiles/abc.default" (Local Folders, an IMAP file, a lock file) and
// "Backups" holding an older backup that no test may touch.
class PaginasBackupTeste : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> tmp;
    QString perfil, destino;

    // The stray spaces around the paths make every caller exercise trimming as well. A null nome
    // leaves the page's own folder name alone, while an empty but non-null one clears it.
    void preencher_backup(TarvelinApp &w, const QString &nome = QString()) {
        w.pagina_backup()->txt_source()->setText(QStringLiteral("  ") + perfil + QStringLiteral(" "));
        w.pagina_backup()->txt_target_dir()->setText(destino + QStringLiteral(" "));
        if (!nome.isNull())
            w.pagina_backup()->txt_folder_name()->setText(nome);
    }

    void preparar() {
        tb_fechado();
        // Replacing the pointer deletes the previous temporary folder, so no files carry over
        // between tests.
        tmp = std::make_unique<QTemporaryDir>();
        testsupport::isolar_cofre_e_appdata(tmp->path());
        // This file is never created, so no installed Thunderbird can be started through it.
        qputenv("TIVORE_THUNDERBIRD_EXE", tmp->filePath("no-thunderbird").toUtf8());
        perfil = tmp->filePath("Profiles/abc.default");
        destino = tmp->filePath("Backups");
        testsupport::ProfileBuilder b(tmp->path());
        testsupport::Profile p = b.profile("Profiles/abc.default");
        p.write_prefs_raw("user_pref(\"mail.account.list\", \"account1\");\n");
        p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::simple_mbox({"One", "Two", "Three"}));
        p.file("ImapMail/imap.example.com/INBOX", QByteArray(300000, 'i'));
        p.file("parent.lock", "locked");
        testsupport::set_mtime(perfil + "/prefs.js", 1500000000);
        QDir().mkpath(destino + "/Older backup");
        testsupport::write_file(destino + "/Older backup/keep.txt", "keep");
    }
    // Takes the listing hook away, but sets the Thunderbird query back to "closed" instead of
    // removing it, so later tests still don't consult the real process table.
    void desfazer_seams() {
        platform::set_listagem_para_testes({});
        tb_fechado();
    }
};

} // namespace paginas_backup
