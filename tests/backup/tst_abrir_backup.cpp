// The Open Backup list's rows, the search in another folder and the detection of open profiles.
#include "backup/abrir_backup.h"
#include "platform/file_copier.h"
#include "platform/process_table.h"
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using platform::ProcessoListado;

namespace {

// Builds a journal entry in memory. A null `destino` leaves the key out altogether, while an empty
// but non-null one would be stored as an empty text.
EntradaRegistroAcoes entrada(const char *tipo, const QString &quando, const QString &destino) {
    EntradaRegistroAcoes e;
    e.dados["quando"] = quando.toStdString();
    e.dados["tipo"] = tipo;
    e.dados["resumo"] = "x";
    e.dados["detalhes"] = JsonOrdenado::object();
    if (!destino.isNull())
        e.dados["detalhes"]["destino"] = destino.toStdString();
    return e;
}

// Makes `pasta` look like a profile: "prefs.js" is written as a file, any other mark is created as
// a folder inside it.
void perfil(const QString &pasta, const char *marca = "prefs.js") {
    if (QString::fromLatin1(marca) == "prefs.js")
        testsupport::write_file(QDir(pasta).filePath("prefs.js"), "user_pref(\"a\", 1);\n");
    else
        QDir().mkpath(QDir(pasta).filePath(QString::fromLatin1(marca)));
}

ProcessoListado processo(const QString &nome, const QStringList &args) {
    return ProcessoListado{nome, args};
}

} // namespace

// The tests pass journal entries and profile lists directly and use temporary folders for what is
// looked up on disk. Processes and locks are replaced through the platform hooks, which `cleanup`
// puts back.
class TstAbrirBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function and data row. Without it the fake lock that answers true for
    // any path would still be active in `trava_livre_nao_conta`, which needs the real check.
    void cleanup() {
        platform::set_process_table_para_testes(std::nullopt);
        platform::set_trava_arquivo_para_testes({});
    }

    // Twelve inputs give five rows: two from the journal, one from the extra folders and two
    // profiles, in that order.
    void linhas_na_ordem_e_sem_repeticao() {
        QTemporaryDir tmp;
        const QString b1 = tmp.filePath("Backups/B1"), b2 = tmp.filePath("Backups/B2"), extra = tmp.filePath("X/Y");
        const QString prof = tmp.filePath("TB/Profiles/abc.default"), prof2 = tmp.filePath("TB/Profiles/other");
        // Only these folders exist. Backups/B3, Backups/deleted and TB/none are never created, and
        // none of them may appear in the result.
        for (const QString &p : {b1, b2, extra, prof, prof2})
            QDir().mkpath(p);
        // Journal order is kept, and an unreadable time does not drop the row. The second `b1`
        // differs only by its trailing slash and counts as a repeat; the entry without a
        // destination gives no row.
        const QList<EntradaRegistroAcoes> diario = {
            entrada("backup", "2024-03-05 14:07:09", b2),
            entrada("remocao_duplicatas", "2024-03-05 10:00:00", tmp.filePath("Backups/B3")),
            entrada("backup", "2024-03-04 09:00:00", tmp.filePath("Backups/deleted")),
            entrada("backup", "not a time", b1),
            entrada("backup", "2024-03-01 08:00:00", b1 + "/"), // the same folder again
            entrada("backup", "2024-03-01 08:00:00", QString()),
        };
        // The last profile points to `b2`, already listed as a backup, so the earlier row wins and
        // no profile row is added.
        const QList<PerfilIni> perfis = {{"default", prof, true},
                                         {"Other", prof2, false},
                                         {"gone", tmp.filePath("TB/none"), false},
                                         {"again", b2, false}};
        // `b1` is passed again as an extra folder and is dropped, because the journal has already
        // given it a row.
        const QList<LinhaAbrirBackup> linhas = montar_linhas_abrir_backup(diario, {extra, b1}, perfis);
        const QString sep = QStringLiteral("  \u2014  ");
        QStringList textos;
        for (const LinhaAbrirBackup &l : linhas)
            textos << l.texto;
        // Readable times lose their seconds, and "not a time" is shown as it stands.
        QCOMPARE(textos,
                 (QStringList{"📦 Backup from 05/03/2024 14:07" + sep + b2, "📦 Backup from not a time" + sep + b1,
                              "📦 Backup found" + sep + extra, "💻 Profile: default (main profile)" + sep + prof,
                              "💻 Profile: Other" + sep + prof2}));
        QCOMPARE(linhas.at(0).caminho, b2);
        QVERIFY(linhas.at(3).principal);
        QVERIFY(!linhas.at(4).principal);
        QVERIFY(!linhas.at(0).principal);
    }

    void nada_para_listar() { QVERIFY(montar_linhas_abrir_backup({}, {}, {}).isEmpty()); }

    void parece_perfil_data() {
        QTest::addColumn<QString>("marca");
        QTest::addColumn<bool>("perfil");
        QTest::newRow("prefs.js") << "prefs.js" << true;
        QTest::newRow("ImapMail folder") << "ImapMail" << true;
        QTest::newRow("Mail folder") << "Mail" << true;
        QTest::newRow("nothing") << "other" << false;
        // The trailing slash makes the test below create a folder, since only the exact text
        // "prefs.js" is written as a file. A folder of that name is no mark of a profile.
        QTest::newRow("prefs.js is a folder") << "prefs.js/" << false;
    }
    void parece_perfil() {
        QFETCH(QString, marca);
        QFETCH(bool, perfil);
        QTemporaryDir tmp;
        if (marca == "prefs.js")
            testsupport::write_file(tmp.filePath("p/prefs.js"), "x");
        else
            QDir().mkpath(tmp.filePath("p/") + marca);
        QCOMPARE(parece_perfil_thunderbird(tmp.filePath("p")), perfil);
    }

    // The expected order is by descending name at each level: Old before B-1, and X before A.
    // Profiles one and two levels down are found; Deep/one/two, at the third level, is not.
    void procurar_em_outra_pasta() {
        QTemporaryDir tmp;
        const QString raiz = tmp.filePath("chosen");
        perfil(raiz + "/B-1");
        perfil(raiz + "/Old/X", "Mail");
        perfil(raiz + "/Old/A");
        perfil(raiz + "/B-1/inner"); // not searched: B-1 itself is a profile
        perfil(raiz + "/Deep/one/two");
        testsupport::write_file(raiz + "/file.txt", "x");
        const QStringList achados = procurar_backups_em_pasta(raiz);
        QCOMPARE(achados,
                 (QStringList{QDir::toNativeSeparators(raiz + "/Old/X"), QDir::toNativeSeparators(raiz + "/Old/A"),
                              QDir::toNativeSeparators(raiz + "/B-1")}));
        // The chosen folder itself, when it is a profile, is the only one found.
        perfil(raiz);
        // Once `raiz` has its own prefs.js, the search stops there and none of the profiles below
        // it is returned. A missing folder gives an empty list.
        QCOMPARE(procurar_backups_em_pasta(raiz), QStringList{raiz});
        QVERIFY(procurar_backups_em_pasta(tmp.filePath("missing")).isEmpty());
    }

    void chave_de_perfil_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("iguais");
        QTest::newRow("quotes and blanks") << " \"/home/u/p\" "
                                           << "/home/u/p" << true;
        QTest::newRow("trailing separator") << "/home/u/p/"
                                            << "/home/u/p" << true;
        QTest::newRow("dot segments") << "/home/u/x/../p/."
                                      << "/home/u/p" << true;
        QTest::newRow("different") << "/home/u/p"
                                   << "/home/u/q" << false;
    }
    // Only equality of the two keys matters here; the text of a key is left unchecked.
    void chave_de_perfil() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, iguais);
        QCOMPARE(chave_perfil(a) == chave_perfil(b), iguais);
    }

    void perfis_abertos_por_processo_e_trava() {
        QTemporaryDir tmp;
        const QString listado = tmp.filePath("L"), travado = tmp.filePath("T");
        QDir().mkpath(listado);
        testsupport::write_file(travado + "/parent.lock", "");
        // Only the lock in `travado` is reported as held. The path is captured by value because
        // the hook keeps the function beyond this statement.
        platform::set_trava_arquivo_para_testes(
            [travado](const QString &p) -> std::optional<bool> { return p == QDir(travado).filePath("parent.lock"); });
        // The first process gives two profiles, as the option is matched with either dash form and
        // in any case. The second has the key of "/p/A", so "/p/A/" takes over its first place.
        // The content process, the option without a value, the other program and the entry with no
        // data give nothing.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{
            {processo("thunderbird.exe", {"tb", "-no-remote", "-profile", "\"/p/A\"", "--PROFILE", "/p/B"}),
             processo("Thunderbird.EXE", {"tb", "-profile", "/p/A/"}), // same key as the first: replaces, keeps place
             processo("thunderbird.exe", {"tb", "-contentProc", "-profile", "/p/child"}),
             processo("thunderbird.exe", {"tb", "-profile"}), processo("firefox.exe", {"ff", "-profile", "/p/ff"}),
             ProcessoListado{std::nullopt, std::nullopt},
             processo("thunderbird", {"thunderbird", "-profile", listado})},
            false});
        // `listado` is already known from its process and appears once, the empty path is ignored,
        // and `travado` is added at the end through its lock alone.
        const QStringList abertos = perfis_abertos_agora({listado, QString(), travado});
        QCOMPARE(abertos, (QStringList{"/p/A/", "/p/B", listado, travado}));
    }

    void tabela_ilegivel_ainda_ve_travas() {
        QTemporaryDir tmp;
        const QString travado = tmp.filePath("T");
        testsupport::write_file(travado + "/parent.lock", "");
        platform::set_trava_arquivo_para_testes([](const QString &) -> std::optional<bool> { return true; });
        // The true flag marks the process table as unreadable, with no entries. The lock must then
        // be enough to report the profile.
        platform::set_process_table_para_testes(platform::TabelaProcessosFalsa{{}, true});
        QCOMPARE(perfis_abertos_agora({travado}), QStringList{travado});
    }

    // A lock file that opens for reading and that nobody holds is not an open profile.
    void trava_livre_nao_conta() {
        QTemporaryDir tmp;
        // Both lock file names are present, so neither may count merely because it exists. The
        // missing folder checked last is not locked either.
        testsupport::write_file(tmp.filePath("P/parent.lock"), "");
        testsupport::write_file(tmp.filePath("P/.parentlock"), "");
        QVERIFY(!perfil_travado(tmp.filePath("P")));
        QVERIFY(!perfil_travado(tmp.filePath("none")));
    }

    void quando_formatado_data() {
        QTest::addColumn<QString>("quando");
        QTest::addColumn<QString>("texto");
        // Day, month and year are put in that order and the seconds dropped; text that is not such
        // a time comes back unchanged, also when empty.
        QTest::newRow("journal time") << "2024-03-05 14:07:09"
                                      << "05/03/2024 14:07";
        QTest::newRow("other text") << "yesterday"
                                    << "yesterday";
        QTest::newRow("empty") << ""
                               << "";
    }
    void quando_formatado() {
        QFETCH(QString, quando);
        QFETCH(QString, texto);
        QCOMPARE(formatar_quando_backup(quando), texto);
    }
};

// No widgets are used, so a main without a GUI application is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TstAbrirBackup)
#include "tst_abrir_backup.moc"
