/*
 * Checks, character by character in most places, the texts shown before a transfer: the detected
 * counts, the details, the missing folder structure and the final confirmation. The functions
 * under test turn plain data into strings, so no window is opened. Counts made by contagens() go
 * either straight to the line builder or inside a ResultadoDeteccao or PassadaAuto. The expected
 * strings are written out here, so a change of wording has to be made on both sides.
 */
#include "organiser/ui/textos_origem.h"

#include <QtTest>

namespace {

// Builds the counts from pairs keyed by category and account. The tests pass the pairs out of
// order, so a sorted result shows the work of the text functions or the container, not of the
// input.
ContagensDeteccao contagens(const QList<std::pair<ChaveCategoriaConta, qint64>> &itens) {
    ContagensDeteccao c;
    for (const auto &[k, n] : itens)
        c.definir(k, n);
    return c;
}

// These strings are the category keys that the data carries; the labels on screen are derived from
// them.
const QString R = QStringLiteral("Received messages");
const QString S = QStringLiteral("Sent messages");

} // namespace

class TstTextosOrigem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only the received key gives "Received"; every other string tried, known or not, falls to
    // "Sent". The confirm variant is lower case because it stands in brackets after the account
    // name.
    void rotulos() {
        QCOMPARE(_rotulo_categoria(R), QString("Received"));
        QCOMPARE(_rotulo_categoria(S), QString("Sent"));
        QCOMPARE(_rotulo_categoria("anything"), QString("Sent"));
        QCOMPARE(_rotulo_categoria_confirm(R), QString("received"));
        QCOMPARE(_rotulo_categoria_confirm("x"), QString("sent"));
    }

    // Sorted by category then account in code-point order: upper case first, and a
    // character beyond the BMP after every BMP one (UTF-16 order would differ).
    void ordem_por_ponto_de_codigo() {
        // The emoji is U+1F600 and the wide letter U+FF21. In UTF-16 the emoji starts with the
        // surrogate D83D, which is below FF21, so a plain QString comparison would swap these two
        // lines.
        const ContagensDeteccao c = contagens({{{S, "beta"}, 1},
                                               {{R, "beta"}, 2},
                                               {{R, QString::fromUtf8("\xF0\x9F\x98\x80 smile")}, 3},
                                               {{R, QString::fromUtf8("\xEF\xBC\xA1 wide")}, 4},
                                               {{R, "Beta"}, 5}});
        QCOMPARE(linhas_detectadas(c), QString::fromUtf8("• Received / Beta: 5 email(s)\n"
                                                         "• Received / beta: 2 email(s)\n"
                                                         "• Received / \xEF\xBC\xA1 wide: 4 email(s)\n"
                                                         "• Received / \xF0\x9F\x98\x80 smile: 3 email(s)\n"
                                                         "• Sent / beta: 1 email(s)"));
    }

    // The closing paragraph depends on nao_identificadas: at zero it says no question is needed,
    // above zero it announces the "Unidentified" folder. A separate text covers the case where
    // nothing matched.
    void caixas_de_deteccao() {
        ResultadoDeteccao r;
        r.contagens = contagens({{{R, "Home"}, 3}});
        r.total = 3;
        QCOMPARE(texto_caixa_deteccao("\"📄 Mixed\"", r),
                 QString("What I already figured out on my own:\n\nI looked at the Sender and the Recipient of each "
                         "email inside \"📄 Mixed\" and automatically identified:\n\n• Received / Home: 3 email(s)\n\n"
                         "All emails were recognized automatically -- no extra question is needed."));
        r.nao_identificadas = 2;
        QVERIFY(texto_caixa_deteccao("\"x\"", r)
                    .endsWith("\n\n2 email(s) remained with an address that doesn't match any registered account -- "
                              "they will be moved to a folder named \"Unidentified\". If that folder doesn't exist "
                              "yet, it will be created now."));
        QVERIFY(texto_caixa_nao_identificou("\"x\"", 7)
                    .startsWith("What I already figured out on my own:\n\nI looked at the Sender and the Recipient of "
                                "each of the 7 email(s) inside \"x\", but NONE matched"));
    }

    // Without a diagnosis the account block reads "(none)" and there is no sample block; the
    // preferences text always closes these details.
    void detalhes() {
        QCOMPARE(texto_diagnostico_deteccao(std::nullopt, "PREFS"),
                 QString("ACCOUNTS THE PROGRAM FOUND REGISTERED (emails used in the comparison):\n\n(none)\n\nPREFS"));
        DiagnosticoDeteccao d;
        d.emails_cadastrados.definir("Home", {"a@x.example", "b@x.example"});
        // An account without addresses is still listed, since it explains why nothing could match
        // it. It also comes after "Home", so the accounts keep their insertion order and are not
        // sorted.
        d.emails_cadastrados.definir("Bare", {});
        d.amostras_nao_identificadas = {{"Z <z@y.example>", "(no To)", "(no Cc)"}};
        QCOMPARE(texto_diagnostico_deteccao(d, "PREFS"),
                 QString("ACCOUNTS THE PROGRAM FOUND REGISTERED (emails used in the comparison):\n\n"
                         "• Home: a@x.example, b@x.example\n• Bare: (no email at all!)\n"
                         "\nSAMPLE OF 1 EMAIL(S) THAT MATCHED NOTHING (header exactly as it is in the file):\n\n"
                         "[1] From: Z <z@y.example>\n    To:   (no To)\n    Cc:   (no Cc)\n\n\nPREFS"));
    }

    void estrutura() {
        QCOMPARE(texto_estrutura_nao_encontrada({"A", "B"}),
                 QString("I couldn't find the folder structure (Year/Month) of the following accounts inside "
                         "\"Received messages\" / \"Sent messages\":\n\n• A\n• B\n\nThis usually means that Button 1 "
                         "(\"Organize Thunderbird by creating new folders...\") hasn't been used yet for those "
                         "account(s).\n\nDo you want to continue anyway? (the program will create the folder "
                         "structure on the fly, as needed)"));
    }

    // The text is rich text, so account names must be escaped: a raw "<b>" in a name would
    // otherwise be taken as markup. Both kinds of quotes are escaped too.
    void confirmacao_rica_e_escapada() {
        PassadaSimples s;
        s.nome_conta = "A <b>&";
        // quantidade is left unset here, which the summary shows as "?"; the confirmation further
        // down has it set to 12.
        s.categoria = R;
        PassadaAuto a;
        // One automatic pass becomes several lines: one per category and account, received first
        // although sent was given first, then the one for unidentified mail.
        a.contagens = contagens({{{S, "x'y"}, 4}, {{R, "Q\"r"}, 1}});
        a.nao_identificadas = 2;
        const QStringList linhas = linhas_resumo_lista({s, a});
        QCOMPARE(linhas,
                 (QStringList{"• A &lt;b&gt;&amp; (received): <b>? email(s) found in this folder</b>",
                              "• Q&quot;r (received): <b>1 email(s) found in this folder</b>",
                              "• x&#x27;y (sent): <b>4 email(s) found in this folder</b>",
                              "• Local Folders / Unidentified: <b>2 email(s) not identified automatically</b>"}));
        s.quantidade = 12;
        const QString t = texto_confirmacao_transferencia({s});
        QCOMPARE(t, QString("OK, I know where the emails you want to organize are. They're in the folder below:<br><br>"
                            "• A &lt;b&gt;&amp; (received): <b>12 email(s) found in this folder</b><br><br>Now I'll "
                            "send them to the folders we created, respecting the month/year date and the account they "
                            "belong to.<br><br>Can we continue?"));
        // Rich text shows a newline as a mere space, so the breaks have to be <br> throughout.
        QVERIFY(!t.contains('\n'));
        // Without a value the line for unidentified mail disappears, leaving the two counted
        // accounts: two lines instead of three.
        a.nao_identificadas = std::nullopt;
        QCOMPARE(linhas_resumo_lista({a}).size(), 2);
    }
};

QTEST_MAIN(TstTextosOrigem)
#include "tst_textos_origem.moc"
