#pragma once
// The Missing? sub-tab's tests, in two programs (the page, recognition and the search; a running
// search, the results and the export) so each stays short: their stand-ins, fixture profiles and helpers.
#include "app/ui/tarvelin_app.h"
#include "base/ui/dialogos.h"
#include "export/exportar_pasta_local_worker.h"
#include "platform/process_table.h"
#include "profiles/global_profiles_worker.h"
#include "search/alvos_busca.h"
#include "search/email_search_worker.h"
#include "search/ui/selecionar_pasta_busca_dialog.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "support/thunderbird_falso.h"
#include "vanished/ui/pagina_sumiu.h"
#include "viewer/texto_html.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <memory>

using dialogos::Resposta;
using testsupport::MessageBuilder;

inline constexpr double T0 = 1700000000.0;

// The process table the window sees: empty, with a Thunderbird, or unreadable.
struct Processos {
    explicit Processos(bool thunderbird = false, bool falhar = false) { definir(thunderbird, falhar); }
    ~Processos() { platform::set_process_table_para_testes(std::nullopt); }
    static void definir(bool thunderbird, bool falhar = false) {
        platform::TabelaProcessosFalsa t;
        t.falhar = falhar;
        if (thunderbird)
            t.processos.append({QStringLiteral("thunderbird"), std::nullopt});
        platform::set_process_table_para_testes(t);
    }
};

// A search that holds its thread until it is stopped, then searches as usual (it then finds nothing).
class BuscaPresa : public EmailSearchWorker {
public:
    using EmailSearchWorker::EmailSearchWorker;
    ~BuscaPresa() override {
        stop();
        wait();
    }

protected:
    void run() override {
        while (!is_cancelled())
            msleep(2);
        EmailSearchWorker::run();
    }
};

class ExportacaoPresa : public ExportarParaPastaLocalWorker {
public:
    using ExportarParaPastaLocalWorker::ExportarParaPastaLocalWorker;
    ~ExportacaoPresa() override {
        stop();
        wait();
    }

protected:
    void run() override {
        while (!is_cancelled())
            msleep(2);
        ExportarParaPastaLocalWorker::run();
    }
};

// An export that lets its stop wait: it writes only after a while, whatever is asked of it.
class ExportacaoTeimosa : public ExportarParaPastaLocalWorker {
public:
    using ExportarParaPastaLocalWorker::ExportarParaPastaLocalWorker;

protected:
    void run() override { msleep(700); }
};

inline FoundEmail achado(const QString &assunto, bool anexo = false, const QString &caminho = QString()) {
    EmailData d;
    d.subject = assunto;
    d.from = QStringLiteral("ana@example.org");
    d.to = QStringLiteral("bob@example.net");
    d.date = QStringLiteral("Mon, 01 Jan 2024 10:00");
    d.caminho = caminho;
    d.has_attachment = anexo;
    return FoundEmail::de_bytes(d, MessageBuilder(1).sem_envelope().subject(assunto.toUtf8()).build());
}

inline QStringList assuntos(const QList<FoundEmail> &l) {
    QStringList s;
    for (const FoundEmail &e : l)
        s << e.email_data.subject;
    return s;
}

inline void selecionar(QTableWidget *t, const QList<int> &linhas) {
    t->clearSelection();
    for (int l : linhas)
        t->selectionModel()->select(t->model()->index(l, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Clicks the picker's item for `caminho` (a mail file or a folder) and ticks "Only this folder" as asked.
inline Resposta escolher_no_seletor(const dialogos::Pedido &p, const QString &caminho, bool somente = false) {
    auto *dlg = qobject_cast<SelecionarPastaBuscaEmailsDialog *>(p.dialogo.data());
    if (!dlg)
        return Resposta::esc();
    for (QTreeWidgetItemIterator it(dlg->tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == caminho ||
            (*it)->data(0, Qt::UserRole + 3).toString() == caminho)
            dlg->ao_clicar_item(*it, 0);
    dlg->chk_somente_esta_pasta->setChecked(somente);
    return Resposta::aceitar();
}

// The messages of an mbox file as the search reads them back (no envelope lines), in file order.
inline QList<QByteArray> mensagens_de(const QString &arquivo) {
    QList<QByteArray> m;
    EmailSearchWorker w({arquivo}, SearchFilters{});
    QObject::connect(
        &w, &EmailSearchWorker::email_found_signal, &w,
        [&](const FoundEmail &e) {
            const Resultado<RawMessage> raw = e.raw_msg();
            m << (raw ? raw.valor.to_bytes() : QByteArray("<unreadable>"));
        },
        Qt::DirectConnection);
    w.start();
    w.wait();
    return m;
}

class FixtureSumiuTab : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> _tmp;
    QString _profiles; // $APPDATA/Thunderbird/Profiles

    // A mail profile in the Profiles folder whose folder and prefs.js carry time `t`.
    testsupport::Profile perfil(const QString &nome, double t) {
        testsupport::ProfileBuilder b(_tmp->path());
        testsupport::Profile p = b.profile("appdata/Thunderbird/Profiles/" + nome);
        p.account({"account1", "server1", "pop3", "pop.example.com", "Home", {}, {{"id1", "me@example.com", ""}}});
        p.local_folders_server("account2", "server2");
        testsupport::set_mtime(p.write_prefs(), t);
        testsupport::set_mtime(p.path, t);
        return p;
    }
    static void tocar(const QString &pasta, double t) {
        testsupport::set_mtime(pasta, t);
        testsupport::set_mtime(pasta + "/prefs.js", t);
    }

    // A recognised profile with an Inbox, a subject filter, and a script that picks that Inbox.
    void pronta_para_buscar_na_inbox(TarvelinApp &w, dialogos::RoteiroDialogos &roteiro) {
        perfil("a.default", T0).mbox("Mail/Local Folders", {"Inbox"}, MessageBuilder(1).subject("Lost").build());
        reconhecer(w);
        w.pagina_sumiu()->sumiu_txt_subject()->setText("Lost");
        roteiro.ao_pedir = [&w](const dialogos::Pedido &p) {
            if (p.tipo == dialogos::Tipo::Dialogo)
                return escolher_no_seletor(p, *w.pagina_sumiu()->sumiu_perfil_atual() + "/Mail/Local Folders/Inbox");
            return Resposta::botao("OK");
        };
    }

    // Recognises the newest profile of the Profiles folder at once.
    static void reconhecer(TarvelinApp &w) { w.pagina_sumiu()->_sumiu_reconhecer_rapido(); }

    // A fresh APPDATA with an empty Profiles folder, no Thunderbird installed or running.
    void preparar() {
        _tmp = std::make_unique<QTemporaryDir>();
        testsupport::isolar_cofre_e_appdata(_tmp->path());
        _profiles = _tmp->filePath("appdata/Thunderbird/Profiles");
        QDir().mkpath(_profiles);
        qputenv("TIVORE_THUNDERBIRD_EXE", QByteArray()); // no Thunderbird installed
        Processos::definir(false);
    }
    void limpar() {
        platform::set_process_table_para_testes(std::nullopt);
        _tmp.reset();
    }
};
