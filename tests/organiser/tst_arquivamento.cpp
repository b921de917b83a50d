// The filing engines: dates and the 48-hour keep by copy and move, byte
// identity, classification of a loose folder, multi-destination settling,
// failures that must never lose a message, and reruns that double nothing.
#include "fixture_transfer.h"
#include "mailstore/mbox_rewrite.h"
#include "organiser/classificacao.h"
#include "organiser/pastas_destino.h"
#include "platform/process_table.h"
#include "profiles/folder_tree.h"

#include <unistd.h>

#include <QProcess>
#include <QtTest>

using namespace testsupport;

namespace {

// These spellings serve twice: as path parts handed to `mes()` and as fields of the `ChaveDestino`
// keys compared with the tally. A change in how the engines name a category or month therefore
// shows up as a missing file and as a tally mismatch.
const QString RECEBIDAS = QStringLiteral("Received messages");
const QString ENVIADAS = QStringLiteral("Sent messages");
const QString FEV = QStringLiteral("02 - February");

// Builds an account that differs from the others by name and addresses alone. The type is fixed
// because no test here varies it. The order in which a test lists its accounts matters when two of
// them share an address.
ContaReal conta(const QString &nome, const QStringList &emails) {
    ContaReal c;
    c.nome_conta = nome;
    c.tipo = QStringLiteral("pop3");
    c.emails = emails;
    return c;
}

// A null `date` takes the Date header out, while a non-null one is written as given, even when it
// is not a date. That is how the undated rows tell a missing header from an unreadable one. The
// number `n` seeds the builder so that messages in one mailbox can be told apart.
QByteArray msg(int n, const QByteArray &date, const QByteArray &from = "Someone <x@outside.example>",
               const QByteArray &to = "me@home.example") {
    MessageBuilder b(n);
    b.from(from).to(to);
    if (date.isNull())
        b.sem_header("Date");
    else
        b.date(date);
    return b.build();
}

} // namespace

// Drives the filing engines through real files in temporary folders and checks the counters, the
// tally, the touched paths and the bytes left on both sides. Qt Test runs a slot once per row of
// its `_data` twin, or once if it has none. The slots share no members; what they do share is the
// process-wide failure hooks, which a `FixtureTransfer` sets when built and clears when destroyed,
// so a test that wants its own failures installs them after building its fixture.
class TstArquivamento : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void datas_e_48h_data();
    void datas_e_48h();
    void identidade_dos_bytes_copia_e_movimento();
    void origem_vazia_ausente_ou_ilegivel();
    void faixa_em_branco_e_progresso();
    void filtro_de_enderecos_data();
    void filtro_de_enderecos();
    void pasta_solta_classificacao_data();
    void pasta_solta_classificacao();
    void pasta_solta_varios_destinos_um_falha();
    void origem_e_o_proprio_arquivo_do_mes();
    void link_para_a_origem_como_arquivo_do_mes();
    void primeira_de_duas_gravacoes_falha();
    void substituicao_recusada_e_nova_execucao();
    void origem_cresce_antes_da_regravacao();
    void destino_em_uso();
    void ja_presentes_nao_contam_como_falha_data();
    void ja_presentes_nao_contam_como_falha();
    void destino_usado_por_outro_processo_data();
    void destino_usado_por_outro_processo();
    void pasta_impossivel_no_meio();
    void mover_depois_de_manter_48h_nao_duplica();
    void segunda_copia_nao_acrescenta();
    void impressao_ignora_marcas();
    void impressao_em_pedacos_data();
    void impressao_em_pedacos();
};

// The three counter columns describe the row's message alone. The test adds the second, ordinary
// message's share itself, so a row reading 0 moved and 1 undated still expects one move in total
// under `MODO_MOVER`.
void TstArquivamento::datas_e_48h_data() {
    QTest::addColumn<QByteArray>("date");
    QTest::addColumn<QString>("modo");
    QTest::addColumn<bool>("manter");
    QTest::addColumn<QString>("mes"); // empty: not filed
    QTest::addColumn<bool>("fica_na_origem");
    QTest::addColumn<int>("movidas");
    QTest::addColumn<int>("copiadas");
    QTest::addColumn<int>("sem_data");

    // `recente` says whether the message falls inside the 48-hour keep. It decides the outcome in
    // the "move keep48" rows alone; a plain copy or move gives the same result either way.
    struct Caso {
        const char *nome;
        QByteArray date;
        bool recente;
    };
    // The fixed clock reads 12:00 on 10 February as local time at +01:00, so the keep starts at
    // 12:00 on 8 February, limit included: one second earlier is old, and a future date is not
    // recent. 31 Jan 23:30 -0500 is 05:30 on 1 February at +01:00, hence February. With -0000, 28
    // Feb 23:30 would slip to 1 March if converted, and 11:30 on 8 February would become 12:30 and
    // wrongly count as recent.
    const QList<Caso> datas = {
        {"47h", "Sun, 08 Feb 2026 13:00:00 +0100", true},
        {"exactly 48h", "Sun, 08 Feb 2026 12:00:00 +0100", true},
        {"48h+1s", "Sun, 08 Feb 2026 11:59:59 +0100", false},
        {"future", "Tue, 10 Feb 2026 13:00:00 +0100", false},
        {"31 Jan 23:30 -0500 read at +0100", "Sat, 31 Jan 2026 23:30:00 -0500", false},
        // "-0000" states no zone: the clock is local time as written, never converted from UTC.
        {"28 Feb 23:30 -0000 read at +0100", "Sat, 28 Feb 2026 23:30:00 -0000", false},
        {"48h30m as written, -0000", "Sun, 08 Feb 2026 11:30:00 -0000", false},
    };
    // One date gives three rows, since the month it is filed under must not depend on the mode. In
    // the keep row a recent message counts as moved although it also stays in the source: the
    // counter tells that it was filed, not that it left.
    for (const Caso &c : datas) {
        QTest::addRow("%s copy", c.nome) << c.date << MODO_COPIAR << false << FEV << true << 0 << 1 << 0;
        QTest::addRow("%s move", c.nome) << c.date << MODO_MOVER << false << FEV << false << 1 << 0 << 0;
        QTest::addRow("%s move keep48", c.nome) << c.date << MODO_MOVER << true << FEV << c.recente << 1 << 0 << 0;
    }
    // Dates that give no usable month: the message stays in the source in every mode, counts as
    // undated and gets no folder. The last one parses but leaves the range once converted: 23:30
    // -0500 on 31 December 9999 is 05:30 on 1 January 10000 at +01:00.
    for (const auto &[nome, date] :
         {std::pair{"none", QByteArray()}, std::pair{"garbled", QByteArray("soon-ish")},
          std::pair{"year not held", QByteArray("1 Jan 300000000 10:00:00")},
          std::pair{"year not held, with a zone", QByteArray("1 Jan 300000000 10:00:00 +0000")},
          std::pair{"converted past year 9999", QByteArray("Fri, 31 Dec 9999 23:30:00 -0500")}}) {
        QTest::addRow("%s copy", nome) << date << MODO_COPIAR << false << QString() << true << 0 << 0 << 1;
        QTest::addRow("%s move", nome) << date << MODO_MOVER << false << QString() << true << 0 << 0 << 1;
        QTest::addRow("%s move keep48", nome) << date << MODO_MOVER << true << QString() << true << 0 << 0 << 1;
    }
}

// The row's message travels with a second one that is filed in January whatever the row says. An
// undated or recent message is thus checked beside a neighbour that does leave, which forces a
// real rewrite of the source in the move rows.
void TstArquivamento::datas_e_48h() {
    QFETCH(QByteArray, date);
    QFETCH(QString, modo);
    QFETCH(bool, manter);
    QFETCH(QString, mes);
    QFETCH(bool, fica_na_origem);
    QFETCH(int, movidas);
    QFETCH(int, copiadas);
    QFETCH(int, sem_data);

    FixtureTransfer fx(modo, manter);
    const QByteArray a = msg(1, date);
    const QByteArray outra = msg(2, "Mon, 05 Jan 2026 10:00:00 +0100"); // always filed and moved
    const QString origem = fx.origem(join_mbox({a, outra}));
    // Taken before the run, so that a copy can be shown to leave the source's file state as it
    // was, not just its content. A rewrite with identical bytes would pass the content check and
    // fail this one.
    const platform::EstadoArquivo antes = platform::estado_arquivo(origem);
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("Home"), fx.ctx, fx.estat).ok);

    const bool copia = modo == MODO_COPIAR;
    QCOMPARE(fx.estat.total, 2);
    // The added 1 is the January message, which lands in one counter or the other according to the
    // mode. For "47h move keep48" this gives 1 + 1 = 2 moved and 0 copied.
    QCOMPARE(fx.estat.movidas, movidas + (copia ? 0 : 1));
    QCOMPARE(fx.estat.copiadas, copiadas + (copia ? 1 : 0));
    QCOMPARE(fx.estat.sem_data, sem_data);
    QCOMPARE(fx.estat.falha_gravacao, 0);
    QCOMPARE(fx.estat.falha_atualizar_origem, 0);
    // Zero here means the source was analysed and nothing was already in place. That is different
    // from an absent value, which is what an empty or missing source leaves behind.
    QCOMPARE(fx.estat.ja_no_lugar_certo, std::optional<qint64>(0));

    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("Home"), 2026, QStringLiteral("01 - January"));
    const QString fev = fx.mes(RECEBIDAS, QStringLiteral("Home"), 2026, FEV);
    // The whole tally is compared, not just the expected keys, so a message filed under an extra
    // month or account fails the test as surely as a missing one.
    ContagemDestino esperado{
        {ChaveDestino{RECEBIDAS, QStringLiteral("Home"), 2026, QStringLiteral("01 - January")}, 1}};
    if (!mes.isEmpty())
        esperado[ChaveDestino{RECEBIDAS, QStringLiteral("Home"), 2026, mes}] = 1;
    QCOMPARE(fx.contagem, esperado);
    QCOMPARE(mensagens_de(jan), QList<QByteArray>{como_arquivada(outra)});
    if (mes.isEmpty())
        QVERIFY(!QFileInfo::exists(fev)); // no folder for an undated message
    else
        QCOMPARE(mensagens_de(fev), QList<QByteArray>{como_arquivada(a)});

    // The touched set holds the files whose content changed: the month files that received
    // something and, in a move, the rewritten source. A copy must leave the source out of it.
    std::set<QString> tocados{jan};
    if (!mes.isEmpty())
        tocados.insert(fev);
    if (copia) {
        QCOMPARE(read_file(origem), join_mbox({a, outra}));
        QCOMPARE(platform::estado_arquivo(origem), antes); // modification time too
    } else {
        tocados.insert(origem);
        // A kept message must come back as its original bytes, without the unread mark or added
        // line break that `como_arquivada` gives the filed copy.
        QCOMPARE(read_file(origem), fica_na_origem ? a : QByteArray());
    }
    QCOMPARE(fx.tocados, tocados);
}

// Four shapes that a careless copy would alter: a read message with CRLF line ends, a body holding
// "From " lines, an undated message and one without a final line break. Three are filed and the
// undated one stays, so both the append and the rewrite are checked byte for byte.
void TstArquivamento::identidade_dos_bytes_copia_e_movimento() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray lida = MessageBuilder(1).date("Mon, 05 Jan 2026 10:00:00 +0100").status("0001").crlf().build();
    // The body starts with a line that looks like an mbox separator, followed by an already quoted
    // one. Finding exactly three filed messages shows it was not split there, and the byte
    // comparison shows that no quoting was added or removed.
    const QByteArray sem_status =
        MessageBuilder(2).date("Tue, 06 Jan 2026 10:00:00 +0100").body("From the body\n>From quoted").build();
    const QByteArray sem_data = MessageBuilder(3).sem_header("Date").build();
    const QByteArray sem_quebra = MessageBuilder(4).date("Wed, 07 Jan 2026 10:00:00 +0100").sem_quebra_final().build();
    const QString origem = fx.origem(join_mbox({lida, sem_status, sem_data, sem_quebra}));
    QVERIFY(processar_arquivo_mbox(origem, ENVIADAS, QStringLiteral("Work"), fx.ctx, fx.estat).ok);
    const QString jan = fx.mes(ENVIADAS, QStringLiteral("Work"), 2026, QStringLiteral("01 - January"));
    const QList<QByteArray> arquivadas = mensagens_de(jan);
    QCOMPARE(arquivadas.size(), 3);
    QCOMPARE(arquivadas[0], como_arquivada(lida));
    // The comparison above relies on the same marking helper for its expected value, so this
    // checks the mark independently: the message was built with status 0001 and must be filed with
    // 0000.
    QVERIFY(arquivadas[0].contains("X-Mozilla-Status: 0000\n"));
    QCOMPARE(arquivadas[1], como_arquivada(sem_status));
    // The source ends without a line break here, so the filed copy must gain one. Without it, the
    // separator of the next message appended would continue this message's last line.
    QCOMPARE(arquivadas[2], como_arquivada(sem_quebra));
    QCOMPARE(read_file(origem), sem_data); // exactly the kept message
}

// Two outcomes must stay apart. A source with nothing in it succeeds and leaves no trace, while
// one that cannot be read also returns ok but must be recorded with a reason, so that it is not
// taken for an empty folder.
void TstArquivamento::origem_vazia_ausente_ou_ilegivel() {
    FixtureTransfer fx(MODO_MOVER);
    const EstatisticasTransferencia inicial = fx.estat;
    QVERIFY(processar_arquivo_mbox(QString(), RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QVERIFY(processar_arquivo_mbox(fx.dir.filePath(QStringLiteral("none")), RECEBIDAS, QStringLiteral("A"), fx.ctx,
                                   fx.estat)
                .ok);
    QVERIFY(processar_arquivo_mbox(fx.origem(QByteArray()), RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat, inicial); // ja_no_lugar_certo stays absent
    QVERIFY(fx.ilegiveis.isEmpty());

    const QString ilegivel = fx.origem(build_mbox(2), QStringLiteral("Locked"));
    platform::InjecaoFalhas inj;
    // Makes reads of this one path fail with -1 and gives other paths a limit of 1 << 30 bytes,
    // far above the size of these files. The file itself exists and holds two messages, so an
    // empty result could come from the failed read alone.
    inj.limitar_leitura = [ilegivel](const QString &c, qint64, qint64) -> qint64 {
        return c == ilegivel ? -1 : 1 << 30;
    };
    fx.instalar_injecao(inj);
    // The return value says ok and the counters do not move, so a caller learns of the unread
    // source from `origens_ilegiveis` alone. The list has exactly one entry because the earlier
    // empty and missing sources added none.
    QVERIFY(processar_pasta_solta_automatico(ilegivel, {}, fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat, inicial);
    QCOMPARE(fx.ilegiveis.size(), 1);
    QCOMPARE(fx.ilegiveis[0].caminho, ilegivel);
    QVERIFY(!fx.ilegiveis[0].motivo.isEmpty());
    // Unreadable is never empty for the detection either: total 0 with its reason.
    const LeituraDeteccao det =
        detectar_categoria_e_conta(ilegivel, {conta(QStringLiteral("A"), {QStringLiteral("a@a.example")})});
    QCOMPARE(det.resultado.total, 0);
    QVERIFY(det.erro_leitura.has_value());
    // The diagnosis still lists the registered addresses although no message was read: that part
    // comes from the account list, not from the mailbox.
    QCOMPARE(det.diagnostico.emails_cadastrados.valor(QStringLiteral("A")), QStringList{QStringLiteral("a@a.example")});
}

// Checks that a blank stretch before the first message takes part in the progress numbering but
// not in the message count, and that the event callback runs at fixed points during the work.
void TstArquivamento::faixa_em_branco_e_progresso() {
    FixtureTransfer fx(MODO_MOVER);
    QList<QByteArray> msgs;
    for (int i = 0; i < 120; ++i)
        msgs.append(msg(i, "Mon, 05 Jan 2026 10:00:00 +0100"));
    // The two leading line breaks form a range of their own ahead of the 120 messages. The
    // messages share one month, which keeps the run to a single destination and makes the number
    // of callbacks predictable.
    const QString origem = fx.origem("\n\n" + join_mbox(msgs));
    int pumps = 0;
    fx.ctx.processar_eventos = [&] { ++pumps; };
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.total, 120);
    QCOMPARE(fx.estat.movidas, 120);
    QCOMPARE(read_file(origem), QByteArray()); // the blank lead is dropped with the rewrite
    // The engine also reports the write and the clean-up through the same callback, so the
    // analysis texts are picked out by their first word before the exact list is compared.
    QStringList analise;
    for (const QString &t : fx.textos)
        if (t.startsWith(QStringLiteral("Analyzing")))
            analise.append(t);
    // 121 ranges: the blank one takes number 1.
    QCOMPARE(analise, (QStringList{QStringLiteral("Analyzing messages of \"Inbox\"... 50 of 121"),
                                   QStringLiteral("Analyzing messages of \"Inbox\"... 100 of 121")}));
    QVERIFY(fx.textos.contains(QStringLiteral("Writing folder 1 of 1: 01 - January (120 email(s))...")));
    QVERIFY(fx.textos.contains(QStringLiteral("Cleaning up the source folder...")));
    QCOMPARE(pumps, 2 + 1 + 1); // every 50th, before the destination, before the rewrite
}

// One mailbox is read with two different filter fields. The row names the messages whose chosen
// field holds the address; the rest must be left as if the pass had not seen them.
void TstArquivamento::filtro_de_enderecos_data() {
    QTest::addColumn<QString>("campo");
    QTest::addColumn<QList<int>>("filtradas"); // message numbers the pass takes
    QTest::newRow("from") << QStringLiteral("from") << QList<int>{0};
    QTest::newRow("destinatario") << CAMPO_FILTRO_DESTINATARIO << QList<int>{1};
}

void TstArquivamento::filtro_de_enderecos() {
    QFETCH(QString, campo);
    QFETCH(QList<int>, filtradas);
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray d = "Mon, 05 Jan 2026 10:00:00 +0100";
    // The filter address is in lower case while message 0 writes it in mixed case, so matching
    // must ignore case. Message 1 has it second in a list of two recipients. Message 2 has no From
    // header and another recipient, so it matches neither filter and must not stop the pass.
    const QList<QByteArray> m = {msg(0, d, "Me <ME@Work.example>", "x@y.example"),
                                 msg(1, d, "x@y.example", "a@b.example, me@work.example"),
                                 MessageBuilder(2).date(d).sem_header("From").to("q@q.example").build()};
    const QString origem = fx.origem(join_mbox(m), QStringLiteral("Sent"));
    QVERIFY(processar_arquivo_mbox(origem, ENVIADAS, QStringLiteral("Work"), fx.ctx, fx.estat,
                                   QSet<QString>{QStringLiteral("me@work.example")}, campo)
                .ok);
    // Messages the filter leaves out are not part of the total, which is 1 in both rows although
    // the mailbox holds three.
    QCOMPARE(fx.estat.total, filtradas.size());
    QList<QByteArray> restantes;
    for (int i = 0; i < m.size(); ++i)
        if (!filtradas.contains(i))
            restantes.append(m[i]);
    // The remaining messages are compared in their original order and with their original bytes,
    // since a move rewrites the source around the one it takes.
    QCOMPARE(mensagens_de(origem), restantes);
}

void TstArquivamento::pasta_solta_classificacao_data() {
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("cc");
    QTest::addColumn<QStringList>("destinos"); // "category/account"; "Local Folders/Unidentified" for none
    const QString alpha_env = ENVIADAS + QStringLiteral("/Alpha");
    // An own address as sender settles the matter: the message is filed as sent by Alpha and
    // nowhere else, although its recipients belong to Beta and Gamma. Without that precedence it
    // would also be filed as received twice.
    QTest::newRow("own sender to own accounts")
        << QByteArray("a@alpha.example") << QByteArray("B@BETA.example, g@gamma.example") << QByteArray()
        << QStringList{alpha_env};
    // With a foreign sender, To and Cc count alike, and one message goes to each account it
    // reached. The expected names are listed in alphabetical order because the detection result is
    // compared without sorting.
    QTest::newRow("stranger to Beta cc Alpha")
        << QByteArray("x@out.example") << QByteArray("b@beta.example") << QByteArray("a@alpha.example")
        << QStringList{RECEBIDAS + QStringLiteral("/Alpha"), RECEBIDAS + QStringLiteral("/Beta")};
    // Destinations are collected per account, not per address. Two addresses of Alpha must give
    // one copy; otherwise the same message would stand twice in one month file.
    QTest::newRow("two addresses of one account")
        << QByteArray("x@out.example") << QByteArray("a@alpha.example, a2@alpha.example") << QByteArray()
        << QStringList{RECEBIDAS + QStringLiteral("/Alpha")};
    // Only the address part of a mailbox counts: never a display name or a comment.
    const QStringList nenhum{QStringLiteral("Local Folders/Unidentified")};
    QTest::newRow("display name holds an address")
        << QByteArray("\"a@alpha.example\" <x@out.example>") << QByteArray() << QByteArray() << nenhum;
    QTest::newRow("comment holds an address")
        << QByteArray("(a@alpha.example) x@out.example") << QByteArray() << QByteArray() << nenhum;
    QTest::newRow("encoded display name holds an address")
        << QByteArray("=?utf-8?q?a@alpha.example?= <x@out.example>") << QByteArray() << QByteArray() << nenhum;
    QTest::newRow("unquoted display name holds an address")
        << QByteArray("a@alpha.example <x@out.example>") << QByteArray() << QByteArray() << nenhum;
    QTest::newRow("recipient's display name holds an address")
        << QByteArray("x@out.example")
        << QByteArray("\"b@beta.example\" <y@out.example>, (a@alpha.example) z@out.example") << QByteArray() << nenhum;
    // The sender's display name shows Alpha's address, but the real sender is foreign. The message
    // must be filed as received by Beta, not as sent by Alpha.
    QTest::newRow("false sender, real recipient")
        << QByteArray("\"a@alpha.example\" <x@out.example>") << QByteArray("b@beta.example") << QByteArray()
        << QStringList{RECEBIDAS + QStringLiteral("/Beta")};
    // The quoted name contains a comma, which must not split the mailbox in two, and the address
    // differs in case from the registered one.
    QTest::newRow("own sender with a display name")
        << QByteArray("\"Ann, at work\" <A@Alpha.example>") << QByteArray("x@out.example") << QByteArray()
        << QStringList{alpha_env};
    // The comment is not closed, so the header has no valid sender. The own address that can be
    // seen in it must not be salvaged, or the message would be filed as sent by Alpha.
    QTest::newRow("sender that does not parse")
        << QByteArray("a@alpha.example (unclosed") << QByteArray("y@out.example") << QByteArray() << nenhum;
    // Beta follows a semicolon used as a separator, and Alpha's address is a member of a named
    // group. Either account would be missing if the list were split at commas alone or the group
    // were skipped.
    QTest::newRow("recipients split by semicolons, a group in Cc")
        << QByteArray("x@out.example") << QByteArray("y@out.example; b@beta.example")
        << QByteArray("Team: z@out.example, a2@alpha.example;")
        << QStringList{RECEBIDAS + QStringLiteral("/Alpha"), RECEBIDAS + QStringLiteral("/Beta")};
    // Beta and Gamma both register this address. Gamma comes later in the account list and takes
    // it, so the message has one destination, not two.
    QTest::newRow("shared address: later account") << QByteArray("x@out.example") << QByteArray("shared@x.example")
                                                   << QByteArray() << QStringList{RECEBIDAS + QStringLiteral("/Gamma")};
    QTest::newRow("no match") << QByteArray("x@out.example") << QByteArray("y@out.example") << QByteArray()
                              << QStringList{QStringLiteral("Local Folders/Unidentified")};
    // Beta's address is registered with a leading space and is compared as it stands, not trimmed,
    // so the same address without the space in a message does not match it.
    QTest::newRow("spaced account address never matches")
        << QByteArray("x@out.example") << QByteArray("s@beta.example") << QByteArray()
        << QStringList{QStringLiteral("Local Folders/Unidentified")};
}

// Runs one message through the detection and through filing in both modes, then compares all three
// with the same expected list. If a rule changed in one engine alone, what is announced to the
// user would differ from where the mail really goes.
void TstArquivamento::pasta_solta_classificacao() {
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, cc);
    QFETCH(QStringList, destinos);
    // The order is deliberate: Beta stands before Alpha, so an alphabetical result cannot come
    // from the input order, and Gamma stands after Beta, which decides who owns the shared
    // address.
    const QList<ContaReal> contas = {
        conta(QStringLiteral("Beta"), {QStringLiteral("b@beta.example"), QStringLiteral("shared@x.example"),
                                       QStringLiteral(" s@beta.example")}),
        conta(QStringLiteral("Alpha"),
              {QStringLiteral("a@alpha.example"), QStringLiteral("A2@alpha.example"), QString()}),
        conta(QStringLiteral("Gamma"), {QStringLiteral("g@gamma.example"), QStringLiteral("shared@x.example")}),
    };
    MessageBuilder b(1);
    b.date("Mon, 05 Jan 2026 10:00:00 +0100").from(from);
    if (to.isEmpty())
        b.sem_header("To");
    else
        b.to(to);
    if (!cc.isEmpty())
        b.cc(cc);
    const QByteArray m = b.build();

    // Detection and filing give the same destinations.
    const LeituraDeteccao det = detectar_categoria_e_conta(FixtureTransfer().origem(m), contas);
    for (const QString &modo : {MODO_COPIAR, MODO_MOVER}) {
        FixtureTransfer fx(modo);
        const QString origem = fx.origem(m, QStringLiteral("Loose"));
        QVERIFY(processar_pasta_solta_automatico(origem, contas, fx.ctx, fx.estat).ok);
        QStringList obtidos;
        for (const auto &[chave, n] : fx.contagem) {
            QCOMPARE(n, 1);
            obtidos.append(chave.categoria + QLatin1Char('/') + chave.conta);
        }
        QStringList esperados = destinos;
        std::sort(esperados.begin(), esperados.end());
        QCOMPARE(obtidos, esperados);
        QCOMPARE(fx.estat.total, 1);
        if (modo == MODO_COPIAR) {
            // Copies are counted per destination and moves per message. The message to Beta with
            // Alpha in Cc gives 2 copied in one mode and 1 moved in the other.
            QCOMPARE(fx.estat.copiadas, destinos.size());
            QCOMPARE(read_file(origem), m);
        } else {
            QCOMPARE(fx.estat.movidas, 1);
            QCOMPARE(read_file(origem), QByteArray());
        }
        if (destinos.first().startsWith(QStringLiteral("Local Folders")))
            QCOMPARE(mensagens_de(caminho_nao_identificados(fx.lf)), QList<QByteArray>{como_arquivada(m)});
    }
    QCOMPARE(det.resultado.total, 1);
    QStringList detectados;
    for (const auto &[chave, n] : det.resultado.contagens)
        detectados.append(chave.first + QLatin1Char('/') + chave.second);
    if (destinos.first().startsWith(QStringLiteral("Local Folders"))) {
        QCOMPARE(det.resultado.nao_identificadas, 1);
        QVERIFY(detectados.isEmpty());
        QCOMPARE(det.diagnostico.amostras_nao_identificadas.size(), 1);
        // The rows that end up unidentified have no Cc header, and the sample shows a readable
        // text in its place instead of an empty field.
        QCOMPARE(det.diagnostico.amostras_nao_identificadas[0].cc, QStringLiteral("(no Cc)"));
    } else {
        // No sort is applied to the detected list, so this also requires the detection to return
        // its destinations in the order of their names, whatever the order of the accounts.
        QCOMPARE(detectados, destinos);
    }
}

// A move with several destinations may take a message out of the source only when every one of
// them holds it. Here Beta's file refuses writes while Alpha's and the unidentified folder accept
// them, so one run shows a half-filed message beside fully filed and undated ones.
void TstArquivamento::pasta_solta_varios_destinos_um_falha() {
    const QList<ContaReal> contas = {conta(QStringLiteral("Beta"), {QStringLiteral("b@beta.example")}),
                                     conta(QStringLiteral("Alpha"), {QStringLiteral("a@alpha.example")})};
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray dupla =
        msg(1, "Mon, 05 Jan 2026 10:00:00 +0100", "x@out.example", "b@beta.example, a@alpha.example");
    const QByteArray so_alpha = msg(2, "Mon, 05 Jan 2026 11:00:00 +0100", "x@out.example", "a@alpha.example");
    // Neither this message nor the next has a date, yet they end differently. The unidentified
    // folder has no year or month, so this one can be filed; the other belongs to Alpha, needs a
    // month and has to stay.
    const QByteArray nao_ident_sem_data = msg(3, QByteArray(), "x@out.example", "z@out.example");
    const QByteArray alpha_sem_data = msg(4, QByteArray(), "x@out.example", "a@alpha.example");
    const QString origem =
        fx.origem(join_mbox({dupla, so_alpha, nao_ident_sem_data, alpha_sem_data}), QStringLiteral("Loose"));
    const QString beta = fx.mes(RECEBIDAS, QStringLiteral("Beta"), 2026, QStringLiteral("01 - January"));
    const QString alpha = fx.mes(RECEBIDAS, QStringLiteral("Alpha"), 2026, QStringLiteral("01 - January"));
    platform::InjecaoFalhas inj;
    inj.falhar_escrita = [beta](const QString &c, qint64, qint64) { return c == beta; };
    fx.instalar_injecao(inj);
    QVERIFY(processar_pasta_solta_automatico(origem, contas, fx.ctx, fx.estat).ok);

    QCOMPARE(fx.estat.total, 4);
    // The four messages split into 1 failed, 1 undated and 2 moved. The one that reached Alpha but
    // not Beta counts as failed and not as moved as well, so the parts still add up to the total.
    QCOMPARE(fx.estat.falha_gravacao, 1);
    QCOMPARE(fx.estat.sem_data, 1); // the unidentified undated one is filed, not counted
    QCOMPARE(fx.estat.movidas, 2);  // so_alpha and the unidentified one
    QCOMPARE(QFileInfo(beta).size(), 0);
    // Alpha keeps its copy of the message that Beta refused: a failure at one destination does not
    // undo another. For a while the message stands both in Alpha's file and in the source, which
    // is the side on which nothing gets lost.
    QCOMPARE(mensagens_de(alpha), (QList<QByteArray>{como_arquivada(dupla), como_arquivada(so_alpha)}));
    QCOMPARE(mensagens_de(caminho_nao_identificados(fx.lf)), QList<QByteArray>{como_arquivada(nao_ident_sem_data)});
    // The message Beta could not take stays, though Alpha has it; nothing is lost.
    QCOMPARE(mensagens_de(origem), (QList<QByteArray>{dupla, alpha_sem_data}));
    // A failed append leaves the file out of the touched set, since its content did not change.
    // Alpha received messages and the source was rewritten, so both must be in it.
    QVERIFY(!fx.tocados.count(beta));
    QVERIFY(fx.tocados.count(alpha) && fx.tocados.count(origem));
    QCOMPARE(fx.contagem.at(ChaveDestino{QStringLiteral("Local Folders"), QStringLiteral("Unidentified"), std::nullopt,
                                         QString()}),
             1);
}

// The source is itself an organised month file, holding one message that belongs there and one
// that belongs to April. The first must stay without being appended to the file it is read from,
// and the second must leave.
void TstArquivamento::origem_e_o_proprio_arquivo_do_mes() {
    FixtureTransfer fx(MODO_MOVER);
    const QString marco = fx.mes(RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("03 - March"));
    QVERIFY(garantir_pasta_destino(fx.lf, RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("03 - March")).ok);
    const QByteArray m1 = msg(1, "Tue, 05 Mar 2024 10:00:00 +0100");
    const QByteArray m2 = msg(2, "Fri, 05 Apr 2024 10:00:00 +0100");
    write_file(marco, join_mbox({m1, m2}));
    QVERIFY(processar_arquivo_mbox(marco, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.ja_no_lugar_certo, std::optional<qint64>(1));
    QCOMPARE(fx.estat.movidas, 1);
    // Compared with the original bytes and not with `como_arquivada`: a message already in place
    // is not filed again, so it gains no unread mark.
    QCOMPARE(mensagens_de(marco), QList<QByteArray>{m1});
    QCOMPARE(mensagens_de(fx.mes(RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("04 - April"))),
             QList<QByteArray>{como_arquivada(m2)});
}

void TstArquivamento::link_para_a_origem_como_arquivo_do_mes() {
    // A link to the source standing as its own month file must not get the source appended to itself.
    for (const bool simbolico : {true, false}) {
        // Both kinds of link are tried because they are recognised differently: a symbolic link
        // can be resolved to the source's path, while a hard link is a second name for the same
        // file and no path comparison would reveal it.
        FixtureTransfer fx(MODO_MOVER);
        const QByteArray m1 = msg(1, "Tue, 05 Mar 2024 10:00:00 +0100");
        const QString origem = fx.origem(m1, QStringLiteral("Inbox"));
        // February is prepared instead of March on purpose. It creates the year's folders, while
        // preparing March would also create its file, and the link could then not be placed under
        // that name.
        QVERIFY(
            garantir_pasta_destino(fx.lf, RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("02 - February")).ok);
        const QString marco = fx.mes(RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("03 - March"));
        if (simbolico)
            QVERIFY(QFile::link(origem, marco));
        else
            QVERIFY(::link(QFile::encodeName(origem).constData(), QFile::encodeName(marco).constData()) == 0);
        QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
        // The message counts as already in its place and the source keeps its bytes. Had the two
        // names been taken for two files, the move would have appended to the source and then
        // removed the message from it.
        QCOMPARE(fx.estat.ja_no_lugar_certo, std::optional<qint64>(1));
        QCOMPARE(fx.estat.movidas, 0);
        QCOMPARE(read_file(origem), m1);
    }
}

// Two months are written in one move and the first fails at the sync, after its bytes may already
// be in the file. The failure must be contained: January is cut back and its message stays, while
// December is filed and leaves the source.
void TstArquivamento::primeira_de_duas_gravacoes_falha() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray jan = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QByteArray dez = msg(2, "Fri, 05 Dec 2025 10:00:00 +0100");
    const QString origem = fx.origem(join_mbox({jan, dez}));
    const QString p_jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"));
    const QString p_dez = fx.mes(RECEBIDAS, QStringLiteral("A"), 2025, QStringLiteral("12 - December"));
    write_file(p_jan, msg(9, "Thu, 01 Jan 2026 10:00:00 +0100")); // its old content must survive the cut-back
    const QByteArray jan_antes = read_file(p_jan);
    platform::InjecaoFalhas inj;
    // Failing the sync instead of the write is what tests the cut-back, since a refused write
    // would leave nothing to remove.
    inj.falhar_sync = [p_jan](const QString &c) { return c == p_jan; };
    fx.instalar_injecao(inj);
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.falha_gravacao, 1);
    QCOMPARE(fx.estat.movidas, 1);
    QCOMPARE(read_file(p_jan), jan_antes);
    QCOMPARE(mensagens_de(p_dez), QList<QByteArray>{como_arquivada(dez)});
    QCOMPARE(mensagens_de(origem), QList<QByteArray>{jan});
    // January's file is missing from the set although it was written to for a moment, because it
    // ended with its old bytes.
    QCOMPARE(fx.tocados, (std::set<QString>{p_dez, origem}));
}

// The appends succeed but the source cannot be replaced, which would leave the messages in two
// places. The move has to be undone at the destination, and a later run must then work as if the
// first had not happened.
void TstArquivamento::substituicao_recusada_e_nova_execucao() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QByteArray b = msg(2, "Tue, 06 Jan 2026 10:00:00 +0100");
    const QString origem = fx.origem(join_mbox({a, b}));
    platform::InjecaoFalhas inj;
    inj.falhar_substituicao = [](const QString &, const QString &) { return true; };
    fx.instalar_injecao(inj);
    fx.ctx.processar_eventos = [] {};
    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"));
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.movidas, 0);
    // The copies were taken back out: each message stands once, in the source.
    QCOMPARE(fx.estat.falha_atualizar_origem, 0);
    // An undone move has a counter of its own. It is counted neither as moved nor as a failure to
    // update the source, which stays at 0 because no duplicate was left behind.
    QCOMPARE(fx.estat.movimento_desfeito, 2);
    QVERIFY(mensagens_de(jan).isEmpty());
    QCOMPARE(read_file(origem), join_mbox({a, b}));
    QVERIFY(!fx.tocados.count(origem));
    // The rewrite prepares its new content in a side file next to the source. A refused
    // replacement must remove it, or it would stay in the mail folder.
    QVERIFY(!QFileInfo::exists(origem + mailstore::SUFIXO_TEMP_REGRAVACAO));

    // Run again as the report says: nothing doubles and the source empties.
    fx.instalar_injecao({});
    // Fresh counters keep the second run's numbers apart from the first. Nothing is found already
    // filed, because the copies were taken back out, so both messages count as ordinary moves.
    EstatisticasTransferencia segunda;
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, segunda).ok);
    QCOMPARE(segunda.ja_arquivadas, 0);
    QCOMPARE(segunda.ja_no_lugar_certo, std::optional<qint64>(0));
    QCOMPARE(segunda.movidas, 2);
    QCOMPARE(read_file(origem), QByteArray());
    QCOMPARE(mensagens_de(fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"))),
             (QList<QByteArray>{como_arquivada(a), como_arquivada(b)}));
}

// Mail that arrives between the reading of the source and its rewrite is not in the plan the
// rewrite follows. The engine must notice that the file changed, leave it alone and undo the
// copies already made.
void TstArquivamento::origem_cresce_antes_da_regravacao() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QString origem = fx.origem(a);
    const QByteArray chegou = msg(2, "Tue, 06 Jan 2026 10:00:00 +0100");
    // This text is reported just before the source is rewritten, so the callback serves as the
    // moment to append. It replaces the fixture's own callback, so `textos` stays empty here. The
    // file is closed when `f` goes out of scope, before the engine continues. A failing `QVERIFY`
    // in here leaves the lambda, not the test.
    fx.ctx.progresso = [&](const QString &t) {
        if (t == QStringLiteral("Cleaning up the source folder...")) { // new mail arrives meanwhile
            QFile f(origem);
            QVERIFY(f.open(QIODevice::Append));
            f.write("\n" + chegou);
        }
    };
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.falha_atualizar_origem, 0);
    QCOMPARE(fx.estat.movimento_desfeito, 1);
    QCOMPARE(fx.estat.movidas, 0);
    QCOMPARE(read_file(origem), a + "\n" + chegou); // the new message is not lost
    // and the one that stayed is not in the month file too
    QVERIFY(mensagens_de(fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"))).isEmpty());
}

// The month file already holds one of three messages and the append of the other two fails:
// only those two count as failed (the one already filed is not failed too, nor its pending
// count taken twice): a move still takes it out of the source as already filed.
void TstArquivamento::ja_presentes_nao_contam_como_falha_data() {
    QTest::addColumn<QString>("modo");
    QTest::newRow("move") << MODO_MOVER;
    QTest::newRow("copy") << MODO_COPIAR;
}

// The duplicate check and the append failure meet in one destination. The failed count must come
// from the messages that were really to be written, 3 - 1 = 2, in both modes.
void TstArquivamento::ja_presentes_nao_contam_como_falha() {
    QFETCH(QString, modo);
    FixtureTransfer fx(modo);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QByteArray b = msg(2, "Tue, 06 Jan 2026 10:00:00 +0100");
    const QByteArray c = msg(3, "Wed, 07 Jan 2026 10:00:00 +0100");
    const QString origem = fx.origem(join_mbox({a, b, c}));
    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"));
    // Seeded in its filed form, with the unread mark, so it differs from the source's copy in its
    // bytes. It must still be recognised as the same message.
    write_file(jan, como_arquivada(a));
    const QByteArray jan_antes = read_file(jan);
    ContagemDestino ja_por_destino;
    fx.ctx.contagem_ja_arquivadas = &ja_por_destino;
    QList<FalhaEscritaTransferencia> falhas;
    fx.ctx.falhas_escrita = &falhas;
    platform::InjecaoFalhas inj;
    inj.falhar_escrita = [jan](const QString &cam, qint64, qint64) { return cam == jan; };
    fx.instalar_injecao(inj);
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.falha_gravacao, 2);
    QCOMPARE(falhas.size(), 1);
    // There is one entry per failed destination, and it carries the number of messages. It must
    // agree with the counter above.
    QCOMPARE(falhas.first().mensagens, 2);
    QCOMPARE(read_file(jan), jan_antes);
    if (modo == MODO_MOVER) {
        QCOMPARE(fx.estat.ja_arquivadas, 1);
        QCOMPARE(ja_por_destino.size(), size_t(1));
        // In a move the message already filed leaves the source even though the append beside it
        // failed, because its copy is known to be in the month file. The two that were not written
        // stay.
        QCOMPARE(read_file(origem), join_mbox({b, c}));
    } else {
        QCOMPARE(fx.estat.ja_no_lugar(), 1);
        QCOMPARE(read_file(origem), join_mbox({a, b, c}));
    }
}

void TstArquivamento::destino_em_uso() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QString origem = fx.origem(a);
    // The probe installed by the fixture shares this set through a pointer, so a path added now is
    // seen without installing the hooks again.
    fx.em_uso->insert(fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January")));
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(fx.estat.falha_gravacao, 1);
    QCOMPARE(read_file(origem), a);
    // A destination in use is turned down before anything is written, so neither the month file
    // nor the source counts as touched.
    QVERIFY(fx.tocados.empty());
}

// The real probe, not the test hook: another process that may hold the month
// file stops its append, while the file itself opens fine.
void TstArquivamento::destino_usado_por_outro_processo_data() {
    QTest::addColumn<QString>("quem");
    QTest::newRow("Thunderbird runs") << QStringLiteral("thunderbird");
    QTest::newRow("another process holds the month file open") << QStringLiteral("processo");
}

void TstArquivamento::destino_usado_por_outro_processo() {
    QFETCH(QString, quem);
    FixtureTransfer fx(MODO_COPIAR);
    // Removes the hooks the fixture has just installed, including its in-use answer. With them in
    // place the real probe would not be consulted and the test would prove nothing.
    platform::set_injecao_falhas_para_testes(std::nullopt);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QString origem = fx.origem(a);
    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"));
    // The month file has to exist beforehand so that the child process can hold it open, and so
    // that the check below can show it is free before the other process appears.
    QVERIFY(garantir_pasta_destino(fx.lf, RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January")));
    QVERIFY(QFileInfo(jan).isFile());
    QVERIFY(!platform::arquivo_em_uso_teste_local(jan));

    // The process table is replaced for the whole program. A failing check returns from the test
    // at once, so the reset sits in a destructor, which runs on that path too and keeps the false
    // table from reaching later tests.
    struct Restaurar {
        ~Restaurar() { platform::set_process_table_para_testes(std::nullopt); }
    } restaurar;
    // Declared outside the branch so that the child is still running when the engine is called;
    // inside it, the object would be destroyed at the closing brace and the file released.
    QProcess dono;
    // No real mail program is started: a false process table lists one with this folder as its
    // profile. The preferences file makes the folder look like a profile, and the month file lies
    // below it.
    if (quem == QLatin1String("thunderbird")) {
        // A Thunderbird of this user started on the profile that holds the month file.
        QVERIFY(write_file(fx.dir.filePath(QStringLiteral("prefs.js")), "// prefs\n"));
        platform::TabelaProcessosFalsa t;
        t.processos.append({QStringLiteral("thunderbird"),
                            QStringList{QStringLiteral("thunderbird"), QStringLiteral("-profile"), fx.dir.path()}});
        platform::set_process_table_para_testes(t);
    } else {
#ifdef Q_OS_WIN
        QSKIP("Windows refuses the open itself");
#endif
        // The child gets the month file as its standard input and does nothing but sleep, so it
        // holds the file open without reading or locking it. Opening the file from here still
        // works, which leaves the probe as the one thing that can stop the append.
        dono.setStandardInputFile(jan);
        dono.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(dono.waitForStarted());
    }
    // The result is stored and the child ended before the first check, as a failing check would
    // leave the function right away. In the Thunderbird row no child was started, so the state
    // test skips this part.
    const bool ok = processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok;
    if (dono.state() != QProcess::NotRunning) {
        dono.kill();
        dono.waitForFinished();
    }
    QVERIFY(ok);
    QCOMPARE(fx.estat.falha_gravacao, 1);
    QCOMPARE(fx.estat.copiadas, 0);
    QCOMPARE(read_file(jan), QByteArray());
    QCOMPARE(read_file(origem), a);
}

// A folder that cannot be created is treated more severely than a failed write: the call returns
// an error and the source stays whole, including the January message, whose own folder was not
// blocked.
void TstArquivamento::pasta_impossivel_no_meio() {
    FixtureTransfer fx(MODO_MOVER);
    const QByteArray jan = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100");
    const QByteArray velha = msg(2, "Fri, 05 Dec 2025 10:00:00 +0100");
    const QString origem = fx.origem(join_mbox({jan, velha}));
    QVERIFY(QDir().mkpath(caminhos_estrutura_organizada(fx.lf, RECEBIDAS, QStringLiteral("A")).conta_sbd));
    // A plain file takes the place of the 2025 folder, so creating that folder must fail. Its
    // parent is made first, because the file needs somewhere to stand.
    write_file(caminhos_estrutura_organizada(fx.lf, RECEBIDAS, QStringLiteral("A"), 2025).ano_sbd, "in the way");
    const ResultadoSimples r = processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat);
    QVERIFY(!r.ok);
    QVERIFY(r.erro.contains(QStringLiteral("2025.sbd")));
    QCOMPARE(fx.estat.total, 0); // the call's counters are not merged
    QCOMPARE(read_file(origem), join_mbox({jan, velha}));
    QVERIFY(fx.contagem.empty());
}

// The keep leaves a filed message in the source, so a later move meets a message it has already
// filed. It must take it out of the source without appending it a second time.
void TstArquivamento::mover_depois_de_manter_48h_nao_duplica() {
    // At 10:00 on 9 February it is 26 hours old by the fixed clock and falls inside the keep; the
    // January one is well outside.
    const QByteArray recente = msg(1, "Mon, 09 Feb 2026 10:00:00 +0100");
    const QByteArray velha = msg(2, "Mon, 05 Jan 2026 10:00:00 +0100");
    FixtureTransfer fx(MODO_MOVER, true);
    const QString origem = fx.origem(join_mbox({recente, velha}));
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, fx.estat).ok);
    QCOMPARE(read_file(origem), recente);
    fx.ctx.manter_48h = false;
    EstatisticasTransferencia segunda;
    // The tally belongs to the fixture and would carry over from the first run. Clearing it lets
    // the check below show that the second run added nothing.
    fx.contagem.clear();
    QVERIFY(processar_arquivo_mbox(origem, RECEBIDAS, QStringLiteral("A"), fx.ctx, segunda).ok);
    QCOMPARE(segunda.total, 1);
    // Removing a message that was already filed has its own counter. It is neither a move, since
    // nothing was written, nor a message in its right place, since it did leave the source.
    QCOMPARE(segunda.ja_arquivadas, 1);
    QCOMPARE(segunda.ja_no_lugar_certo, std::optional<qint64>(0));
    QCOMPARE(segunda.movidas, 0);
    QVERIFY(fx.contagem.empty()); // nothing written, nothing tallied
    QCOMPARE(read_file(origem), QByteArray());
    QCOMPARE(mensagens_de(fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, FEV)),
             QList<QByteArray>{como_arquivada(recente)});
}

// Copying the same folder twice must recognise messages in both kinds of destination: a month
// file, and the unidentified folder, where the undated message goes. Both files are compared byte
// for byte with their state after the first run.
void TstArquivamento::segunda_copia_nao_acrescenta() {
    const QList<ContaReal> contas = {conta(QStringLiteral("A"), {QStringLiteral("me@a.example")})};
    FixtureTransfer fx(MODO_COPIAR);
    const QByteArray a = msg(1, "Mon, 05 Jan 2026 10:00:00 +0100", "x@out.example", "me@a.example");
    const QByteArray b = msg(2, QByteArray(), "x@out.example", "nobody@out.example");
    const QString origem = fx.origem(join_mbox({a, b}), QStringLiteral("Loose"));
    QVERIFY(processar_pasta_solta_automatico(origem, contas, fx.ctx, fx.estat).ok);
    const QString jan = fx.mes(RECEBIDAS, QStringLiteral("A"), 2026, QStringLiteral("01 - January"));
    const QByteArray jan_depois = read_file(jan);
    const QByteArray ni_depois = read_file(caminho_nao_identificados(fx.lf));
    EstatisticasTransferencia segunda;
    // Emptied between the runs, since the set gathers paths and the first run has already put both
    // destinations in it.
    fx.tocados.clear();
    QVERIFY(processar_pasta_solta_automatico(origem, contas, fx.ctx, segunda).ok);
    QCOMPARE(segunda.copiadas, 0);
    QCOMPARE(segunda.ja_no_lugar_certo, std::optional<qint64>(2));
    QCOMPARE(read_file(jan), jan_depois);
    QCOMPARE(read_file(caminho_nao_identificados(fx.lf)), ni_depois);
    QVERIFY(fx.tocados.empty());
}

// The fingerprint is what lets a rerun recognise a filed message, so it must not change with what
// filing or a mail program alters: status and key lines, a byte-order mark, line breaks at the end
// and the envelope line. A different body must still change it.
void TstArquivamento::impressao_ignora_marcas() {
    const QByteArray m = MessageBuilder(1).status("0001").header("X-Mozilla-Keys", "$label1         ").crlf().build();
    QCOMPARE(impressao_mensagem(m), impressao_mensagem(como_arquivada(m) + "\n\n"));
    QCOMPARE(impressao_mensagem("\xEF\xBB\xBF" + m), impressao_mensagem(m));
    QVERIFY(impressao_mensagem(m) != impressao_mensagem(MessageBuilder(1).status("0001").body("other").crlf().build()));
    const QByteArray sem_envelope = MessageBuilder(1).sem_envelope().build();
    // A message without an envelope line has to match the same message filed behind one, or a
    // source lacking it would be filed again at each run.
    QCOMPARE(impressao_mensagem(sem_envelope), impressao_mensagem(como_arquivada("From - x\n" + sem_envelope)));
}

// The rows aim at places where a cut between pieces could change the reading: inside a header
// name, between a line and its folded continuation, within a byte-order mark, or in a run of line
// breaks. The last rows are shorter than the structures looked for.
void TstArquivamento::impressao_em_pedacos_data() {
    QTest::addColumn<QByteArray>("m");
    const QByteArray base = MessageBuilder(1).status("0001").build();
    QTest::newRow("plain") << base;
    // The ignored headers continue on a second line here. Whatever the whole-message version does
    // with such a continuation, the version in pieces must do too, even when the piece ends right
    // before it.
    QTest::newRow("CRLF, keys and status lines folded") << MessageBuilder(2)
                                                               .status("0001")
                                                               .header("X-Mozilla-Keys", "$label1\r\n  more")
                                                               .header("X-Mozilla-Status2", "00000000\r\n x")
                                                               .crlf()
                                                               .build();
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + base;
    QTest::newRow("no envelope") << MessageBuilder(3).sem_envelope().build();
    // The lines are longer than most of the piece sizes, 5000 bytes against 4096 for example, so a
    // header has to be followed across pieces. The status header's name is in lower case to check
    // that both versions match names alike.
    QTest::newRow("long header lines") << MessageBuilder(4)
                                              .header("X-Long", QByteArray(5000, 'x'))
                                              .header("x-mozilla-status", QByteArray(300, 's'))
                                              .build();
    // Cutting the last two line feeds leaves the one that ends the status line, so the message
    // stops inside its header with no empty line after it.
    QTest::newRow("no empty line")
        << QByteArray("From - x\nSubject: only a header\nX-Mozilla-Status: 0001\n\n\n").chopped(2);
    QTest::newRow("last header line without line feed") << QByteArray("From - x\nSubject: s\nX-Mozilla-Keys: k");
    QTest::newRow("line breaks inside and at the end")
        << MessageBuilder(5).body("a\n\n\r\n\nb").build() + "\r\n\n\r\r\n";
    // Line breaks at the end do not count, but in the middle they do, and which it is becomes
    // known only when more text arrives or the message ends. A run of 200000 spans several pieces
    // even at the largest fixed size, 65537.
    QTest::newRow("a long run of line breaks at the end") << base + QByteArray(200000, '\n');
    // The same run followed by text is part of the body and has to count in full, while the 70000
    // carriage returns after "end" are a new run at the end.
    QTest::newRow("a long run of line breaks, then text")
        << base + QByteArray(200000, '\n') + "end" + QByteArray(70000, '\r');
    QTest::newRow("empty body") << QByteArray("From - x\nSubject: s\n\n");
    QTest::newRow("envelope only") << QByteArray("From - x");
    QTest::newRow("short") << QByteArray("From");
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("empty") << QByteArray();
}

// Compares the fingerprint computed in pieces with the one computed at once, over piece sizes from
// a single byte to more than the whole message.
void TstArquivamento::impressao_em_pedacos() {
    QFETCH(QByteArray, m);
    const QByteArray esperado = impressao_mensagem(m);
    // One object serves all the piece sizes, so `resultado()` must also leave it ready for a new
    // message. State carried over from one size would spoil the next comparison.
    ImpressaoMensagemEmPedacos imp;
    for (qsizetype pedaco : {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(19), qsizetype(20),
                             qsizetype(21), qsizetype(4096), qsizetype(65537), m.size() + 1}) {
        // The last piece is shortened to what remains, because `sliced` must stay within the data:
        // 5 bytes in pieces of 3 give 3 and 2. For an empty message the loop does not run, and the
        // result is asked for without any piece added.
        for (qsizetype i = 0; i < m.size(); i += pedaco)
            imp.adicionar(QByteArrayView(m).sliced(i, std::min(pedaco, m.size() - i)));
        QVERIFY2(imp.resultado() == esperado, qPrintable(QStringLiteral("pieces of %1").arg(pedaco)));
    }
}

// Starts the tests with a core application and no graphical interface, so they run without a
// display. The include after it is needed because the test class is declared in this source file,
// not in a header.
QTEST_GUILESS_MAIN(TstArquivamento)
#include "tst_arquivamento.moc"
