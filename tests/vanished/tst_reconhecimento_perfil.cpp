// Recognising the profile Thunderbird opened last, and what the Missing? export
// decides before it starts: the proposed name and the receiving profiles.
#include "search/found_email.h"
#include "support/profile_builder.h"
#include "support/test_env.h"
#include "vanished/exportacao_sumiu.h"
#include "vanished/reconhecimento_perfil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::set_mtime;

namespace {

// Whole seconds, so T0 * 1000 is an exact number of milliseconds when the label rows turn it into
// a date.
constexpr double T0 = 1700000000.0; // a fixed instant the tests set on folders and files

// A result for tests that look at its path alone; the message bytes are the same small mail
// whatever the path.
FoundEmail achado_em(const QString &caminho) {
    EmailData d;
    d.caminho = caminho;
    return FoundEmail::de_bytes(d, "Subject: x\n\nx\n");
}

// Keeps APPDATA as it was when the object was made and puts it back at the end of the scope, also
// when a failed check returns early. `tinha` is needed because qgetenv gives an empty value both
// for an unset variable and for an empty one.
struct AmbienteAppData {
    QByteArray antes = qgetenv("APPDATA");
    bool tinha = qEnvironmentVariableIsSet("APPDATA");
    ~AmbienteAppData() {
        if (tinha)
            qputenv("APPDATA", antes);
        else
            qunsetenv("APPDATA");
    }
};

} // namespace

class TstReconhecimentoPerfil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Together the rows show that prefs.js neither makes a profile nor is needed for one: a folder
    // named Mail or ImapMail decides, and a plain file of that name does not count.
    void perfil_de_email_data() {
        QTest::addColumn<QStringList>("conteudo"); // entries below the folder; a trailing "/" makes a folder
        QTest::addColumn<bool>("perfil");
        QTest::newRow("Mail without prefs.js") << QStringList{"Mail/"} << true;
        QTest::newRow("ImapMail without prefs.js") << QStringList{"ImapMail/"} << true;
        QTest::newRow("prefs.js and no mail folder") << QStringList{"prefs.js"} << false;
        QTest::newRow("Mail as a plain file") << QStringList{"Mail", "prefs.js"} << false;
        QTest::newRow("empty folder") << QStringList{} << false;
    }
    void perfil_de_email() {
        QFETCH(QStringList, conteudo);
        QFETCH(bool, perfil);
        QTemporaryDir tmp;
        const QString pasta = tmp.filePath("p");
        QVERIFY(QDir().mkpath(pasta));
        for (const QString &e : conteudo) {
            if (e.endsWith('/'))
                QVERIFY(QDir().mkpath(pasta + "/" + e));
            else
                QVERIFY(testsupport::write_file(pasta + "/" + e, "x"));
        }
        QCOMPARE(sumiu::eh_perfil_de_email(pasta), perfil);
        // The folder was just made, so its time is far from 0 and a refusal here can come only
        // from its not being a mail profile, even as the sole candidate.
        QCOMPARE(sumiu::escolher_ultimo_perfil({pasta}).caminho.has_value(), perfil);
    }

    // Scores candidates by modification times and picks the highest. With the folder at T0 and
    // prefs.js at T0 + 200.25, the profile scores T0 + 200.25; the one without prefs.js scores its
    // folder's T0 + 100.5.
    void pontuacao_e_escolha() {
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        const QString sem_prefs = b.profile("sem_prefs").path; // scored by its folder time alone
        const testsupport::Profile com = b.profile("com_prefs");
        const QString prefs = com.write_prefs();
        const QString arquivo = b.file("arquivo_solto", "x");
        // The times are set after all files exist, because creating prefs.js inside a folder
        // changes the folder's own time.
        QVERIFY(set_mtime(sem_prefs, T0 + 100.5));
        QVERIFY(set_mtime(com.path, T0));
        QVERIFY(set_mtime(prefs, T0 + 200.25));
        // The loose file is the newest of all, so it would win if plain files were accepted as
        // candidates.
        QVERIFY(set_mtime(arquivo, T0 + 999));
        // QCOMPARE on doubles allows a relative difference of about 1e-12, which is under 2 ms at
        // this size, so the half and quarter seconds are really checked.
        QCOMPARE(sumiu::ultimo_acesso(sem_prefs), T0 + 100.5);
        QCOMPARE(sumiu::ultimo_acesso(com.path), T0 + 200.25);
        QCOMPARE(sumiu::ultimo_acesso(tmp.filePath("missing")), 0.0);

        const sumiu::EscolhaPerfil e =
            sumiu::escolher_ultimo_perfil({sem_prefs, com.path, arquivo, tmp.filePath("missing"), QString()});
        QCOMPARE(e.caminho, std::optional<QString>(com.path));
        QCOMPARE(e.pontuacao, T0 + 200.25);
        // Newer folder time wins over an older prefs.js of another profile.
        QVERIFY(set_mtime(sem_prefs, T0 + 300));
        // T0 + 300 now beats the other profile's T0 + 200.25.
        QCOMPARE(sumiu::escolher_ultimo_perfil({sem_prefs, com.path}).caminho, std::optional<QString>(sem_prefs));
        // A score of 0 is never chosen.
        QVERIFY(set_mtime(sem_prefs, 0));
        QCOMPARE(sumiu::escolher_ultimo_perfil({sem_prefs}).caminho, std::nullopt);
    }

    // The listing holds plain files as well as folders, with native separators, and a folder that
    // does not exist gives an empty set.
    void pasta_de_perfis() {
        AmbienteAppData restaurar;
        QTemporaryDir tmp;
        testsupport::ProfileBuilder b(tmp.path());
        const QString perfil = b.profile("appdata/Thunderbird/Profiles/x.default").path;
        const QString arquivo = b.file("appdata/Thunderbird/Profiles/profiles.bak", "x");
        qputenv("APPDATA", tmp.filePath("appdata").toUtf8());
        QCOMPARE(sumiu::entradas_pasta_perfis(),
                 (QSet<QString>{QDir::toNativeSeparators(perfil), QDir::toNativeSeparators(arquivo)}));
        qputenv("APPDATA", tmp.filePath("nowhere").toUtf8());
        QVERIFY(sumiu::entradas_pasta_perfis().isEmpty());
#ifndef Q_OS_WIN
        // Without APPDATA on Linux the profile folders lie directly in ~/.thunderbird.
        qunsetenv("APPDATA");
        const QString home = qEnvironmentVariable("HOME");
        const QString no_home = b.profile("home/.thunderbird/y.default").path;
        qputenv("HOME", tmp.filePath("home").toUtf8());
        const QSet<QString> vistos = sumiu::entradas_pasta_perfis();
        // HOME goes back before the comparison, since a failing QCOMPARE returns at once and would
        // leave the later tests with the temporary home.
        qputenv("HOME", home.toUtf8());
        QCOMPARE(vistos, QSet<QString>{no_home});
#endif
    }

    // An empty `perfil` stands for no recognised profile; the test turns it into nullopt before
    // the call.
    void rotulo_do_perfil_data() {
        QTest::addColumn<QString>("perfil");
        QTest::addColumn<double>("pontuacao");
        QTest::addColumn<bool>("thunderbird");
        QTest::addColumn<QString>("esperado");
        // Formatted in local time like the label, so the expected text holds in whatever time zone
        // the tests run.
        const QString tempo = QDateTime::fromMSecsSinceEpoch(qint64(T0 * 1000)).toString("dd/MM/yyyy HH:mm:ss");
        QTest::newRow("none") << QString() << 0.0 << false
                              << "📍 <span style=\"color:#c0392b;\">I didn't recognize any Thunderbird profile on this "
                                 "computer.</span> Open Thunderbird in the profile you want, close it and click "
                                 "\"Recognize again\".";
        // The apostrophe must become &#x27; too, which QString::toHtmlEscaped does not do, so this
        // row fails if the escaping is swapped for that function.
        QTest::newRow("markup in the path is escaped")
            << "/p/Tom & Jerry <x> \"q\" 'a'" << T0 << false
            << "📍 I'll search in the profile: <span style=\"color:#1e8449;\">/p/Tom &amp; Jerry &lt;x&gt; "
               "&quot;q&quot; "
               "&#x27;a&#x27;</span><br><span style=\"font-weight:normal;\">Last access to it: " +
                   tempo + "</span>";
        // A score of 0 means the time is unknown and shows as "?", not as a date in 1970.
        QTest::newRow("unknown time, Thunderbird open")
            << "/p/a" << 0.0 << true
            << "📍 I'll search in the profile: <span style=\"color:#1e8449;\">/p/a</span><br><span "
               "style=\"font-weight:normal;\">Last access to it: ?</span><br><span style=\"color:#c0392b;\">⚠️ "
               "Thunderbird is open right now. Close it completely so I can recognize the right profile and, later, "
               "so I can export.</span>";
    }
    void rotulo_do_perfil() {
        QFETCH(QString, perfil);
        QFETCH(double, pontuacao);
        QFETCH(bool, thunderbird);
        QFETCH(QString, esperado);
        const std::optional<QString> p = perfil.isEmpty() ? std::nullopt : std::optional<QString>(perfil);
        QCOMPARE(sumiu::texto_rotulo_perfil(p, pontuacao, thunderbird), esperado);
    }

    // Day and month take two digits and the seconds are dropped without rounding: 14:07:59 gives
    // 14h07. The "h" stands where a colon would be, which Windows does not allow in file names.
    void nome_proposto() {
        QCOMPARE(sumiu::sugestao_nome_pasta(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 59))),
                 "Recovered_Emails_05-03-2026_14h07");
        QCOMPARE(sumiu::sugestao_nome_pasta(QDateTime(QDate(2026, 12, 31), QTime(0, 0))),
                 "Recovered_Emails_31-12-2026_00h00");
    }

    // The receiving profiles come from the part of each path before Mail or ImapMail, once each
    // and in the order first met. Here b comes before a because its result is first, its second
    // result adds nothing, and the empty path and the one outside a mail folder give no profile.
    void perfis_que_recebem() {
        const QString a = QDir::cleanPath("/perfis/a.default");
        const QString b = QDir::cleanPath("/perfis/b.default");
        const QList<FoundEmail> lista{achado_em(b + "/Mail/Local Folders/Inbox"),
                                      achado_em(a + "/ImapMail/imap.example.com/INBOX"), achado_em(QString()),
                                      achado_em(b + "/Mail/pop.example.com/Sent"), achado_em("/solto/arquivo")};
        QCOMPARE(sumiu::perfis_destino(lista), (QStringList{b, a}));
        QCOMPARE(sumiu::perfis_destino({achado_em(QString())}), QStringList());
        QCOMPARE(sumiu::texto_confirmacao("Novo", {b, a}, 3),
                 "I'll create the folder \"Novo\" inside \"Local Folders\" of the profile:\n" + b + "\n" + a +
                     "\n\nand write 3 email(s) into it, in the format Thunderbird itself uses.\n\nAfterwards I can "
                     "open Thunderbird in that same profile so you can see the folder. Do you want to continue?");
        // With no profile known the question is still asked, with "(not identified)" in place of
        // the list.
        QVERIFY(sumiu::texto_confirmacao("Novo", {}, 1).contains(":\n(not identified)\n\nand write 1 email(s)"));
        // A folder of that name already there in one profile, new in the other.
        QCOMPARE(sumiu::texto_confirmacao("Novo", {b, a}, 3, {{a, 56}}),
                 "The folder \"Novo\" already exists inside \"Local Folders\" of the profile:\n" + a +
                     " (it holds 56 email(s))\n\nI'll create it inside \"Local Folders\" of the profile:\n" + b +
                     "\n\nOf the 3 email(s), I'll write only those the folder doesn't hold yet (an email already in "
                     "it, byte for byte, is not written again), in the format Thunderbird itself uses.\n\nAfterwards "
                     "I can open Thunderbird in that same profile so you can see the folder. Do you want to continue?");
        // A count of -1 says the folder exists but could not be counted. With no profile left
        // over, the sentence about creating the folder is gone and the email count follows
        // directly.
        QVERIFY(sumiu::texto_confirmacao("Novo", {a}, 1, {{a, -1}})
                    .startsWith("The folder \"Novo\" already exists inside \"Local Folders\" of the profile:\n" + a +
                                " (its emails could not be counted)\n\nOf the 1 email(s)"));
    }
};

QTEST_GUILESS_MAIN(TstReconhecimentoPerfil)
#include "tst_reconhecimento_perfil.moc"
