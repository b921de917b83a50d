// The Missing? sub-tab: its control states, recognising the last opened
// profile, the folder search and the export back into Local Folders, on
// fixture profiles under a temporary APPDATA.
#include "app/ui/dialogos.h"
#include "app/ui/tarvelin_app.h"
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

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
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

namespace {

constexpr double T0 = 1700000000.0;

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

FoundEmail achado(const QString &assunto, bool anexo = false, const QString &caminho = QString()) {
    EmailData d;
    d.subject = assunto;
    d.from = QStringLiteral("ana@example.org");
    d.to = QStringLiteral("bob@example.net");
    d.date = QStringLiteral("Mon, 01 Jan 2024 10:00");
    d.caminho = caminho;
    d.has_attachment = anexo;
    return FoundEmail::de_bytes(d, MessageBuilder(1).sem_envelope().subject(assunto.toUtf8()).build());
}

QStringList assuntos(const QList<FoundEmail> &l) {
    QStringList s;
    for (const FoundEmail &e : l)
        s << e.email_data.subject;
    return s;
}

void selecionar(QTableWidget *t, const QList<int> &linhas) {
    t->clearSelection();
    for (int l : linhas)
        t->selectionModel()->select(t->model()->index(l, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Clicks the picker's item for `caminho` (a mail file or a folder) and ticks "Only this folder" as asked.
Resposta escolher_no_seletor(const dialogos::Pedido &p, const QString &caminho, bool somente = false) {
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
QList<QByteArray> mensagens_de(const QString &arquivo) {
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

} // namespace

class TstSumiuTab : public QObject {
    Q_OBJECT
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
        w.sumiu_txt_subject->setText("Lost");
        roteiro.ao_pedir = [&w](const dialogos::Pedido &p) {
            if (p.tipo == dialogos::Tipo::Dialogo)
                return escolher_no_seletor(p, *w.sumiu_perfil_atual + "/Mail/Local Folders/Inbox");
            return Resposta::botao("OK");
        };
    }

    // Recognises the newest profile of the Profiles folder at once.
    static void reconhecer(TarvelinApp &w) { w._sumiu_reconhecer_rapido(); }

private Q_SLOTS:
    void init() {
        _tmp = std::make_unique<QTemporaryDir>();
        testsupport::isolar_cofre_e_appdata(_tmp->path());
        _profiles = _tmp->filePath("appdata/Thunderbird/Profiles");
        QDir().mkpath(_profiles);
        qputenv("TIVORE_THUNDERBIRD_EXE", QByteArray()); // no Thunderbird installed
        Processos::definir(false);
    }
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        _tmp.reset();
    }

    void pagina_construida() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        QCOMPARE(w.subtabs_extras->tabText(w.indice_subaba_sumiu), "🔎 Missing?");
        QCOMPARE(w.indice_subaba_sumiu, w.subtabs_extras->count() - 1);
        QCOMPARE(TarvelinApp::_sumiu_texto_explicativo().split('\n').size(), 8);
        QVERIFY(TarvelinApp::_sumiu_texto_explicativo().split('\n').at(3).isEmpty());
        QCOMPARE(w.sumiu_lbl_perfil->text(), "📍 I haven't recognized any profile yet.");
        QCOMPARE(w.sumiu_lbl_resumo->text(), "No search done yet.");
        QCOMPARE(w.sumiu_table_emails->columnCount(), 4);
        QCOMPARE(w.sumiu_table_emails->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(!w.sumiu_table_emails->isSortingEnabled());
        QCOMPARE(w.sumiu_date_start->date(), inicio_padrao_filtro_datas(QDate::currentDate()));
        QCOMPARE(w.sumiu_date_end->date(), QDate::currentDate());
        QCOMPARE(w.sumiu_date_start->displayFormat(), "dd/MM/yyyy");
        // Building the window starts no scan and no search.
        QVERIFY(!w.sumiu_scan_worker && !w.sumiu_worker && !w.sumiu_export_worker);
        QVERIFY(!w._sumiu_ja_varreu);
        // The date box drives both date edits; a date change touches no control.
        w.sumiu_chk_dates->setChecked(true);
        QVERIFY(w.sumiu_date_start->isEnabled() && w.sumiu_date_end->isEnabled());
        w.sumiu_chk_dates->setChecked(false);
        QVERIFY(!w.sumiu_date_start->isEnabled() && !w.sumiu_date_end->isEnabled());
        // Before the page exists the rules do nothing.
        QPushButton *pesquisar = w.sumiu_btn_pesquisar;
        w.sumiu_btn_pesquisar = nullptr;
        w.sumiu_lbl_dica_filtro->hide();
        w._sumiu_atualizar_botoes(1, QStringLiteral("x"));
        QVERIFY(w.sumiu_lbl_dica_filtro->isHidden());
        w.sumiu_btn_pesquisar = pesquisar;
    }

    void estados_dos_controles_data() {
        QTest::addColumn<QString>("filtro"); // "", "spaces", "subject", "dates"
        QTest::addColumn<bool>("perfil");
        QTest::addColumn<QString>("trabalho"); // "", "scan", "busy"
        QTest::addColumn<bool>("dica");
        QTest::addColumn<bool>("pesquisar");
        QTest::addColumn<bool>("exportar");
        QTest::addColumn<bool>("cancelar");
        QTest::addColumn<bool>("reconhecer");
        QTest::newRow("idle, no filter") << "" << true << "" << true << false << true << false << true;
        QTest::newRow("idle, spaces only") << "spaces" << true << "" << true << false << true << false << true;
        QTest::newRow("idle, filter, no profile")
            << "subject" << false << "" << false << false << true << false << true;
        QTest::newRow("idle, filter, profile") << "subject" << true << "" << false << true << true << false << true;
        QTest::newRow("idle, date box alone, profile")
            << "dates" << true << "" << false << true << true << false << true;
        QTest::newRow("drive scan running") << "subject" << true << "scan" << false << false << false << false << false;
        QTest::newRow("search or export running")
            << "subject" << true << "busy" << false << false << false << true << false;
        QTest::newRow("search or export running, no filter")
            << "" << true << "busy" << true << false << false << true << false;
    }
    void estados_dos_controles() {
        QFETCH(QString, filtro);
        QFETCH(bool, perfil);
        QFETCH(QString, trabalho);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        if (perfil)
            w.sumiu_perfil_atual = _tmp->path();
        if (filtro == "spaces")
            w.sumiu_txt_body->setText("   ");
        else if (filtro == "subject")
            w.sumiu_txt_subject->setText("x");
        else if (filtro == "dates")
            w.sumiu_chk_dates->setChecked(true);
        if (trabalho == "scan")
            w._sumiu_iniciar_varredura_perfil();
        else if (trabalho == "busy")
            w._sumiu_busy(true);
        else
            w._sumiu_atualizar_botoes();
        w.sumiu_date_end->setDate(QDate(2000, 1, 1)); // changes nothing
        QTEST(!w.sumiu_lbl_dica_filtro->isHidden(), "dica");
        QTEST(w.sumiu_btn_pesquisar->isEnabled(), "pesquisar");
        QTEST(w.sumiu_btn_exportar_todos->isEnabled(), "exportar");
        QTEST(w.sumiu_btn_exportar_sel->isEnabled(), "exportar");
        QTEST(w.sumiu_btn_cancelar->isEnabled(), "cancelar");
        QTEST(w.sumiu_btn_reconhecer->isEnabled(), "reconhecer");
        if (trabalho == "scan")
            QTRY_VERIFY(w._sumiu_ja_varreu);
    }

    // The first arrival scans the drives; later arrivals and returns to the program check at once.
    void gatilhos() {
        const testsupport::Profile velho = perfil("velho.default", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.tabs->setCurrentIndex(w.indice_aba_funcoes_extras);
        QVERIFY(!w.sumiu_scan_worker); // another sub-tab is current
        w.subtabs_extras->setCurrentIndex(w.indice_subaba_sumiu);
        QVERIFY(w._sumiu_varredura_em_andamento);
        QCOMPARE(w.sumiu_lbl_perfil->text(), "🔎 Looking for the last opened profile (scanning the drives)...");
        QVERIFY(!w.progress_bar->isHidden());
        GlobalProfilesWorker *primeira = w.sumiu_scan_worker;
        // Arriving again while it runs starts no second scan.
        w.subtabs_extras->setCurrentIndex(0);
        w.subtabs_extras->setCurrentIndex(w.indice_subaba_sumiu);
        QCOMPARE(w.sumiu_scan_worker, primeira);
        QTRY_VERIFY(w._sumiu_ja_varreu);
        QVERIFY(!w._sumiu_varredura_em_andamento);
        QVERIFY(w.progress_bar->isHidden());
        QVERIFY(w.sumiu_btn_reconhecer->isEnabled());
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(velho.path));
        QVERIFY(w.log_area->toPlainText().contains("[MISSING?] Last opened profile recognized:\n-> " + velho.path));

        // The user opens and closes another profile in Thunderbird, then comes back.
        const testsupport::Profile novo = perfil("novo.default", T0 + 60);
        w._sumiu_ao_mudar_estado_app(Qt::ApplicationActive);
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(novo.path));
        QCOMPARE(w.sumiu_scan_worker, primeira);
        tocar(velho.path, T0 + 120);
        w.tabs->setCurrentIndex(0);
        w._sumiu_ao_mudar_estado_app(Qt::ApplicationActive); // another tab: nothing
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(novo.path));
        w.tabs->setCurrentIndex(w.indice_aba_funcoes_extras); // Extra Features with Missing? current
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(velho.path));
        // Busy: a return to the program does nothing; the recognise button starts a scan.
        tocar(novo.path, T0 + 180);
        w._sumiu_busy(true);
        w._sumiu_ao_mudar_estado_app(Qt::ApplicationActive);
        w._sumiu_iniciar_varredura_perfil();
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(velho.path));
        QCOMPARE(w.sumiu_scan_worker, primeira);
        w._sumiu_busy(false);
        w.sumiu_btn_reconhecer->click();
        QVERIFY(w.sumiu_scan_worker != primeira);
        QTRY_VERIFY(!w._sumiu_varredura_em_andamento);
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(novo.path));
    }

    void fontes_data() {
        QTest::addColumn<QString>("fonte");
        QTest::newRow("earlier drive scan") << "cache";
        QTest::newRow("profile table") << "tabela";
        QTest::newRow("profiles folder") << "pasta";
        QTest::newRow("profiles.ini") << "ini";
    }
    void fontes() {
        // The newest profile is reachable through one source only; an older one sits in the Profiles folder.
        QFETCH(QString, fonte);
        perfil("velho.default", T0);
        testsupport::ProfileBuilder b(_tmp->path());
        const QString fora = fonte == "pasta" ? perfil("novo.default", T0 + 50).path
                                              : b.profile("elsewhere/novo").path; // Mail, no prefs.js
        tocar(fora, T0 + 50);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        if (fonte == "cache") {
            w._sumiu_varredura_concluida({PerfilEncontrado{fora, 0, 0, QString()}});
        } else {
            if (fonte == "tabela")
                w._adicionar_linha_perfil(PerfilEncontrado{fora, 0, 0, QString()}, false);
            if (fonte == "ini") {
                testsupport::write_file(fora + "/prefs.js", "// prefs\n");
                tocar(fora, T0 + 50);
                testsupport::ProfilesIni().profile("novo", fora, "0").write(_tmp->filePath("appdata/Thunderbird"));
            }
            w._sumiu_reconhecer_rapido();
        }
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(fora));
    }

    void nada_encontrado() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        // An instant check that finds nothing keeps the profile; its time reads "?" once it is gone.
        w.sumiu_perfil_atual = _tmp->filePath("gone.default");
        w._sumiu_reconhecer_rapido();
        QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(_tmp->filePath("gone.default")));
        QVERIFY(w.sumiu_lbl_perfil->text().contains("Last access to it: ?"));
        // A scan that finds nothing clears it, with no log line.
        w.log_area->clear();
        w._sumiu_varredura_concluida({});
        QCOMPARE(w.sumiu_perfil_atual, std::nullopt);
        QVERIFY(w.sumiu_lbl_perfil->text().contains("I didn't recognize any Thunderbird profile on this computer."));
        QVERIFY(w.log_area->toPlainText().isEmpty());
        QVERIFY(!w.sumiu_btn_pesquisar->isEnabled());
    }

    void rotulo_escapado_e_aviso_do_thunderbird() {
        const testsupport::Profile p = perfil("Tom & <Jerry>", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_varredura_concluida({});
        QVERIFY(w.sumiu_lbl_perfil->text().contains("Tom &amp; &lt;Jerry&gt;"));
        QVERIFY(!w.sumiu_lbl_perfil->text().contains("<Jerry>"));
        QVERIFY(w.log_area->toPlainText().endsWith("-> " + p.path));
        QVERIFY(!w.sumiu_lbl_perfil->text().contains("Thunderbird is open right now"));
        {
            Processos tb(true);
            reconhecer(w);
            QVERIFY(w.sumiu_lbl_perfil->text().contains("⚠️ Thunderbird is open right now."));
            QCOMPARE(w.sumiu_perfil_atual, std::optional<QString>(p.path)); // still recognised
            Processos::definir(false, true);                                // a table that can't be read warns as well
            reconhecer(w);
            QVERIFY(w.sumiu_lbl_perfil->text().contains("⚠️ Thunderbird is open right now."));
        }
        Processos::definir(false);
        reconhecer(w);
        QVERIFY(!w.sumiu_lbl_perfil->text().contains("Thunderbird is open right now"));
    }

    // Enter in a filter field searches once the search can start, and does nothing before.
    void enter_no_filtro_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        perfil("a.default", T0);
        reconhecer(w);
        dialogos::RoteiroDialogos roteiro;
        QTest::keyClick(w.sumiu_txt_body, Qt::Key_Return); // no filter yet
        QVERIFY(roteiro.pedidos.isEmpty());
        QTest::keyClicks(w.sumiu_txt_body, "lost");
        QTest::keyClick(w.sumiu_txt_body, Qt::Key_Return);
        QVERIFY(!roteiro.pedidos.isEmpty());
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Choose the folder");
    }

    void recusas_da_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_on_found(achado("earlier"));
        dialogos::RoteiroDialogos roteiro;
        w.sumiu_txt_subject->setText("x");
        w.sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Attention");
        QVERIFY(roteiro.pedidos.at(0).texto.startsWith("I haven't recognized any Thunderbird profile yet.\n\n"));
        perfil("a.default", T0);
        w.sumiu_txt_subject->setText("  ");
        w.sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.at(1).texto,
                 "Fill in at least one search filter (Subject, From, To, Body or Date) before searching.");
        // The picker closed, or accepted with nothing chosen: nothing changes.
        w.sumiu_txt_subject->setText("x");
        w.sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.at(2).titulo, "Choose the folder");
        QCOMPARE(roteiro.pedidos.at(3).tipo, dialogos::Tipo::Dialogo);
        roteiro.responder(Resposta::esc());
        roteiro.responder(Resposta::aceitar());
        w.sumiu_pesquisar();
        QCOMPARE(roteiro.pedidos.size(), 6);
        QCOMPARE(w.sumiu_table_emails->rowCount(), 1);
        QCOMPARE(w.sumiu_store.size(), 1);
        QCOMPARE(w.sumiu_lbl_resumo->text(), "No search done yet.");
        QVERIFY(!w.sumiu_worker);
        QVERIFY(!w.log_area->toPlainText().contains("Starting scan"));
    }

    void alvos_da_busca_data() {
        QTest::addColumn<QString>("escolha"); // "file", "own" (folder with loose mail), "bare" (folder without)
        QTest::addColumn<bool>("somente");
        QTest::addColumn<QStringList>("alvos"); // relative to Local Folders; empty: refused
        QTest::newRow("file") << "file" << false << QStringList{"Inbox"};
        QTest::newRow("file, only this folder") << "file" << true << QStringList{"Inbox"};
        QTest::newRow("folder with its own mail") << "own" << false << QStringList{"Archives.sbd", "Archives"};
        QTest::newRow("its own mail only") << "own" << true << QStringList{"Archives"};
        QTest::newRow("folder without own mail") << "bare" << false << QStringList{"Bare.sbd"};
        QTest::newRow("folder without own mail, only this folder") << "bare" << true << QStringList{};
    }
    void alvos_da_busca() {
        QFETCH(QString, escolha);
        QFETCH(bool, somente);
        QFETCH(QStringList, alvos);
        testsupport::Profile p = perfil("a.default", T0);
        const QString lf = p.path + "/Mail/Local Folders";
        p.mbox("Mail/Local Folders", {"Inbox"}, MessageBuilder(1).subject("Lost one").build());
        p.mbox("Mail/Local Folders", {"Archives"}, MessageBuilder(2).subject("Lost two").build());
        p.mbox("Mail/Local Folders", {"Archives", "2023"}, MessageBuilder(3).subject("Lost three").build());
        p.mbox("Mail/Local Folders", {"Bare", "2024"}, MessageBuilder(4).subject("Lost four").build());
        const QString caminho = escolha == "file"  ? lf + "/Inbox"
                                : escolha == "own" ? lf + "/Archives.sbd"
                                                   : lf + "/Bare.sbd";
        TarvelinApp w(testsupport::opcoes_janela_teste());
        reconhecer(w);
        w.sumiu_txt_subject->setText("  Lost ");
        w.sumiu_txt_to->setText(" recipient ");
        w.sumiu_chk_dates->setChecked(true);
        w.sumiu_date_start->setDate(QDate(2024, 1, 1));
        w.sumiu_date_end->setDate(QDate(2023, 12, 31)); // an end before the start is taken as it stands
        QStringList recebidos;
        SearchFilters filtros;
        w._sumiu_criar_busca = [&](const QStringList &a, const SearchFilters &f) {
            recebidos = a;
            filtros = f;
            return new EmailSearchWorker(a, f);
        };
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [&](const dialogos::Pedido &pedido) {
            if (pedido.tipo == dialogos::Tipo::Dialogo)
                return escolher_no_seletor(pedido, caminho, somente);
            return Resposta::botao("OK");
        };
        w.sumiu_pesquisar();
        if (alvos.isEmpty()) {
            QCOMPARE(roteiro.pedidos.last().titulo, "Attention");
            QVERIFY(roteiro.pedidos.last().texto.startsWith("That folder has no loose emails directly in it"));
            QVERIFY(!w.sumiu_worker);
            return;
        }
        QStringList esperados;
        for (const QString &a : alvos)
            esperados << lf + "/" + a;
        QCOMPARE(recebidos, esperados);
        QCOMPARE(filtros.subject, "Lost");
        QCOMPARE(filtros.to, "recipient");
        QVERIFY(filtros.from.isEmpty() && filtros.body.isEmpty());
        QCOMPARE(filtros.date_start, std::optional<QDateTime>(QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0))));
        QCOMPARE(filtros.date_end, std::optional<QDateTime>(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59))));
        QStringList linhas{"\n--- [MISSING?] Starting scan of the chosen folder ---"};
        for (const QString &a : esperados)
            linhas << "📁 " + a;
        QVERIFY(w.log_area->toPlainText().contains(linhas.join('\n').mid(1)));
        QCOMPARE(w.sumiu_lbl_resumo->text(), "Searching...");
        QVERIFY(w.sumiu_btn_cancelar->isEnabled());
        QTRY_VERIFY(!w._sumiu_ocupado);
    }

    void linhas_e_fim_da_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_on_found(achado("With file", true));
        w._sumiu_on_found(achado("Plain", false));
        QCOMPARE(w.sumiu_table_emails->item(0, 0)->text(), "📎 With file");
        QCOMPARE(w.sumiu_table_emails->item(0, 0)->toolTip(), QString());
        QCOMPARE(w.sumiu_table_emails->item(1, 0)->text(), "Plain");
        QCOMPARE(w.sumiu_table_emails->item(0, 3)->text(), "Mon, 01 Jan 2024 10:00");
        QCOMPARE(w.sumiu_store.at(0).email_data.subject, "With file");
        dialogos::RoteiroDialogos roteiro;
        w._sumiu_busy(true);
        w._sumiu_on_search_finished(2);
        QCOMPARE(w.sumiu_lbl_resumo->text(), "2 email(s) found.");
        QVERIFY(w.log_area->toPlainText().endsWith("[MISSING?] Search complete! 2 email(s) found."));
        QCOMPARE(roteiro.pedidos.last().titulo, "Search Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "2 matching emails were found.");
        QVERIFY(!w._sumiu_ocupado && w.progress_bar->isHidden());
        w._sumiu_on_search_finished(0);
        QCOMPARE(w.sumiu_lbl_resumo->text(), "No emails found.");
        QCOMPARE(roteiro.pedidos.last().texto, "No matching emails were found.");
    }

    void cancelar_a_busca() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        pronta_para_buscar_na_inbox(w, roteiro);
        w._sumiu_criar_busca = [](const QStringList &a, const SearchFilters &f) { return new BuscaPresa(a, f); };
        w.sumiu_cancelar(); // nothing runs: nothing logged
        QVERIFY(!w.log_area->toPlainText().contains("cancelled"));
        w.sumiu_btn_pesquisar->click();
        QVERIFY(w._sumiu_ocupado);
        QVERIFY(!w.btn_stop->isEnabled()); // the footer's button is not enabled by this search
        w.stop_operation();                // but it reaches the sub-tab's cancel
        QTRY_VERIFY(!w._sumiu_ocupado);
        const QString log = w.log_area->toPlainText();
        QVERIFY(log.indexOf("[MISSING?] Search cancelled by the user.") <
                log.indexOf("[MISSING?] Search complete! No emails found."));
        QCOMPARE(w.sumiu_lbl_resumo->text(), "No emails found.");
        QCOMPARE(roteiro.pedidos.last().titulo, "Search Complete");
    }

    void busca_que_nao_inicia() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        pronta_para_buscar_na_inbox(w, roteiro);
        for (bool sem_worker : {true, false}) {
            w._sumiu_criar_busca = [sem_worker](const QStringList &a, const SearchFilters &f) -> EmailSearchWorker * {
                if (sem_worker)
                    return nullptr;
                auto *b = new EmailSearchWorker(a, f);
                b->setStackSize(1); // the system refuses the thread
                return b;
            };
            w.log_area->clear();
            w.sumiu_pesquisar();
            QVERIFY(!w._sumiu_ocupado);
            QVERIFY(w.progress_bar->isHidden());
            QVERIFY(w.sumiu_btn_pesquisar->isEnabled() && w.sumiu_btn_reconhecer->isEnabled());
            QVERIFY(!w.sumiu_btn_cancelar->isEnabled());
            QVERIFY(w.log_area->toPlainText().contains("[MISSING?] The search could not be started"));
        }
    }

    void abrir_linha() {
        QTemporaryDir tmp;
        const QString arquivo = tmp.filePath("Inbox");
        testsupport::write_file(arquivo, MessageBuilder(1).subject("Lost").build());
        EmailSearchWorker busca({arquivo}, SearchFilters{});
        QList<FoundEmail> achados;
        QObject::connect(
            &busca, &EmailSearchWorker::email_found_signal, &busca, [&](const FoundEmail &e) { achados << e; },
            Qt::DirectConnection);
        busca.start();
        busca.wait();
        QCOMPARE(achados.size(), 1);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_on_found(achados.first());
        dialogos::RoteiroDialogos roteiro;
        w._sumiu_abrir_email(); // no current row
        QVERIFY(roteiro.pedidos.isEmpty());
        testsupport::write_file(arquivo, MessageBuilder(2).build()); // the file changed since the search
        w.sumiu_table_emails->setCurrentCell(0, 0);
        w._sumiu_abrir_email();
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Error");
        QVERIFY(roteiro.pedidos.at(0).texto.startsWith("Failed to open the email: "));
        QVERIFY(!QApplication::overrideCursor());
    }

    void recusas_da_exportacao() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        Processos tb(true);
        w.sumiu_btn_exportar_todos->click();
        w.sumiu_btn_exportar_sel->click();
        QCOMPARE(roteiro.pedidos.size(), 2);
        for (const dialogos::Pedido &p : roteiro.pedidos)
            QCOMPARE(p.titulo, "No results");
        for (int i = 0; i < 3; ++i)
            w._sumiu_on_found(achado(QString::number(i)));
        w.sumiu_btn_exportar_sel->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing selected");
        selecionar(w.sumiu_table_emails, {1});
        w.sumiu_btn_exportar_sel->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Close Thunderbird first");
        QVERIFY(roteiro.pedidos.last().texto.endsWith("\n\nClose Thunderbird and click this button again."));
        Processos::definir(false, true); // the process table can't be read
        w.sumiu_btn_exportar_todos->click();
        QCOMPARE(roteiro.pedidos.last().titulo, "Close Thunderbird first");
        QCOMPARE(roteiro.pedidos.size(), 5);
        QVERIFY(w.log_area->toPlainText().isEmpty());
        QVERIFY(!w.sumiu_export_worker);
    }

    void linhas_selecionadas_em_ordem() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        for (int i = 0; i < 8; ++i)
            w._sumiu_on_found(achado("row " + QString::number(i)));
        QList<FoundEmail> entregues;
        w._sumiu_criar_exportacao = [&](const QList<FoundEmail> &l, const QString &nome) {
            entregues = l;
            return new ExportarParaPastaLocalWorker(l, nome, true);
        };
        w.sumiu_table_emails->clearSelection();
        for (int l : {7, 2, 5})
            w.sumiu_table_emails->selectionModel()->select(w.sumiu_table_emails->model()->index(l, 0),
                                                           QItemSelectionModel::Select);
        w.sumiu_table_emails->selectionModel()->select(w.sumiu_table_emails->model()->index(5, 2),
                                                       QItemSelectionModel::Select); // a second cell of row 5
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::digitar("Picked"));
        roteiro.responder(Resposta::botao("Yes"));
        w.sumiu_btn_exportar_sel->click();
        QCOMPARE(assuntos(entregues), (QStringList{"row 2", "row 5", "row 7"}));
        QVERIFY(roteiro.pedidos.at(1).texto.contains(":\n(not identified)\n\nand write 3 email(s) into it"));
        QTRY_VERIFY(!w._sumiu_ocupado);
        // No message had a source path: nothing written, and said so.
        QVERIFY(w.log_area->toPlainText().contains("[MISSING?] 0 email(s) written to 0 folder(s). 3 failure(s) -- see "
                                                   "log above."));
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing was written");
    }

    void nomes_data() {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("nome"); // empty: nothing asked after the name
        QTest::addColumn<QString>("aviso");
        QTest::newRow("separators") << "a/b:c"
                                    << "a_b_c"
                                    << "";
        QTest::newRow("dots only") << "...."
                                   << "no_name"
                                   << "";
        QTest::newRow("100 characters") << QString(100, 'x') << QString(80, 'x') << "";
        QTest::newRow("index ending") << "x.msf"
                                      << ""
                                      << "Folder Name";
        QTest::newRow("spaces only") << "   "
                                     << ""
                                     << "";
    }
    void nomes() {
        QFETCH(QString, digitado);
        QFETCH(QString, nome);
        QFETCH(QString, aviso);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_on_found(achado("one"));
        w._sumiu_relogio = [] { return QDateTime(QDate(2026, 3, 5), QTime(14, 7, 31)); };
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::digitar(digitado));
        roteiro.responder(Resposta::botao("No"));
        w.sumiu_exportar(false);
        QCOMPARE(roteiro.pedidos.at(0).tipo, dialogos::Tipo::Texto);
        QCOMPARE(roteiro.pedidos.at(0).titulo, "Folder Name");
        QCOMPARE(roteiro.pedidos.at(0).caminho, "Recovered_Emails_05-03-2026_14h07");
        if (!nome.isEmpty()) {
            QCOMPARE(roteiro.pedidos.size(), 2);
            QCOMPARE(roteiro.pedidos.at(1).titulo, "Confirm");
            QVERIFY(roteiro.pedidos.at(1).texto.startsWith("I'll create the folder \"" + nome + "\" inside"));
            QCOMPARE(roteiro.pedidos.at(1).botoes.at(roteiro.pedidos.at(1).indice_padrao), "No");
        } else if (!aviso.isEmpty()) {
            QCOMPARE(roteiro.pedidos.size(), 2);
            QCOMPARE(roteiro.pedidos.at(1).titulo, aviso);
            QVERIFY(roteiro.pedidos.at(1).texto.contains(".msf"));
        } else {
            QCOMPARE(roteiro.pedidos.size(), 1);
        }
        QVERIFY(w.log_area->toPlainText().isEmpty());
        QVERIFY(!w.sumiu_export_worker && !w._sumiu_ocupado);
    }

    void dois_perfis_e_thunderbird_aberto_na_confirmacao() {
        testsupport::Profile a = perfil("a.default", T0);
        testsupport::Profile b = perfil("b.default", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_on_found(achado("b1", false, b.path + "/Mail/Local Folders/Inbox"));
        w._sumiu_on_found(achado("a1", false, a.path + "/ImapMail/imap.example.com/INBOX"));
        w._sumiu_on_found(achado("b2", false, b.path + "/Mail/Local Folders/Inbox"));
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [](const dialogos::Pedido &p) {
            if (p.tipo == dialogos::Tipo::Texto)
                return Resposta::digitar("Back");
            if (p.titulo == "Confirm")
                Processos::definir(true); // Thunderbird started while the question was open
            return Resposta::botao("Yes");
        };
        w.sumiu_btn_exportar_todos->click();
        QCOMPARE(roteiro.pedidos.size(), 3);
        QVERIFY(roteiro.pedidos.at(1).texto.contains("of the profile:\n" + b.path + "\n" + a.path +
                                                     "\n\nand write 3 email(s) into it"));
        QCOMPARE(roteiro.pedidos.at(2).titulo, "Close Thunderbird first");
        QVERIFY(!w.sumiu_export_worker && !w._sumiu_ocupado);
        QVERIFY(w.log_area->toPlainText().isEmpty());
        QVERIFY(!QFileInfo::exists(a.path + "/Mail/Local Folders/Back"));
        QVERIFY(!QFileInfo::exists(b.path + "/Mail/Local Folders/Back"));
    }

    // A run that failed names each failure's cause in its closing box, not only in the log.
    void fim_nomeia_a_causa() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        w._sumiu_busy(true);
        w._sumiu_on_export_finished(0, 3, {}, {"/p/prof.default/Mail/Local Folders/Missing_1: The disk is full"});
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, QStringLiteral("Nothing was written"));
        QVERIFY2(roteiro.pedidos.at(0).texto.endsWith(
                     "\n\nWhy:\n• /p/prof.default/Mail/Local Folders/Missing_1: The disk is full"),
                 qPrintable(roteiro.pedidos.at(0).texto));
    }
    void caixas_do_fim_data() {
        QTest::addColumn<int>("gravados");
        QTest::addColumn<int>("falhas");
        QTest::addColumn<bool>("com_pasta");
        QTest::addColumn<QString>("exe"); // "", "annotates", "broken"
        QTest::addColumn<QString>("resposta");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<QString>("texto");
        const QString lf = "/p/prof.default/Mail/Local Folders/New";
        QTest::newRow("nothing written") << 0 << 2 << false << "annotates"
                                         << ""
                                         << "Nothing was written"
                                         << "No email could be written. Check the log below -- the most common "
                                            "reason is Thunderbird still being open, or the emails found not having "
                                            "their source path saved (run the search again and try once more).";
        QTest::newRow("written, no Thunderbird installed")
            << 3 << 0 << true << ""
            << ""
            << "Export Complete"
            << "3 email(s) successfully written to 1 new folder(s) inside \"Local Folders\".\n\nProfile where the "
               "folder was created:\n/p/prof.default";
        QTest::newRow("written and failed, open Thunderbird")
            << 3 << 1 << true << "annotates"
            << "Yes"
            << "Export Complete"
            << "3 email(s) successfully written to 1 new folder(s) inside \"Local Folders\".\n\nProfile where the "
               "folder was created:\n/p/prof.default\n\n⚠️ 1 email(s) could not be written (see log).\n\nOpen "
               "Thunderbird now in that profile to see the folder?";
        QTest::newRow("No to opening") << 1 << 0 << true << "annotates"
                                       << "No"
                                       << "Export Complete"
                                       << "";
        QTest::newRow("Thunderbird can't start") << 1 << 0 << true << "broken"
                                                 << "Yes"
                                                 << "Attention"
                                                 << "";
        QTest::newRow("no folder path") << 1 << 0 << false << "annotates"
                                        << ""
                                        << "Export Complete"
                                        << "1 email(s) successfully written to 0 new folder(s) inside \"Local "
                                           "Folders\".\n\nOpen Thunderbird now to see the folder.";
    }
    void caixas_do_fim() {
        QFETCH(int, gravados);
        QFETCH(int, falhas);
        QFETCH(bool, com_pasta);
        QFETCH(QString, exe);
        QFETCH(QString, resposta);
        QFETCH(QString, titulo);
        QFETCH(QString, texto);
        const QString pasta = QDir::cleanPath("/p/prof.default/Mail/Local Folders/New");
        const QString saida = _tmp->filePath("args.txt");
        if (exe == "annotates")
            testsupport::instalar_thunderbird_que_anota(_tmp->filePath("tb.sh"), saida);
        if (exe == "broken") {
            testsupport::write_file(_tmp->filePath("tb-broken"), "not a program");
            qputenv("TIVORE_THUNDERBIRD_EXE", _tmp->filePath("tb-broken").toUtf8());
        }
        TarvelinApp w(testsupport::opcoes_janela_teste());
        dialogos::RoteiroDialogos roteiro;
        if (!resposta.isEmpty())
            roteiro.responder(Resposta::botao(resposta));
        w._sumiu_busy(true);
        w.progress_bar->show();
        w._sumiu_on_export_finished(gravados, falhas, com_pasta ? QStringList{pasta} : QStringList{});
        QVERIFY(!w._sumiu_ocupado && w.progress_bar->isHidden());
        QString linha = "[MISSING?] " + QString::number(gravados) + " email(s) written to " +
                        QString::number(com_pasta ? 1 : 0) + " folder(s).";
        if (falhas)
            linha += " " + QString::number(falhas) + " failure(s) -- see log above.";
        QVERIFY(w.log_area->toPlainText().contains(linha));
        if (titulo == "Attention") {
            QCOMPARE(roteiro.pedidos.size(), 2);
            QVERIFY(roteiro.pedidos.last().texto.startsWith("Error opening Thunderbird: "));
            QVERIFY(w.log_area->toPlainText().contains("[MISSING?] Error opening Thunderbird: "));
            return;
        }
        QCOMPARE(roteiro.pedidos.size(), 1);
        QCOMPARE(roteiro.pedidos.at(0).titulo, titulo);
        if (!texto.isEmpty())
            QCOMPARE(roteiro.pedidos.at(0).texto, texto);
        if (com_pasta && gravados > 0)
            QVERIFY(w.log_area->toPlainText().contains("[MISSING?] Folder written to: " + pasta));
        if (exe == "annotates" && gravados > 0 && com_pasta) {
            QCOMPARE(roteiro.pedidos.at(0).botoes.at(roteiro.pedidos.at(0).indice_padrao), "Yes");
            if (resposta == "Yes") {
                QTRY_VERIFY(QFileInfo::exists(saida));
                QCOMPARE(testsupport::read_file(saida),
                         "-profile\n" + QDir::cleanPath("/p/prof.default").toUtf8() + "\n");
                QVERIFY(w.log_area->toPlainText().endsWith("[MISSING?] Opening Thunderbird with this profile..."));
            } else {
                QTest::qWait(100);
                QVERIFY(!QFileInfo::exists(saida));
                QVERIFY(w.log_area->toPlainText().endsWith("[MISSING?] Folder written to: " + pasta));
            }
        }
    }

    void cancelar_a_exportacao() {
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_on_found(achado("one", false, _tmp->filePath("p/Mail/Local Folders/Inbox")));
        w._sumiu_criar_exportacao = [](const QList<FoundEmail> &l, const QString &n) {
            return new ExportacaoPresa(l, n, true);
        };
        dialogos::RoteiroDialogos roteiro;
        roteiro.responder(Resposta::digitar("Stopped"));
        roteiro.responder(Resposta::botao("Yes"));
        w.sumiu_btn_exportar_todos->click();
        QVERIFY(w._sumiu_ocupado);
        QCOMPARE(w.progress_bar->maximum(), 1);
        QVERIFY(w.log_area->toPlainText().contains(
            "--- [MISSING?] Writing 1 email(s) to a new folder in \"Local Folders\" ---"));
        QVERIFY(!w.sumiu_btn_exportar_todos->isEnabled() && w.sumiu_btn_cancelar->isEnabled());
        w.sumiu_btn_cancelar->click();
        QTRY_VERIFY(!w._sumiu_ocupado);
        const QString log = w.log_area->toPlainText();
        QVERIFY(log.indexOf("[MISSING?] Export cancelled by the user. What has already been written so far stays in "
                            "the new folder.") < log.indexOf("[MISSING?] 0 email(s) written to 0 folder(s)."));
        QVERIFY(!log.contains("Search cancelled"));
        QCOMPARE(roteiro.pedidos.last().titulo, "Nothing was written");
    }

    // The whole course on a folder whose messages carry Thunderbird's marks: they come back
    // visible in a new folder, byte for byte apart from the envelope, the quoting and the two
    // status headers, and the searched file is only read.
    void do_inicio_ao_fim() {
        testsupport::Profile p = perfil("a.default", T0);
        struct Caso {
            QByteArray status, status2, esperado;
        };
        const QList<Caso> casos{{"0009", "00000000", "0001"}, // deleted, read
                                {"0001", "00010000", "0001"}, // hidden (Status2)
                                {"0003", "00000000", "0003"}, // read, replied
                                {"0004", "00000000", "0004"}, // flagged
                                {"1008", "00000000", "1000"}, // forwarded, deleted
                                {"0000", "00000000", "0000"}};
        QList<QByteArray> fonte, esperadas;
        for (int i = 0; i < casos.size(); ++i) {
            auto msg = [&](const QByteArray &s, const QByteArray &s2) {
                return MessageBuilder(i)
                    .subject("Lost note " + QByteArray::number(i))
                    .status(s)
                    .header("X-Mozilla-Status2", s2)
                    .body(i == 2 ? "From here on\n>From the quoted\nend" : "Text " + QByteArray::number(i));
            };
            fonte << msg(casos[i].status, casos[i].status2).build();
            QByteArray e = msg(casos[i].esperado, "00000000").sem_envelope().build();
            e.replace("\nFrom here on", "\n>From here on");
            esperadas << e;
        }
        fonte << MessageBuilder(9).subject("Other").build();
        const QString inbox = p.mbox("Mail/Local Folders", {"Inbox"}, testsupport::join_mbox(fonte));
        const QByteArray antes = testsupport::read_file(inbox);

        TarvelinApp w(testsupport::opcoes_janela_teste());
        reconhecer(w);
        w.sumiu_txt_subject->setText("lost note");
        dialogos::RoteiroDialogos roteiro;
        roteiro.ao_pedir = [&](const dialogos::Pedido &pedido) {
            if (pedido.tipo == dialogos::Tipo::Dialogo)
                return escolher_no_seletor(pedido, inbox);
            if (pedido.tipo == dialogos::Tipo::Texto)
                return Resposta::digitar("Recovered");
            if (pedido.titulo == "Confirm")
                return Resposta::botao("Yes");
            return Resposta::botao("OK");
        };
        w.sumiu_btn_pesquisar->click();
        QTRY_VERIFY(!w._sumiu_ocupado);
        QCOMPARE(w.sumiu_store.size(), casos.size());
        QCOMPARE(w.sumiu_lbl_resumo->text(), "6 email(s) found.");
        w.sumiu_btn_exportar_todos->click();
        QVERIFY(roteiro.pedidos.last().texto.contains("of the profile:\n" + p.path + "\n\nand write 6 email(s)"));
        QTRY_VERIFY(!w._sumiu_ocupado);
        const QString novo = p.path + "/Mail/Local Folders/Recovered";
        QCOMPARE(roteiro.pedidos.last().titulo, "Export Complete");
        QCOMPARE(roteiro.pedidos.last().texto, "6 email(s) successfully written to 1 new folder(s) inside \"Local "
                                               "Folders\".\n\nProfile where the folder was created:\n" +
                                                   p.path);
        QCOMPARE(mensagens_de(novo), esperadas);
        QCOMPARE(testsupport::read_file(inbox), antes);
        QVERIFY(w.log_area->toPlainText().contains("👁️ 3 email(s) had Thunderbird's deleted/hidden flags"));
        QVERIFY(w.log_area->toPlainText().contains("[MISSING?] 6 email(s) written to 1 folder(s)."));
        // The same results can be exported again: they go after the first copy.
        w.sumiu_btn_exportar_todos->click();
        QTRY_VERIFY(!w._sumiu_ocupado);
        QCOMPARE(mensagens_de(novo), esperadas + esperadas);
    }

    // Screenshot of the sub-tab with results (only when TIVORE_SCREENSHOT names a file).
    void captura_de_tela() {
        const QString destino = qEnvironmentVariable("TIVORE_SCREENSHOT");
        if (destino.isEmpty())
            QSKIP("TIVORE_SCREENSHOT not set");
        testsupport::Profile p = perfil("k3x9.default-release", T0);
        TarvelinApp w(testsupport::opcoes_janela_teste());
        w._sumiu_varredura_concluida({});
        w._sumiu_ja_varreu = true;
        w.sumiu_txt_subject->setText("invoice");
        w.sumiu_txt_from->setText("billing@example.com");
        const QStringList assuntos_{"Invoice 2024-031 (paid)", "Invoice 2024-032", "Re: Invoice 2024-032 overdue",
                                    "Invoice 2024-040 & credit note", "Fwd: Invoice <draft>"};
        for (int i = 0; i < assuntos_.size(); ++i) {
            FoundEmail e = achado(assuntos_.at(i), i % 2 == 0, p.path + "/Mail/Local Folders/Inbox");
            e.email_data.from = "Billing <billing@example.com>";
            e.email_data.to = "me@example.com";
            e.email_data.date = QStringLiteral("Tue, %1 Mar 2024 09:%2").arg(10 + i).arg(15 + i);
            w._sumiu_on_found(e);
        }
        {
            dialogos::RoteiroDialogos roteiro;
            w._sumiu_on_search_finished(5);
        }
        selecionar(w.sumiu_table_emails, {1, 3});
        w.resize(1320, 950);
        w.show();
        w.tabs->setCurrentIndex(w.indice_aba_funcoes_extras);
        w.subtabs_extras->setCurrentIndex(w.indice_subaba_sumiu);
        QTest::qWait(200);
        // The page is taller than the window: bring the results into view.
        for (QWidget *pai = w.tab_sumiu->parentWidget(); pai; pai = pai->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(pai)) {
                area->ensureWidgetVisible(w.sumiu_btn_cancelar);
                break;
            }
        QTest::qWait(200);
        QVERIFY(w.grab().save(destino));
    }
};

QTEST_MAIN(TstSumiuTab)
#include "tst_sumiu_tab.moc"
