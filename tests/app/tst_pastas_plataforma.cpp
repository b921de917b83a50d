/*
 * Checks where the program keeps its data, documents and saved files, and how it opens addresses
 * and starts other programs. The folder tests set environment variables and read the resulting
 * path, working from the fallback up to the strongest override or row by row through a table. The
 * desktop tests swap in a fake or a callback, both of which the platform code holds globally, so
 * each is taken out again before the local objects it uses go away.
 */
#include "platform/desktop.h"
#include "platform/folders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TstPastasPlataforma : public QObject {
    Q_OBJECT
    QTemporaryDir _tmp;

    // A null string removes the variable, while an empty or blank one is set as it stands. The
    // tests need both, because unset and blank are separate cases.
    void definir(const char *nome, const QString &valor) {
        if (valor.isNull())
            qunsetenv(nome);
        else
            qputenv(nome, valor.toUtf8());
    }

private Q_SLOTS:
    void base_da_pasta_de_dados_data() {
        QTest::addColumn<QString>("program_data");
        QTest::addColumn<QString>("app_data");
        QTest::addColumn<QString>("esperado"); // "pd", "ad" or "home"
        QTest::newRow("ProgramData first") << "pd"
                                           << "ad"
                                           << "pd";
        QTest::newRow("APPDATA without ProgramData") << QString() << "ad"
                                                     << "ad";
        // Two blanks really are set in the environment here, and the lookup must still pass on to
        // APPDATA.
        QTest::newRow("blank ProgramData is unset") << "  "
                                                    << "ad"
                                                    << "ad";
        QTest::newRow("neither: home") << QString() << QString() << "home";
    }
    void base_da_pasta_de_dados() {
        QFETCH(QString, program_data);
        QFETCH(QString, app_data);
        QFETCH(QString, esperado);
        const QString pd = _tmp.filePath("pd"), ad = _tmp.filePath("ad"), home = _tmp.filePath("home");
        // Turns a table cell into a variable's value: null stays null (unset), blanks stay blanks,
        // and a short name such as "pd" becomes a path under _tmp.
        auto valor = [&](const QString &v) {
            return v.isNull() ? QString() : v.trimmed().isEmpty() ? v : _tmp.filePath(v);
        };
        definir("ProgramData", valor(program_data));
        definir("APPDATA", valor(app_data));
        definir("HOME", home);
        const QString base = esperado == "pd" ? pd : esperado == "ad" ? ad : home;
        QCOMPARE(platform::data_folder_base(), base);
        // Asking with false must come first: it gives the path without creating it, which the next
        // check proves. The call without an argument then creates the folder.
        QCOMPARE(platform::data_folder(false), base + "/RurOzezeVuviv");
        QVERIFY(!QFileInfo::exists(base + "/RurOzezeVuviv"));
        QCOMPARE(platform::data_folder(), base + "/RurOzezeVuviv"); // created on first use
        QVERIFY(QFileInfo(base + "/RurOzezeVuviv").isDir());
        // The rows share these base folders, so a folder left by one row would break the next
        // row's check that it does not exist yet.
        QDir(base).removeRecursively();
    }

    void pasta_de_dados_impossivel() {
        const QString arquivo = _tmp.filePath("um_arquivo");
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // A folder cannot be created below a plain file, so the answer is an empty path.
        definir("ProgramData", arquivo); // a file where the folder would go
        QCOMPARE(platform::data_folder(), QString());
    }

    void documentos_e_pasta_de_salvar() {
        definir("HOME", _tmp.filePath("casa"));
        definir("TIVORE_DOCUMENTS_DIR", QString());
        definir("XDG_DOCUMENTS_DIR", QString());
        definir("TIVORE_SAVE_FOLDER", QString());
#ifndef Q_OS_WIN
        QCOMPARE(platform::documents_folder(), _tmp.filePath("casa/Documents"));
        // With no override the save folder is the home folder itself, not its Documents folder.
        QCOMPARE(platform::default_save_folder(), _tmp.filePath("casa"));
        definir("XDG_DOCUMENTS_DIR", _tmp.filePath("docs"));
        QCOMPARE(platform::documents_folder(), _tmp.filePath("docs"));
#endif
        // On systems other than Windows XDG_DOCUMENTS_DIR is still set to "docs" here, so this
        // also shows which of the two wins.
        definir("TIVORE_DOCUMENTS_DIR", _tmp.filePath("d2"));
        QCOMPARE(platform::documents_folder(), _tmp.filePath("d2"));
        definir("TIVORE_SAVE_FOLDER", _tmp.filePath("s"));
        QCOMPARE(platform::default_save_folder(), _tmp.filePath("s"));
    }

    void desktop_falso_registra() {
        platform::FakeDesktop fake;
        platform::set_desktop_para_testes(&fake);
        QVERIFY(platform::open_url(QUrl("mailto:a@b.example")));
        fake.iniciar_processo_funciona = false;
        // The fake reports failure but still records the attempt, so the list below holds one
        // process.
        QVERIFY(!platform::start_detached("/opt/tb/thunderbird", {"-compose", "to=a@b.example"}));
        platform::set_desktop_para_testes(nullptr);
        QCOMPARE(fake.enderecos_abertos, QList<QUrl>{QUrl("mailto:a@b.example")});
        QCOMPARE(fake.processos_iniciados.size(), 1);
        QCOMPARE(fake.processos_iniciados.first().argumentos, (QStringList{"-compose", "to=a@b.example"}));
    }

    void iniciar_processo_real() {
        QVERIFY(!platform::start_detached(_tmp.filePath("nao_existe"), {}));
        QVERIFY(!platform::start_detached(QString(), {}));
        bool chamado = false;
        // The lambda returns the value it assigns, so it both notes the call and reports success
        // to open_url.
        platform::set_url_opener([&chamado](const QUrl &) { return chamado = true; });
        QVERIFY(platform::open_url(QUrl("https://example.org/")));
        QVERIFY(chamado);
        // The opener holds a reference to the local chamado and must not stay installed after it.
        platform::set_url_opener({});
    }
};

QTEST_GUILESS_MAIN(TstPastasPlataforma)
#include "tst_pastas_plataforma.moc"
