// The transfers as the window runs them: guards, the manual and the automatic
// run through scripted boxes, the error box, the busy mark against a scheduled
// hand-off and a close, and the automatic result box taking real clicks while
// the main window is still disabled.
#include "../fixture_transfer.h"
#include "app/ui/tarvelin_app.h"
#include "backup/ui/copia_na_janela.h"
#include "base/ui/area_log.h"
#include "base/ui/dialogos.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/journal.h"
#include "mailstore/liquidacao_registro.h"
#include "organiser/pastas_destino.h"
#include "organiser/relatorio_transferencia.h"
#include "organiser/ui/aba_organizacao.h"
#include "platform/file_ops.h"
#include "platform/process_table.h"
#include "profiles/folder_tree.h"
#include "schedule/config_agendamento.h"
#include "schedule/handoff_agendamento.h"
#include "schedule/ui/pagina_agendamento.h"
#include "support/caixa_modal.h"
#include "support/dialogos_sem_roteiro.h"
#include "support/janela_teste.h"
#include "support/message_builder.h"
#include "support/profile_builder.h"
#include "support/test_env.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLocalServer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QtTest>

using namespace testsupport;

namespace {

const QString RECEBIDAS = QStringLiteral("Received messages");
const QString ENVIADAS = QStringLiteral("Sent messages");

// The addresses decide where a message belongs: one of an account's addresses in To makes it
// received mail of that account, in From it makes it sent mail. The number tells the messages
// apart.
QByteArray msg(int n, const QByteArray &date, const QByteArray &from, const QByteArray &to) {
    return MessageBuilder(n).date(date).from(from).to(to).build();
}

// A temporary profile with the POP3 accounts Work and Home and some loose mail in Local Folders.
// It also replaces the process table and the fault hooks, which are global to the process, so two
// scenarios must not be alive at the same time.
struct Cenario {
    // Declared first so that it is destroyed last: the builders below work inside this folder.
    QTemporaryDir tmp;
    std::unique_ptr<ProfileBuilder> b;
    std::unique_ptr<Profile> p;
    QString lf, inbox_work, sent_work, inbox_home, solta;
    // Paths reported as held by another program. The hook reads this set at each check, so a test
    // can lock or free a file even in the middle of a run.
    QSet<QString> em_uso;

    Cenario() {
        // Comes before anything is built. The tests count journal entries from zero, which would
        // fail if runs shared one application data folder.
        isolar_cofre_e_appdata(tmp.filePath(QStringLiteral("iso")));
        b = std::make_unique<ProfileBuilder>(tmp.path());
        p = std::make_unique<Profile>(b->profile(QStringLiteral("Profiles/abc.default")));
        p->pop3_folder(QStringLiteral("pop.work.example"));
        p->pop3_folder(QStringLiteral("pop.home.example"));
        p->local_folders_server(QStringLiteral("account1"), QStringLiteral("server1"));
        p->account({"account2",
                    "server2",
                    "pop3",
                    "pop.work.example",
                    "Work",
                    "",
                    {{"id2", "work@example.com", "mailbox://work@pop.work.example/Sent"}}});
        p->account({"account3", "server3", "pop3", "pop.home.example", "Home", "", {{"id3", "home@example.com", ""}}});
        p->write_prefs();
        lf = QDir(p->path).filePath(QStringLiteral("Mail/Local Folders"));
        const QByteArray d = "Mon, 05 Jan 2026 10:00:00 +0100";
        // The two messages belong to different months, January 2026 and March 2025. Only the
        // January folder is made below, so a transfer of this Inbox also has to create a folder on
        // the way.
        inbox_work =
            p->mbox(QStringLiteral("Mail/pop.work.example"), {QStringLiteral("Inbox")},
                    join_mbox({msg(1, d, "x@out.example", "work@example.com"),
                               msg(2, "Tue, 03 Mar 2025 10:00:00 +0100", "x@out.example", "work@example.com")}));
        sent_work = p->mbox(QStringLiteral("Mail/pop.work.example"), {QStringLiteral("Sent")},
                            msg(3, d, "work@example.com", "x@out.example"));
        inbox_home = p->mbox(QStringLiteral("Mail/pop.home.example"), {QStringLiteral("Inbox")},
                             msg(4, d, "x@out.example", "home@example.com"));
        // One message for each outcome: the first is addressed to both accounts and is filed in
        // both, the second matches no account and goes to Unidentified, and the third has no date
        // and stays where it is.
        solta = p->mbox(QStringLiteral("Mail/Local Folders"), {QStringLiteral("Mixed")},
                        join_mbox({msg(5, d, "x@out.example", "home@example.com, work@example.com"),
                                   msg(6, d, "x@out.example", "stranger@out.example"),
                                   MessageBuilder(7).sem_header("Date").to("home@example.com").build()}));
        // The automatic run asks or refuses when accounts lack organised folders, so both get one
        // here; automatico_recusas_iniciais removes them again.
        for (const QString &conta : {QStringLiteral("Work"), QStringLiteral("Home")})
            garantir_pasta_destino(lf, RECEBIDAS, conta, 2026, QStringLiteral("01 - January"));
        // An empty table keeps a Thunderbird really running on the machine from stopping the
        // tests.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
        instalar_injecao({});
    }
    // The hook captures this scenario, so it must be gone before the object is; otherwise the next
    // file check would read a destroyed set.
    ~Cenario() {
        platform::set_injecao_falhas_para_testes(std::nullopt);
        platform::set_process_table_para_testes(std::nullopt);
    }
    // Sets em_uso on whatever the caller passes, so a test that adds a fault of its own keeps the
    // lock check working. The lambda captures this, so the scenario must stay at its address.
    void instalar_injecao(platform::InjecaoFalhas inj) {
        inj.em_uso = [this](const QString &c) { return em_uso.contains(c); };
        platform::set_injecao_falhas_para_testes(inj);
    }
    // Uses the path function of the organiser itself, so the tests hold no second copy of the
    // folder layout.
    QString mes(const QString &cat, const QString &conta, int ano, const QString &m) const {
        return caminhos_estrutura_organizada(lf, cat, conta, ano, m).mes_mbox;
    }
    QList<ContaReal> contas() const {
        ContaReal w, h;
        w.nome_conta = QStringLiteral("Work");
        w.tipo = h.tipo = QStringLiteral("pop3");
        w.emails = {QStringLiteral("work@example.com")};
        h.nome_conta = QStringLiteral("Home");
        h.emails = {QStringLiteral("home@example.com")};
        return {w, h};
    }
};

// Counts separator lines. The first one has no newline before it, so it is looked for at the start
// of the file: a file with three messages gives 1 + 2.
int mensagens_de_texto(const QByteArray &mbox) {
    int n = mbox.startsWith("From ") ? 1 : 0;
    return n + int(mbox.count("\nFrom "));
}

// Today's journal entries, the settlements of pending lines left out.
QList<EntradaRegistroAcoes> entradas_de_hoje() {
    // Settlement lines share the journal with the actions; counted in, they would upset checks
    // such as "exactly one entry after a move".
    QList<EntradaRegistroAcoes> r;
    for (const EntradaRegistroAcoes &e : carregar_registro_acoes(QDate::currentDate(), QDate::currentDate()))
        if (e.tipo() != QLatin1StringView(TIPO_LIQUIDACAO))
            r << e;
    return r;
}

// Pictures are taken only when the environment variable names a folder. Otherwise the empty result
// tells the caller to log nothing.
QString salvar_captura(QWidget *w, const QString &nome) {
    const QString pasta = qEnvironmentVariable("TIVORE_CAPTURAS");
    if (pasta.isEmpty())
        return QString();
    // save() does not create folders, so the one named must already exist.
    const QString caminho = QDir(pasta).filePath(nome);
    w->grab().save(caminho);
    return caminho;
}

} // namespace

// Most tests run with a RoteiroDialogos, which records each box in pedidos and lets ao_pedir
// answer it, so no run waits for a person. Two tests use DialogosReais instead and click in the
// boxes themselves. Each test has its own Cenario.
class TstTransferencias : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void manual_guardas();
    void manual_pasta_solta_mover_e_repetir();
    void manual_simples_copia();
    void manual_erro_no_meio();
    void automatico_recusa_arquivos_em_uso();
    void automatico_recusas_iniciais();
    void automatico_arquivo_travado_na_vez_da_tarefa();
    void automatico_erro_no_meio_registra_o_parcial();
    void automatico_copia_com_roteiro();
    void automatico_caixa_real_com_cliques();
    void manual_caixa_real();
    void entrega_agendada_recusada_durante_transferencia();
    void entrega_pelo_soquete_recebe_recusado();
};

void TstTransferencias::manual_guardas() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    const QByteArray antes = read_file(c.solta);
    {
        platform::TabelaProcessosFalsa t;
        // Both obstacles are present in this block: a Thunderbird process and a locked source. The
        // single box shows that the process is checked first and ends the run before the locks are
        // looked at.
        t.processos.append({QStringLiteral("thunderbird-bin"), std::nullopt});
        platform::set_process_table_para_testes(t);
        c.em_uso.insert(c.solta);
        dialogos::RoteiroDialogos r;
        aba.executar_processo_transferencia_manual(c.solta, {PassadaAuto{c.contas(), {}, 0}}, QStringLiteral("mover"),
                                                   false);
        QCOMPARE(r.pedidos.size(), 1);
        QCOMPARE(r.pedidos[0].titulo, QStringLiteral("Close Thunderbird first"));
        QCOMPARE(r.pedidos[0].texto, QStringLiteral("Thunderbird is open. Close it completely before continuing."));
    }
    // Only the process goes away; the source is still in em_uso, so the second guard now has its
    // turn.
    platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
    {
        dialogos::RoteiroDialogos r;
        aba.executar_processo_transferencia_manual(c.solta, {PassadaAuto{c.contas(), {}, 0}}, QStringLiteral("mover"),
                                                   false);
        QCOMPARE(r.pedidos.size(), 1);
        QCOMPARE(r.pedidos[0].titulo, QStringLiteral("File in use -- process cancelled"));
    }
    // A refused run must leave no trace: same bytes in the source, no file for unidentified mail
    // and no journal entry.
    QCOMPARE(read_file(c.solta), antes);
    QVERIFY(!QFileInfo::exists(caminho_nao_identificados(c.lf)));
    QVERIFY(entradas_de_hoje().isEmpty());
}

// Moves a loose folder holding mail of several accounts, checks the result box and the files, then
// repeats the move to show that it changes nothing more.
void TstTransferencias::manual_pasta_solta_mover_e_repetir() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    // The index beside the mailbox describes its old contents. A move rewrites the mailbox, so the
    // index has to be gone afterwards.
    testsupport::write_file(c.solta + QStringLiteral(".msf"), "index");
    ContagensDeteccao contagens;
    contagens[{RECEBIDAS, QStringLiteral("Home")}] = 1;
    contagens[{RECEBIDAS, QStringLiteral("Work")}] = 1;
    const PassadaTransferencia passada = PassadaAuto{c.contas(), contagens, 1};
    {
        dialogos::RoteiroDialogos r;
        QString resumo;
        bool caixa_ok = false;
        // The box is inspected inside the answer callback, while it is certain to exist. The
        // findings go into variables because QVERIFY does a bare return, which a lambda with a
        // result cannot contain.
        r.ao_pedir = [&](const dialogos::Pedido &p) {
            if (p.titulo == QStringLiteral("Process Complete")) {
                resumo = p.texto;
                auto *caixa = qobject_cast<QMessageBox *>(p.dialogo.data());
                auto *grade = caixa ? qobject_cast<QGridLayout *>(caixa->layout()) : nullptr;
                auto *lista = caixa ? caixa->findChild<QTextEdit *>(QStringLiteral("caixa_texto_destino")) : nullptr;
                if (grade && lista) {
                    // -1 stands for "not found in the grid"; the rows are read from the layout
                    // because the list is inserted into the grid of the message box.
                    int linha_lista = -1, linha_botoes = -1, linha, col, ls, cs;
                    for (int i = 0; i < grade->count(); ++i) {
                        grade->getItemPosition(i, &linha, &col, &ls, &cs);
                        if (grade->itemAt(i)->widget() == lista)
                            linha_lista = linha;
                        if (qobject_cast<QDialogButtonBox *>(grade->itemAt(i)->widget()))
                            linha_botoes = linha;
                    }
                    // The list must sit directly above the buttons and take the spare height. The
                    // test for linha_lista >= 0 matters: with the list missing and the buttons in
                    // row 0, -1 + 1 would match by accident.
                    caixa_ok = lista->minimumSize() == QSize(616, 220) && lista->maximumSize() == QSize(616, 220) &&
                               lista->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn && linha_lista >= 0 &&
                               linha_botoes == linha_lista + 1 && grade->rowStretch(linha_lista) == 1 &&
                               lista->toPlainText().startsWith(QStringLiteral("📍 Where they went:\n• Local Folders / "
                                                                              "Unidentified: 1 email(s)"));
                }
            }
            return dialogos::Resposta::esc();
        };
        aba.executar_processo_transferencia_manual(c.solta, {passada}, QStringLiteral("mover"), false);
        QVERIFY(caixa_ok);
        // The box counts messages: of 3 found, 2 left the folder and the undated one stayed.
        QCOMPARE(resumo,
                 QStringLiteral("Mode: Mover\n🏷️ Categories / Accounts involved: Received messages / Home, "
                                "Received messages / Work, Local Folders / Unidentified\n(without keeping a "
                                "copy)\n\n• Found: 3\n• Moved: 2\n• No readable date (left in place): 1\n"));
        QVERIFY(aba.isEnabled());
    }
    const QString jan_home = c.mes(RECEBIDAS, QStringLiteral("Home"), 2026, QStringLiteral("01 - January"));
    const QString jan_work = c.mes(RECEBIDAS, QStringLiteral("Work"), 2026, QStringLiteral("01 - January"));
    // Kept for the second run below, which must leave these three files byte for byte the same.
    const QByteArray home_depois = read_file(jan_home), work_depois = read_file(jan_work),
                     ni_depois = read_file(caminho_nao_identificados(c.lf));
    QVERIFY(!home_depois.isEmpty() && !work_depois.isEmpty() && !ni_depois.isEmpty());
    QVERIFY(!QFileInfo::exists(c.solta + QStringLiteral(".msf")));
    QCOMPARE(mensagens_de_texto(read_file(c.solta)), 1); // only the undated message stays
    QList<EntradaRegistroAcoes> e = entradas_de_hoje();
    QCOMPARE(e.size(), 1);
    QCOMPARE(e[0].tipo(), QStringLiteral("transferencia_mover"));
    // The journal counts written copies, not messages: the mail for both accounts was written
    // twice and the unidentified one once, which makes 3, while the box above says 2 moved.
    QCOMPARE(*e[0].resumo(), QStringLiteral("Moved 3 email(s) to the Year/Month folders"));

    // The same move again: nothing is doubled, nothing is journalled.
    {
        dialogos::RoteiroDialogos r;
        // The pass still carries the old counts, but the source now holds only the undated
        // message, so the run finds nothing to write and still ends with its normal box.
        aba.executar_processo_transferencia_manual(c.solta, {passada}, QStringLiteral("mover"), false);
        QCOMPARE(r.pedidos.last().titulo, QStringLiteral("Process Complete"));
    }
    QCOMPARE(read_file(jan_home), home_depois);
    QCOMPARE(read_file(jan_work), work_depois);
    QCOMPARE(read_file(caminho_nao_identificados(c.lf)), ni_depois);
    QCOMPARE(entradas_de_hoje().size(), 1);
}

// A copy of one account's Inbox: the source must keep its bytes, and the journal entry has the
// type for copying.
void TstTransferencias::manual_simples_copia() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    const QByteArray antes = read_file(c.inbox_work);
    dialogos::RoteiroDialogos r;
    aba.executar_processo_transferencia_manual(
        c.inbox_work, {PassadaSimples{QStringLiteral("Work"), RECEBIDAS, {}, {}, 2}}, QStringLiteral("copiar"), false);
    QCOMPARE(r.pedidos.size(), 1);
    QVERIFY(r.pedidos[0].texto.startsWith(QStringLiteral("Mode: Copiar\n🏷️ Categories / Accounts involved: "
                                                         "Received messages / Work\n\n• Found: 2\n• Copied: 2\n")));
    QCOMPARE(read_file(c.inbox_work), antes);
    QCOMPARE(entradas_de_hoje().at(0).tipo(), QStringLiteral("transferencia_copiar"));
    // The scenario makes only the January 2026 folder, so this file shows that the run created the
    // missing year and month by itself.
    QVERIFY(QFileInfo(c.mes(RECEBIDAS, QStringLiteral("Work"), 2025, QStringLiteral("03 - March"))).size() > 0);
}

void TstTransferencias::manual_erro_no_meio() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    // March 2025 of Work cannot be made: a file stands where its year folder goes.
    write_file(caminhos_estrutura_organizada(c.lf, RECEBIDAS, QStringLiteral("Work"), 2025).ano_sbd, "in the way");
    // January 2026 could be written, since its folder exists. The box still reports that nothing
    // was moved and the source is unchanged, so the failure has to come before the first write.
    const QByteArray antes = read_file(c.inbox_work);
    dialogos::RoteiroDialogos r;
    aba.show();
    aba.executar_processo_transferencia_manual(
        c.inbox_work, {PassadaSimples{QStringLiteral("Work"), RECEBIDAS, {}, {}, 2}}, QStringLiteral("mover"), false);
    QCOMPARE(r.pedidos.size(), 1);
    QCOMPARE(r.pedidos[0].icone, QMessageBox::Critical);
    QCOMPARE(r.pedidos[0].titulo, QStringLiteral("Process stopped by an error"));
    QVERIFY(r.pedidos[0].texto.contains(QStringLiteral("2025.sbd")));
    QVERIFY(r.pedidos[0].texto.contains(QStringLiteral("Nothing was moved before the error.")));
    QVERIFY(aba.isEnabled());
    // The busy mark must also be released when a run ends with an error. Left set, it would go on
    // blocking scheduled backups and the closing of the window.
    QVERIFY(!mailstore::armazem_ocupado());
    QCOMPARE(read_file(c.inbox_work), antes); // every message survives in the source
    QVERIFY(entradas_de_hoje().isEmpty());    // nothing was written, so no entry
}

void TstTransferencias::automatico_recusa_arquivos_em_uso() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    c.em_uso.insert(c.inbox_work);
    c.em_uso.insert(c.inbox_home);
    dialogos::RoteiroDialogos r;
    // The automatic run takes no path: it finds the account files by itself and checks them all
    // before it starts, so the one box names both locked files. Home is listed before Work
    // although Work was locked first.
    aba.executar_processo_transferencia(QStringLiteral("mover"), false);
    QCOMPARE(r.pedidos.size(), 1);
    QCOMPARE(r.pedidos[0].titulo, QStringLiteral("File in use -- process cancelled"));
    QVERIFY(r.pedidos[0].texto.endsWith(QStringLiteral("Locked file(s):\n  • ") + c.inbox_home +
                                        QStringLiteral("\n  • ") + c.inbox_work));
    QVERIFY(aba.isEnabled());
    QVERIFY(entradas_de_hoje().isEmpty());
}

void TstTransferencias::automatico_recusas_iniciais() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    aba.show();
    // The titles of the boxes one run shows, and whether the window was disabled under them.
    const auto caixas = [&] {
        // Each call is one complete run with a fresh script, answering every box with Esc.
        dialogos::RoteiroDialogos r;
        bool desabilitada = false;
        r.ao_pedir = [&](const dialogos::Pedido &) {
            // Read while the box is up, since the window is enabled again by the time the run
            // returns.
            desabilitada = !aba.isEnabled();
            return dialogos::Resposta::esc();
        };
        aba.executar_processo_transferencia(QStringLiteral("mover"), false);
        QStringList titulos;
        for (const dialogos::Pedido &p : r.pedidos)
            titulos.append(p.titulo);
        // True only if the window was disabled under the box and is enabled again after the run,
        // so a window left disabled also gives false.
        return std::pair{titulos, desabilitada && aba.isEnabled()};
    };
    // An unexpected title or a second box gives nullopt, which equals neither true nor false, so
    // the comparison fails instead of mistaking a wrong box for an enabled window.
    const auto uma_caixa = [&](const QString &titulo) {
        const auto [titulos, desabilitada] = caixas();
        return titulos == QStringList{titulo} ? std::optional<bool>(desabilitada) : std::nullopt;
    };
    {
        platform::TabelaProcessosFalsa t;
        t.processos.append({QStringLiteral("thunderbird"), std::nullopt});
        platform::set_process_table_para_testes(t);
        // The check for Thunderbird comes before the window is disabled, hence false here and true
        // for the two refusals below.
        QCOMPARE(uma_caixa(QStringLiteral("Close Thunderbird first")), std::optional<bool>(false)); // never disabled
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{});
    }
    // One account without organised folders: asked, and No ends the run before any task.
    QVERIFY(QDir(caminhos_estrutura_organizada(c.lf, RECEBIDAS, QStringLiteral("Home")).conta_sbd).removeRecursively());
    // Work still has its folders, so the run may go on if the user agrees. The Esc of the script
    // counts as No.
    QCOMPARE(uma_caixa(QStringLiteral("Some accounts without a folder structure")), std::optional<bool>(true));
    // Neither account: refused without a question.
    QVERIFY(QDir(caminhos_estrutura_organizada(c.lf, RECEBIDAS, QStringLiteral("Work")).conta_sbd).removeRecursively());
    // Home's folders are still missing from the step before, so now no account has a structure.
    QCOMPARE(uma_caixa(QStringLiteral("Folder structure not found")), std::optional<bool>(true));
    QVERIFY(!QFileInfo::exists(caminho_nao_identificados(c.lf)));
    // The first separator opens the file without a newline before it, so one match means that both
    // messages are still there.
    QCOMPARE(read_file(c.inbox_work).count("\nFrom "), 1); // untouched
    QVERIFY(entradas_de_hoje().isEmpty());
}

// A lock that appears after the start check must cost only the task concerned: it is skipped and
// named in the result box, while the other tasks run to their end.
void TstTransferencias::automatico_arquivo_travado_na_vez_da_tarefa() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    const QByteArray antes = read_file(c.inbox_home);
    // Free at the start check, held from the first event pass of the run on.
    QTimer::singleShot(0, [&] { c.em_uso.insert(c.inbox_home); });
    dialogos::RoteiroDialogos r;
    aba.executar_processo_transferencia(QStringLiteral("mover"), false);
    // The skipped task is reported inside the normal result; there is no separate error box.
    QCOMPARE(r.pedidos.size(), 1);
    QVERIFY(
        r.pedidos[0].texto.contains(QStringLiteral("so the items below were skipped (nothing in them was changed -- "
                                                   "run the process again with Thunderbird closed to complete "
                                                   "them):\n  • Received messages — Home")));
    QCOMPARE(read_file(c.inbox_home), antes);
    QCOMPARE(read_file(c.inbox_work), QByteArray()); // the other tasks ran
    // One line per source the move cleaned up: each names the run's accounts, the skipped one included.
    const QList<EntradaRegistroAcoes> e = entradas_de_hoje();
    QVERIFY(!e.isEmpty());
    for (const EntradaRegistroAcoes &l : e)
        QVERIFY(QString::fromStdString(l.dados.dump()).contains(QStringLiteral("Received messages / Home")));
}

void TstTransferencias::automatico_erro_no_meio_registra_o_parcial() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    aba.show();
    // Home's 2026 folder cannot be made: a file stands where it goes.
    const QString ano_sbd = caminhos_estrutura_organizada(c.lf, RECEBIDAS, QStringLiteral("Home"), 2026).ano_sbd;
    // The scenario has already made this folder, and a file cannot be written where a folder
    // stands, so it goes first.
    QVERIFY(QDir(ano_sbd).removeRecursively());
    write_file(ano_sbd, "in the way");
    // Kept to show how far the run got: Work's received mail comes first, then Home fails, and the
    // sent mail is never reached.
    const QByteArray home_antes = read_file(c.inbox_home), sent_antes = read_file(c.sent_work);
    dialogos::RoteiroDialogos r;
    aba.executar_processo_transferencia(QStringLiteral("mover"), false);
    QCOMPARE(r.pedidos.size(), 1);
    QCOMPARE(r.pedidos[0].icone, QMessageBox::Critical);
    QCOMPARE(r.pedidos[0].titulo, QStringLiteral("Process stopped by an error"));
    QVERIFY(r.pedidos[0].texto.contains(QStringLiteral("2026.sbd")));
    // The box lists what was written before the failure, one message for each of Work's two
    // months.
    QVERIFY(r.pedidos[0].texto.contains(QStringLiteral(
        "Already written before the error:\n📍 Where they went:\n• Received messages / Work / 2025 / 03 - March: 1 "
        "email(s)\n• Received messages / Work / 2026 / 01 - January: 1 email(s)")));
    QVERIFY(aba.isEnabled());
    QVERIFY(!mailstore::armazem_ocupado());
    // Every message survives somewhere: Work's left its Inbox for its month files, the rest is untouched.
    QCOMPARE(read_file(c.inbox_work), QByteArray());
    QCOMPARE(read_file(c.inbox_home), home_antes);
    QCOMPARE(read_file(c.sent_work), sent_antes);
    const QList<EntradaRegistroAcoes> e = entradas_de_hoje();
    QCOMPARE(e.size(), 1); // the partial tally is journalled
    // The two messages are the ones listed in the box, 1 for March 2025 and 1 for January 2026, so
    // the journal agrees with the files even though the run was cut short.
    QCOMPARE(*e[0].resumo(), QStringLiteral("Moved 2 email(s) to the Year/Month folders"));
}

void TstTransferencias::automatico_copia_com_roteiro() {
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    dialogos::RoteiroDialogos r;
    QString detalhe;
    QStringList botoes;
    // Detail text and button labels are copied while the box is there; they cannot be read from
    // the list of requests after the run.
    r.ao_pedir = [&](const dialogos::Pedido &p) {
        if (auto *caixa = qobject_cast<QMessageBox *>(p.dialogo.data())) {
            detalhe = caixa->detailedText();
            for (QAbstractButton *b : caixa->buttons())
                botoes.append(b->text());
        }
        return dialogos::Resposta::esc();
    };
    aba.executar_processo_transferencia(QStringLiteral("copiar"), false);
    QCOMPARE(r.pedidos.size(), 1);
    QCOMPARE(r.pedidos[0].titulo, QStringLiteral("Process Complete"));
    // Received is 3 because Work's Inbox holds two messages and Home's holds one; sent is 1. The
    // three messages of the loose folder "Mixed" are not counted: the automatic run takes account
    // folders only.
    QVERIFY2(r.pedidos[0].texto.startsWith(QStringLiteral("Mode: Copiar\n\n📥 Received messages:\n  • Found: 3\n  • "
                                                          "Copied: 3\n  • No readable date (left in place): 0\n\n📤 "
                                                          "Sent messages:\n  • Found: 1\n  • Copied: 1\n")),
             qPrintable(r.pedidos[0].texto));
    QVERIFY(botoes.contains(QStringLiteral("Not needed")));
    QVERIFY(botoes.contains(QStringLiteral("Show me")));
    // The details are grouped by category, account, year and month, with Home before Work although
    // Work was registered first.
    QVERIFY(detalhe.startsWith(QStringLiteral("Number of emails written to each destination folder:\n\nReceived "
                                              "messages:\n  Home:\n    2026:\n      01 - January: 1 email(s)\n  "
                                              "Work:\n    2025:\n      03 - March: 1 email(s)\n")));
    // The run leaves the organiser on the tree screen, whatever screen it showed while working.
    QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_arvore());
    QVERIFY(aba.isEnabled());
}

void TstTransferencias::automatico_caixa_real_com_cliques() {
    testsupport::DialogosReais reais; // the real box, clicked by the timer
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    aba.resize(700, 500);
    aba.show();
    // Already filed once: the notice line blinks in the box of this run.
    garantir_pasta_destino(c.lf, RECEBIDAS, QStringLiteral("Home"), 2026, QStringLiteral("01 - January"));
    // Home's only message is put into its month file beforehand, in the form a transfer would have
    // given it, so that the run recognises it as already filed.
    write_file(c.mes(RECEBIDAS, QStringLiteral("Home"), 2026, QStringLiteral("01 - January")),
               como_arquivada(read_file(c.inbox_home)));
    // A failed QVERIFY inside the callback leaves only the callback, so the findings are stored
    // and checked again after the run.
    bool janela_desabilitada = false, viu_detalhes = false, texto_escondido = false;
    QString captura;
    // Has to be set up before the run, which does not return while the box is open. The callback
    // then works inside the box's own event loop.
    testsupport::quando_caixa_abrir([&](QMessageBox *caixa) {
        QVERIFY(caixa);
        // The main window must still be disabled at this point, and the box has to take clicks all
        // the same.
        janela_desabilitada = !aba.isEnabled();
        QPushButton *mostrar = nullptr;
        QPushButton *fechar = nullptr;
        // The buttons are recognised by their labels, so the search must come before the first
        // click: "Show me" turns into "Hide details" when the text opens.
        for (QAbstractButton *b : caixa->buttons()) {
            if (b->text() == QStringLiteral("Show me"))
                mostrar = qobject_cast<QPushButton *>(b);
            if (b->text() == QStringLiteral("Not needed"))
                fechar = qobject_cast<QPushButton *>(b);
        }
        QVERIFY(mostrar && fechar);
        QVERIFY(mostrar->minimumSize() == QSize(170, 34) && fechar->minimumSize() == QSize(130, 34));
        QTest::mouseClick(mostrar, Qt::LeftButton);
        // Gives the box time to lay itself out again before its size and visibility are read.
        QTest::qWait(50);
        auto *vista = caixa->findChild<QTextEdit *>();
        viu_detalhes =
            vista && vista->isVisible() && mostrar->text() == QStringLiteral("Hide details") && vista->width() == 560;
        QTest::qWait(50);
        captura = salvar_captura(caixa, QStringLiteral("automatica.png"));
        // The second click hides the details and restores the first label. The third opens them
        // again, so the box is also closed with the text showing.
        QTest::mouseClick(mostrar, Qt::LeftButton);
        QTest::qWait(50);
        texto_escondido = mostrar->text() == QStringLiteral("Show me");
        QTest::mouseClick(mostrar, Qt::LeftButton);
        QTest::mouseClick(fechar, Qt::LeftButton);
    });
    // Returns only once the callback has closed the box; if no click got through, the test would
    // hang here.
    aba.executar_processo_transferencia(QStringLiteral("mover"), true);
    QVERIFY(janela_desabilitada);
    QVERIFY(viu_detalhes);
    QVERIFY(texto_escondido);
    QVERIFY(aba.isEnabled());
    // The same end state as in the scripted copy, reached this time through a real box.
    QCOMPARE(aba.stacked_widget()->currentWidget(), aba.tela_arvore());
    if (!captura.isEmpty())
        qInfo("screenshot: %s", qPrintable(captura));
}

// Runs a move in which one message is new and one is already filed, and watches the notice about
// it blink in the real box.
void TstTransferencias::manual_caixa_real() {
    testsupport::DialogosReais reais; // the real box, clicked by the timer
    Cenario c;
    AbaOrganizacao aba;
    aba.definir_caminho_perfil_ativo(c.p->path);
    aba.show();
    // One message already filed in its month file: it leaves the source, and the blinking line says so.
    garantir_pasta_destino(c.lf, RECEBIDAS, QStringLiteral("Work"), 2025, QStringLiteral("03 - March"));
    const QString marco = c.mes(RECEBIDAS, QStringLiteral("Work"), 2025, QStringLiteral("03 - March"));
    bool piscou = false;
    QString captura;
    testsupport::quando_caixa_abrir([&](QMessageBox *caixa) {
        QVERIFY(caixa);
        QLabel *aviso = nullptr;
        bool diz_que_nao_moveu = false;
        // Two similar lines must be told apart. The notice with the count 1 has to be there; the
        // line saying that the emails were already filed must not be, because one message really
        // was moved.
        for (QLabel *l : caixa->findChildren<QLabel *>()) {
            if (l->text() == texto_aviso_ja_arquivadas(1))
                aviso = l;
            diz_que_nao_moveu = diz_que_nao_moveu || l->text().startsWith(QStringLiteral("• THE EMAILS WERE ALREADY"));
        }
        QMessageBox *esta = caixa;
        if (!aviso || diz_que_nao_moveu) { // close the box so the run ends and the test reports
            QTest::mouseClick(esta->button(QMessageBox::Ok), Qt::LeftButton);
            QVERIFY(aviso);
            QVERIFY(!diz_que_nao_moveu);
        }
        // The blinking works through the style sheet, so a sheet that differs after 600 ms proves
        // that the timer of the notice runs while the box is open.
        const QString antes = aviso->styleSheet();
        QTest::qWait(600);
        piscou = aviso->styleSheet() != antes;
        QTest::qWait(500); // lit again for the picture
        captura = salvar_captura(caixa, QStringLiteral("manual.png"));
        QTest::mouseClick(caixa->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // Built with the same number, date and addresses as the March message of the Inbox, so the run
    // takes the two for the same message. It must be in place before the run starts.
    write_file(marco, como_arquivada(MessageBuilder(2)
                                         .date("Tue, 03 Mar 2025 10:00:00 +0100")
                                         .from("x@out.example")
                                         .to("work@example.com")
                                         .build()));
    aba.executar_processo_transferencia_manual(
        c.inbox_work, {PassadaSimples{QStringLiteral("Work"), RECEBIDAS, {}, {}, 2}}, QStringLiteral("mover"), true);
    QVERIFY(piscou);
    QCOMPARE(read_file(c.inbox_work), QByteArray()); // one moved, one already there: the source empties
    if (!captura.isEmpty())
        qInfo("screenshot: %s", qPrintable(captura));
}

// While mail is being copied, the window has to refuse both a scheduled backup and its own
// closing, and accept the backup once the copy is over.
void TstTransferencias::entrega_agendada_recusada_durante_transferencia() {
    Cenario c;
    QTemporaryDir pd;
    // Set before the window exists and before the settings are saved, so that the schedule does
    // not use the machine's real ProgramData. The folder is declared before the window and
    // therefore outlives it.
    qputenv("ProgramData", pd.path().toUtf8());
    TarvelinApp j(opcoes_janela_teste());
    j.show();
    AbaOrganizacao *aba = j.tab_organizacao();
    QVERIFY(aba);
    aba->definir_caminho_perfil_ativo(c.p->path);
    // Source, destination and base name are needed for the hand-off at the end, which starts a
    // real backup.
    ConfigAgendamento cfg;
    cfg.definir("perfil_origem", c.p->path);
    cfg.definir("pasta_destino", c.tmp.filePath(QStringLiteral("backups")));
    cfg.definir("nome_base", QStringLiteral("Sched"));
    QVERIFY(salvar_config_agendamento(cfg));

    bool recusado = false, fechamento_ignorado = false;
    QString motivo;
    // Runs from the transfer's first event pump, while the mail is being moved.
    QTimer::singleShot(0, [&] {
        recusado = !j.pagina_agendamento()->iniciar_backup_agendado_em_primeiro_plano(&motivo);
        // close() returns false when the window ignores the request; the visibility check confirms
        // that it did not vanish all the same.
        fechamento_ignorado = !j.close() && j.isVisible();
    });
    dialogos::RoteiroDialogos r;
    aba->executar_processo_transferencia_manual(
        c.inbox_work, {PassadaSimples{QStringLiteral("Work"), RECEBIDAS, {}, {}, 2}}, QStringLiteral("copiar"), false);
    // Both flags start as false, so this also proves that the queued code ran. It checks the
    // direct call; the next test goes through the socket.
    QVERIFY(recusado);
    QCOMPARE(motivo,
             QStringLiteral("the mail organiser is moving or copying mail in the window; this trigger was ignored."));
    QVERIFY(j.log_area()->toPlainText().contains(QStringLiteral(
        "[SCHEDULE] The automatic backup was triggered just now, but the mail organiser is moving or copying mail in "
        "the window -- this trigger was ignored.")));
    QVERIFY(fechamento_ignorado);
    QVERIFY(j.isEnabled());
    // Afterwards the hand-off is taken.
    QVERIFY(j.pagina_agendamento()->iniciar_backup_agendado_em_primeiro_plano(&motivo));
    // The accepted backup goes on after the call returns. The test waits for it, up to 20 seconds,
    // because the window and the temporary folders are destroyed right afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!j.copia_na_janela()->copia_em_andamento(), 20000);
}

// The same refusal as in the test before, but asked for the way the scheduled process does it:
// over the local socket, with the answer travelling back.
void TstTransferencias::entrega_pelo_soquete_recebe_recusado() {
    Cenario c;
    QTemporaryDir pd;
    qputenv("ProgramData", pd.path().toUtf8());
    // The process id in the name keeps test programs running side by side from answering each
    // other. Window and client run in this one process and so see the same name.
    qputenv("TIVORE_IPC_AGENDAMENTO", QStringLiteral("tivore-i20-%1").arg(QCoreApplication::applicationPid()).toUtf8());
    OpcoesTarvelinApp o = opcoes_janela_teste();
    o.iniciar_servidor_ipc = true;
    TarvelinApp j(o);
    // Without a listening server the knock would fail for another reason, and the refusal would
    // prove nothing.
    QVERIFY(j.pagina_agendamento()->ipc_server_agendamento() &&
            j.pagina_agendamento()->ipc_server_agendamento()->isListening());
    j.tab_organizacao()->definir_caminho_perfil_ativo(c.p->path);
    // The scheduled process knocks while the first month file is being written.
    RespostaEntrega resposta;
    bool bateu = false;
    platform::InjecaoFalhas inj;
    // The fault hook serves only as a way into the middle of a write: it returns false on every
    // path, so no write is made to fail.
    inj.falhar_escrita = [&](const QString &, qint64, qint64) {
        if (bateu)
            return false;
        // Set before events are processed, so that a write starting from inside this wait does not
        // knock a second time.
        bateu = true;
        // The client waits for its answer, and the answer comes from the window's thread, which is
        // busy right here. On this same thread the two would wait for each other, so the client
        // gets a thread of its own.
        std::unique_ptr<QThread> t(QThread::create([&] { resposta = entregar_backup_agendado_a_janela(); }));
        t->start();
        QElapsedTimer relogio;
        relogio.start();
        // Processing events lets the server accept and answer while the write is held up. The
        // limit of 15 seconds ends the pumping if no answer comes.
        while (!t->isFinished() && relogio.elapsed() < 15000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // The thread writes to resposta and must have ended before that is read and before the
        // QThread object is destroyed.
        t->wait();
        return false;
    };
    // Goes through the scenario and not straight to the platform, so the lock check stays
    // installed beside the write hook.
    c.instalar_injecao(inj);
    dialogos::RoteiroDialogos r;
    j.tab_organizacao()->executar_processo_transferencia_manual(
        c.inbox_work, {PassadaSimples{QStringLiteral("Work"), RECEBIDAS, {}, {}, 2}}, QStringLiteral("copiar"), false);
    QVERIFY(bateu);
    QCOMPARE(resposta.resultado, ResultadoEntrega::Recusado);
    // The same reason text as in the direct call of the test before, so nothing is lost on its way
    // through the socket.
    QCOMPARE(resposta.motivo,
             QStringLiteral("the mail organiser is moving or copying mail in the window; this trigger was ignored."));
    // The refusal must not disturb the transfer, which still ends with its normal box.
    QCOMPARE(r.pedidos.last().titulo, QStringLiteral("Process Complete"));
}

QTEST_MAIN(TstTransferencias)
#include "tst_transferencias.moc"
