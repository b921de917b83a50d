// The transfer texts as golden texts, the automatic task list and the task percentages.
#include "organiser/relatorio_transferencia.h"
#include "organiser/tarefas_transferencia.h"
#include "profiles/folder_tree.h"

#include <QtTest>

// Holds the texts shown after a transfer to exact strings, and checks the percentages and the task
// plan that go with one. The tests fill plain structs and count maps by hand and pass them to the
// builders, so no mail file is opened; even the search for an Inbox is a lambda handed in. Counts
// come out as lines per category, while lists come out sorted, cut short or left out depending on
// other fields. Since wording, spacing and order are compared, a change to a builder's text has to
// be made here too.
class TstRelatorioTransferencia : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void relatorio_automatico_exemplo();
    void relatorio_automatico_listas();
    void detalhe_work_home();
    void detalhe_vazio();
    void resumo_manual_e_onde_foram();
    void ja_arquivadas_no_relatorio_automatico();
    void arquivos_travados_dez();
    void percentuais_data();
    void percentuais();
    void tarefas();
};

void TstRelatorioTransferencia::relatorio_automatico_exemplo() {
    DadosRelatorioAutomatico d;
    d.modo = QStringLiteral("mover");
    d.manter_48h = true;
    d.recebidos.total = 120;
    // The counts need not add up: 120 found less 100 moved and 2 undated leaves 18 that the text
    // does not mention.
    d.recebidos.movidas = 100;
    d.recebidos.sem_data = 2;
    d.enviados.total = 30;
    // The undated line is printed even at zero, as the sent block shows, whereas a warning with a
    // zero count is left out.
    d.enviados.movidas = 30;
    d.indices_removidos = 3;
    d.arquivos_tocados = true;
    const QString esperado = QStringLiteral(
        "Mode: Mover\n(keeping a copy of the last 48h)\n\n📥 Received messages:\n  • Found: 120\n  • Moved: 100\n  • No "
        "readable date (left in place): 2\n\n📤 Sent messages:\n  • Found: 30\n  • Moved: 30\n  • No readable date "
        "(left in place): 0\n\n\n⚠️ IMPORTANT: completely close and reopen Thunderbird now. When you move or copy "
        "unread emails, they won't show up highlighted as unread in the destination folder until you go there and "
        "click on that folder. \nBut I can show you here where they went. \nWant to see it now?\n\n🔄 3 Click one of "
        "the options below:");
    QCOMPARE(montar_relatorio_automatico(d), esperado);
    QCOMPARE(total_ja_no_lugar_certo(d), 0);
}

void TstRelatorioTransferencia::relatorio_automatico_listas() {
    DadosRelatorioAutomatico d;
    d.modo = QStringLiteral("copiar");
    // Write failures of both categories are added into one warning: 2 + 1 gives the 3 looked for
    // below.
    d.recebidos.falha_gravacao = 2;
    d.enviados.falha_gravacao = 1;
    d.recebidos.ja_no_lugar_certo = 4;
    d.contas_sem_pasta_fisica = {QStringLiteral("Ghost (internal name in Thunderbird: ?)")};
    // One folder more than the list shows: f1 to f12 are printed and f13 becomes "... and 1 more
    // folder(s)".
    for (int i = 1; i <= 13; ++i)
        d.pastas_pop3_sem_conta.append(QStringLiteral("f%1").arg(i));
    d.tem_imap = true;
    // Given in reverse of the expected order, so the builder has to sort. Capitals come before
    // small letters, which puts Zulu above beta; a sort that ignores case would swap them.
    d.contas_puladas_thunderbird_abriu = {QStringLiteral("Sent messages — alpha"),
                                          QStringLiteral("Received messages — beta"),
                                          QStringLiteral("Received messages — Zulu")};
    // This list is cut at ten, not twelve, so the eleventh path must not appear.
    for (int i = 1; i <= 11; ++i)
        d.indices_falha.append(QStringLiteral("/x/%1.msf").arg(i));
    d.origens_ilegiveis = {{QStringLiteral("/p/Mail/a/Inbox"), QStringLiteral("It wasn't possible to open that file")}};
    const QString r = montar_relatorio_automatico(d);
    QVERIFY(r.startsWith(QStringLiteral("Mode: Copiar\n\n📥 Received messages:\n  • Found: 0\n  • Copied: 0")));
    QVERIFY(r.contains(QStringLiteral("\n\n🛑 WARNING: 3 message(s) could NOT be confirmed")));
    QVERIFY(!r.contains(QStringLiteral("were written successfully")));
    QVERIFY(r.contains(QStringLiteral("  • f12\n  • ... and 1 more folder(s)")));
    QVERIFY(!r.contains(QStringLiteral("f13")));
    QVERIFY(r.contains(
        QStringLiteral(":\n  • Received messages — Zulu\n  • Received messages — beta\n  • Sent messages — alpha")));
    QVERIFY(r.contains(QStringLiteral("  • /x/10.msf")));
    QVERIFY(!r.contains(QStringLiteral("/x/11.msf")));
    QVERIFY(r.indexOf(QStringLiteral("IMAP Accounts")) < r.indexOf(QStringLiteral("DURING the process")));
    QVERIFY(r.contains(QStringLiteral("  • /p/Mail/a/Inbox -- It wasn't possible to open that file")));
    // Only the received side has such messages, so the total is 4 + 0.
    QCOMPARE(total_ja_no_lugar_certo(d), 4);

    // Unmatched folders are not mentioned while every account's folder was found.
    d.contas_sem_pasta_fisica.clear();
    // The 13 unmatched folders are still in the data; emptying the list of accounts without a
    // folder is enough to silence the section.
    QVERIFY(!montar_relatorio_automatico(d).contains(QStringLiteral("📂")));
    // Thunderbird open at the end speaks only when files changed.
    d.thunderbird_reaberto_no_fim = true;
    // arquivos_tocados has not been set in this test so far, so the flag for Thunderbird alone
    // adds nothing.
    QVERIFY(!montar_relatorio_automatico(d).contains(QStringLiteral("right at the end")));
    d.arquivos_tocados = true;
    QVERIFY(montar_relatorio_automatico(d).contains(QStringLiteral("right at the end")));
}

void TstRelatorioTransferencia::detalhe_work_home() {
    ContagemDestino c;
    const QString rec = CATEGORIA_RECEBIDAS, env = CATEGORIA_ENVIADAS;
    // The counts go in out of order on purpose: the sent entry comes first and 2024 before 2023.
    // The text still puts received before sent, Home before Work and 2023 before 2024. Within
    // 2024, March stands above January, unlike the manual listing, where January comes first.
    c[{env, QStringLiteral("Work"), 2024, QStringLiteral("03 - March")}] = 2;
    c[{rec, QStringLiteral("Work"), 2024, QStringLiteral("01 - January")}] = 5;
    c[{rec, QStringLiteral("Work"), 2023, QStringLiteral("12 - December")}] = 1;
    c[{rec, QStringLiteral("Work"), 2024, QStringLiteral("03 - March")}] = 7;
    c[{rec, QStringLiteral("Home"), 2024, QStringLiteral("03 - March")}] = 4;
    QCOMPARE(
        texto_detalhado_automatico(c),
        QStringLiteral("Number of emails written to each destination folder:\n\nReceived messages:\n  Home:\n    "
                       "2024:\n      03 - March: 4 email(s)\n  Work:\n    2023:\n      12 - December: 1 email(s)\n "
                       "   2024:\n      03 - March: 7 email(s)\n      01 - January: 5 email(s)\nSent messages:\n  "
                       "Work:\n    2024:\n      03 - March: 2 email(s)"));
    // W is 0x57 and a is 0x61, so Work stays above alpha; a locale-aware or case-blind sort would
    // turn them round.
    c[{rec, QStringLiteral("alpha"), 2024, QStringLiteral("03 - March")}] = 1;
    const QString t = montar_detalhe_destino_automatico(c);
    QVERIFY(t.indexOf(QStringLiteral("  Work:")) < t.indexOf(QStringLiteral("  alpha:"))); // code-point order
}

// With nothing counted the user gets a sentence instead of a heading with no lines under it.
void TstRelatorioTransferencia::detalhe_vazio() {
    QCOMPARE(texto_detalhado_automatico({}),
             QStringLiteral("No email was moved (or copied) in this operation, so there are no destination folders to "
                            "list."));
}

void TstRelatorioTransferencia::resumo_manual_e_onde_foram() {
    DadosResumoManual d;
    d.modo = QStringLiteral("mover");
    // The destinations are printed in the order given; sorted, Local Folders would come first.
    d.descricoes_destino = {QStringLiteral("Received messages / Alpha"),
                            QStringLiteral("Local Folders / Unidentified")};
    // The five messages split into 3 moved, 1 undated and 1 whose source could not be cleaned.
    // That last one is told in the warning and not added to the moved count, because it now exists
    // in both places.
    d.estatisticas.total = 5;
    d.estatisticas.movidas = 3;
    d.estatisticas.sem_data = 1;
    d.estatisticas.falha_atualizar_origem = 1;
    d.thunderbird_reaberto_no_fim = true;
    QCOMPARE(montar_resumo_manual(d),
             QStringLiteral(
                 "Mode: Mover\n🏷️ Categories / Accounts involved: Received messages / Alpha, Local Folders / "
                 "Unidentified\n(without keeping a copy)\n\n• Found: 5\n• Moved: 3\n• No readable date (left "
                 "in place): 1\n\n🛑 WARNING: 1 message(s) were successfully written to the destination, but "
                 "it wasn't possible to clean the source folder -- they also remain there (duplicated), "
                 "nothing was lost.\n\n⚠️ Thunderbird was detected as open at the end of the process -- the "
                 "indexes (.msf) were not updated right now."));
    DadosResumoManual vazio;
    vazio.modo = QStringLiteral("copiar");
    // An empty destination list prints as a dash, and the note about keeping no copy belongs to a
    // move, so a copy goes straight on to its counts.
    QVERIFY(montar_resumo_manual(vazio).startsWith(
        QStringLiteral("Mode: Copiar\n🏷️ Categories / Accounts involved: -\n\n• Found: 0\n• Copied: 0")));

    ContagemDestino c;
    c[{CATEGORIA_ENVIADAS, QStringLiteral("A"), 2024, QStringLiteral("01 - January")}] = 1;
    c[{CATEGORIA_RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("12 - December")}] = 2;
    c[{CATEGORIA_RECEBIDAS, QStringLiteral("A"), 2024, QStringLiteral("01 - January")}] = 3;
    // With no year and an empty month the line ends after the second name, with no trailing
    // slashes. This entry goes in last and comes out first, as the lines are sorted by category.
    c[{QStringLiteral("Local Folders"), QStringLiteral("Unidentified"), std::nullopt, QString()}] = 4;
    QCOMPARE(
        linhas_detalhe_destino_manual(c),
        (QStringList{QStringLiteral("📍 Where they went:"), QStringLiteral("• Local Folders / Unidentified: 4 email(s)"),
                     QStringLiteral("• Received messages / A / 2024 / 01 - January: 3 email(s)"),
                     QStringLiteral("• Received messages / A / 2024 / 12 - December: 2 email(s)"),
                     QStringLiteral("• Sent messages / A / 2024 / 01 - January: 1 email(s)")}));
    // No counts means no lines at all, not even the heading, so a caller can append the result as
    // it is.
    QVERIFY(linhas_detalhe_destino_manual({}).isEmpty());
}

// Messages a move took out of their source because they were already filed
// are told per category, apart from the moved ones and the in-place notice.
void TstRelatorioTransferencia::ja_arquivadas_no_relatorio_automatico() {
    DadosRelatorioAutomatico d;
    d.modo = QStringLiteral("mover");
    d.recebidos.total = 5;
    d.recebidos.movidas = 3;
    d.recebidos.ja_arquivadas = 2;
    d.enviados.total = 1;
    d.enviados.movidas = 1;
    const QString r = montar_relatorio_automatico(d);
    // The received side adds up as 5 = 3 + 2. The sent block has to end right after its undated
    // line, which shows that the line for removed duplicates is left out at zero.
    QVERIFY(r.contains(QStringLiteral("📥 Received messages:\n  • Found: 5\n  • Moved: 3\n  • No readable date (left in "
                                      "place): 0\n  • Removed from the source (an identical copy was already filed): 2"
                                      "\n\n📤 Sent messages:\n  • Found: 1\n  • Moved: 1\n  • No readable date (left "
                                      "in place): 0\n\n")));
    QCOMPARE(total_ja_arquivadas(d), 2);
    // Copies already filed elsewhere and messages already in their right place are separate
    // counters; mixing them would make this total 2.
    QCOMPARE(total_ja_no_lugar_certo(d), 0);
}

void TstRelatorioTransferencia::arquivos_travados_dez() {
    QStringList travados;
    // Padding to two digits gives f01 to f12, so no path is the beginning of another and the cut
    // is easy to see.
    for (int i = 1; i <= 12; ++i)
        travados.append(QStringLiteral("/p/f%1").arg(i, 2, 10, QLatin1Char('0')));
    const QString t = texto_arquivos_travados(travados);
    QVERIFY(t.startsWith(QStringLiteral("At least one email file is still being used by another program")));
    // The text has to end at the tenth path, so the two left over are dropped without a line
    // saying how many more there are.
    QVERIFY(t.endsWith(QStringLiteral("Locked file(s):\n  • /p/f01\n  • /p/f02\n  • /p/f03\n  • /p/f04\n  • /p/f05\n"
                                      "  • /p/f06\n  • /p/f07\n  • /p/f08\n  • /p/f09\n  • /p/f10")));
}

// The index starts at 1 and the percentage counts the tasks before it, so the first task shows 0
// and the last stays below 100: 3 of 3 gives 2 / 3, or 66.
void TstRelatorioTransferencia::percentuais_data() {
    QTest::addColumn<int>("indice");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("esperado");
    QTest::newRow("1 of 3") << 1 << 3 << 0;
    QTest::newRow("2 of 3") << 2 << 3 << 33;
    QTest::newRow("3 of 3") << 3 << 3 << 66;
    // The last two rows pin the floating-point steps: 29 / 50 is taken first, then multiplied by
    // 100 and truncated. As a double, 0.58 * 100 falls just under 58 and gives 57; likewise 0.29 *
    // 100 gives 28. Integer arithmetic, or multiplying first, would give 58 and 29 and fail here.
    QTest::newRow("30 of 50") << 30 << 50 << 57;
    QTest::newRow("30 of 100") << 30 << 100 << 28;
}

void TstRelatorioTransferencia::percentuais() {
    QFETCH(int, indice);
    QFETCH(int, total);
    QFETCH(int, esperado);
    QCOMPARE(percentual_tarefa(indice, total), esperado);
}

void TstRelatorioTransferencia::tarefas() {
    const auto conta = [](const QString &nome, const QString &bruto, QList<IdentidadeConta> ids) {
        ContaReal c;
        c.nome_conta = nome;
        c.tipo = QStringLiteral("pop3");
        c.name_bruto = bruto;
        c.identidades = ids;
        return c;
    };
    // Each account covers one case. Work has two identities on one Sent file, which must give a
    // single task. Home shares that file, has another of its own and has an identity with no Sent
    // folder, which gives no task. Ghost has no raw name and no physical folder. Solo has a Sent
    // file but no Inbox.
    const QList<ContaReal> contas = {
        conta(QStringLiteral("Work"), QStringLiteral("w"),
              {{QStringLiteral("W@Work.example"), QStringLiteral("/shared/Sent")},
               {QStringLiteral("w2@work.example"), QStringLiteral("/shared/Sent")}}),
        conta(QStringLiteral("Home"), QStringLiteral("h"),
              {{QStringLiteral("h@home.example"), QStringLiteral("/shared/Sent")},
               {QStringLiteral("h@home.example"), QStringLiteral("/home/Sent")},
               {QStringLiteral("x@home.example"), std::nullopt}}),
        conta(QStringLiteral("Ghost"), QString(), {{QStringLiteral("g@g.example"), QStringLiteral("/shared/Sent")}}),
        conta(QStringLiteral("Solo"), QStringLiteral("s"),
              {{QStringLiteral("s@s.example"), QStringLiteral("/solo/Sent")}}),
    };
    // Ghost is missing from this map, which is what makes it an account without a physical folder;
    // it gets no task, not even for the shared Sent file.
    const MapaOrdenado<QString, QString> fisico{{QStringLiteral("Work"), QStringLiteral("/m/work")},
                                                {QStringLiteral("Home"), QStringLiteral("/m/home")},
                                                {QStringLiteral("Solo"), QStringLiteral("/m/solo")}};
    // Stands in for the search in an account's folder and returns the path as really spelled. Home
    // answers INBOX, so the plan has to use the returned path and not the name it asked for.
    const auto localizar = [](const QString &d, const QString &n) -> std::optional<QString> {
        if (d == QStringLiteral("/m/solo"))
            return std::nullopt; // no Inbox file
        return d + QStringLiteral("/") + (d == QStringLiteral("/m/home") ? QStringLiteral("INBOX") : n);
    };
    const PlanoTarefas p = montar_tarefas_transferencia(contas, fisico, localizar);
    // Received tasks come first, then sent ones. A Sent file used by more than one account gets a
    // task for each, carrying that account's addresses in lower case. A file used by one account
    // carries std::nullopt, meaning no address filter, which is not the same as an empty set.
    const QList<TarefaTransferencia> esperadas = {
        {QStringLiteral("/m/work/Inbox"), CATEGORIA_RECEBIDAS, QStringLiteral("Work"), std::nullopt},
        {QStringLiteral("/m/home/INBOX"), CATEGORIA_RECEBIDAS, QStringLiteral("Home"), std::nullopt},
        {QStringLiteral("/shared/Sent"), CATEGORIA_ENVIADAS, QStringLiteral("Work"),
         QSet<QString>{QStringLiteral("w@work.example"), QStringLiteral("w2@work.example")}},
        {QStringLiteral("/shared/Sent"), CATEGORIA_ENVIADAS, QStringLiteral("Home"),
         QSet<QString>{QStringLiteral("h@home.example")}},
        {QStringLiteral("/home/Sent"), CATEGORIA_ENVIADAS, QStringLiteral("Home"), std::nullopt},
        {QStringLiteral("/solo/Sent"), CATEGORIA_ENVIADAS, QStringLiteral("Solo"), std::nullopt},
    };
    QCOMPARE(p.tarefas, esperadas);
    // The question mark takes the place of the empty raw name.
    QCOMPARE(p.contas_sem_pasta_fisica, QStringList{QStringLiteral("Ghost (internal name in Thunderbird: ?)")});
    // Six tasks use five files: the shared Sent file is listed once, and the paths are sorted
    // instead of following task order.
    QCOMPARE(
        arquivos_unicos_das_tarefas(p.tarefas),
        (QStringList{QStringLiteral("/home/Sent"), QStringLiteral("/m/home/INBOX"), QStringLiteral("/m/work/Inbox"),
                     QStringLiteral("/shared/Sent"), QStringLiteral("/solo/Sent")}));
}

QTEST_GUILESS_MAIN(TstRelatorioTransferencia)
#include "tst_relatorio_transferencia.moc"
