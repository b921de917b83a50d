/*
 * Checks how the program picks its save folder, turns a raw name into a file path inside it and
 * locates its resource files. The set-up points TIVORE_SAVE_FOLDER at a folder in a temporary
 * directory, and the path tests compare against that folder. Environment variables and the current
 * folder belong to the whole process, so a test that changes one of them restores or clears it
 * before it ends; otherwise the tests after it would see the wrong paths.
 */
#include "app/caminhos.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TstCaminhos : public QObject {
    Q_OBJECT
    QTemporaryDir _tmp;
    QString _pasta_salvar;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_tmp.isValid());
        _pasta_salvar = _tmp.filePath(QStringLiteral("salvar"));
        QVERIFY(QDir().mkpath(_pasta_salvar));
        qputenv("TIVORE_SAVE_FOLDER", _pasta_salvar.toUtf8());
    }

    void pasta_padrao_segue_a_sobreposicao() { QCOMPARE(PASTA_PADRAO_SALVAR(), _pasta_salvar); }

    void caminho_padrao_salvar_data() {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<QString>("esperado");
        QTest::newRow("subject with refused characters")
            << QStringLiteral("Re: Meeting / Budget?.eml") << QStringLiteral("Re_ Meeting _ Budget_.eml");
        QTest::newRow("CR LF TAB run becomes one underscore")
            << QStringLiteral("a\r\n\tb.txt") << QStringLiteral("a_b.txt");
        QTest::newRow("every refused character")
            << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j") << QStringLiteral("a_b_c_d_e_f_g_h_i_j");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        QTest::newRow("only blanks and dots") << QStringLiteral(" . .. ") << QStringLiteral("file");
        QTest::newRow("only refused characters") << QStringLiteral("??"
                                                                   "?//")
                                                 << QStringLiteral("_");
        QTest::newRow("only an extension") << QStringLiteral(".eml") << QStringLiteral("eml");
        QTest::newRow("blanks and dots stripped at both ends")
            << QStringLiteral("  .report.csv. ") << QStringLiteral("report.csv");
        QTest::newRow("other white space is kept")
            << QStringLiteral("\u00a0x\u00a0") << QStringLiteral("\u00a0x\u00a0");
        // 304 characters go in and the first 120 stay, all of them s: the cut makes no room for
        // the extension.
        QTest::newRow("300 characters cut to 120, extension lost")
            << (QString(300, QLatin1Char('s')) + QStringLiteral(".eml")) << QString(120, QLatin1Char('s'));
        // The ends are stripped before the cut. The blank is character 120, still inside the name
        // at that point, and becomes the last one only afterwards.
        QTest::newRow("cut after a blank keeps the blank")
            << (QString(119, QLatin1Char('a')) + QStringLiteral(" bcd")) << (QString(119, QLatin1Char('a')) + " ");
        // An emoji takes two UTF-16 units, so 119 letters and one emoji are 120 characters but 121
        // units. A cut at 120 units would leave half a surrogate pair.
        QTest::newRow("cut counts characters, not UTF-16 units")
            << (QString(119, QLatin1Char('a')) + QStringLiteral("😀😀")) << (QString(119, QLatin1Char('a')) + "😀");
    }
    void caminho_padrao_salvar() {
        QFETCH(QString, nome);
        QFETCH(QString, esperado);
        // The :: is needed because this slot has the same name and hides the free function.
        QCOMPARE(::caminho_padrao_salvar(nome), _pasta_salvar + QDir::separator() + esperado);
    }

    void caminho_junta_sem_barra_dupla() {
        // The folder already ends in its separator, so joining must not add a second one.
        qputenv("TIVORE_SAVE_FOLDER", QByteArray("C:\\"));
        QCOMPARE(::caminho_padrao_salvar(QStringLiteral("x.eml")), QStringLiteral("C:\\x.eml"));
        qputenv("TIVORE_SAVE_FOLDER", _pasta_salvar.toUtf8());
    }

    void pasta_inicial_salvar_data() {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("usa_o_texto");
        QTest::newRow("existing folder with blanks") << QStringLiteral("  %1  ") << true;
        QTest::newRow("a file") << QStringLiteral("%1/arquivo.txt") << false;
        QTest::newRow("missing folder") << QStringLiteral("%1/nao_existe") << false;
        QTest::newRow("blank") << QStringLiteral("   ") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void pasta_inicial_salvar() {
        QFETCH(QString, texto);
        QFETCH(bool, usa_o_texto);
        const QString destino = _tmp.filePath(QStringLiteral("Backups"));
        QVERIFY(QDir().mkpath(destino));
        QFile f(destino + QStringLiteral("/arquivo.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Rows with %1 get the real folder, known only at run time. The others go in unchanged,
        // since QString::arg warns when it finds no placeholder.
        const QString campo = texto.contains(QLatin1String("%1")) ? texto.arg(destino) : texto;
        const QString r = ::pasta_inicial_salvar(campo);
        QCOMPARE(r, usa_o_texto ? destino : _pasta_salvar);
    }

    void resource_path_segue_a_pasta_de_recursos() {
        qputenv("TIVORE_RESOURCE_DIR", _tmp.path().toUtf8());
        QCOMPARE(resource_path(QStringLiteral("tivore.ico")), QDir(_tmp.path()).filePath(QStringLiteral("tivore.ico")));
        qunsetenv("TIVORE_RESOURCE_DIR");
        // Without the override: the executable's folder, whatever the current folder is.
        const QString antes = QDir::currentPath();
        // With the current folder moved, a lookup relative to it would give a path under _tmp and
        // fail the comparison.
        QDir::setCurrent(_tmp.path());
        QCOMPARE(resource_path(QStringLiteral("x.png")),
                 QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("x.png")));
        QDir::setCurrent(antes);
    }
};

QTEST_GUILESS_MAIN(TstCaminhos)
#include "tst_caminhos.moc"
