// Schedule settings: where the data folder is, the file's exact bytes, key
// order kept across load and save, and what the loader and saver do with
// broken files.
#include "schedule/config_agendamento.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A file that is missing or cannot be opened reads as an empty array, the same as an empty file.
// Comparing the result with non-empty expected bytes therefore also proves that the file exists.
QByteArray ler(const QString &p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folder is made first because opening a file for writing does not create folders.
// QVERIFY fails the running test but by default returns only from this helper, so the caller goes
// on to its next line. The data reaches the disk when f is destroyed at the end.
void gravar(const QString &p, const QByteArray &b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// Sets or clears an environment variable for one test and puts it back afterwards.
class EnvTemporario {
public:
    // The old state is read before anything is changed. With definir false, valor is ignored and
    // the variable is removed. Only the pointer to the name is kept, so nome must outlive the
    // object; string literals do.
    EnvTemporario(const char *nome, const QByteArray &valor, bool definir = true) : _nome(nome) {
        _tinha = qEnvironmentVariableIsSet(nome);
        _antes = qgetenv(nome);
        if (definir)
            qputenv(nome, valor);
        else
            qunsetenv(nome);
    }
    // An unset variable and an empty one both come back from qgetenv with no bytes, so _tinha
    // decides between writing the old value back and removing the variable.
    ~EnvTemporario() {
        if (_tinha)
            qputenv(_nome, _antes);
        else
            qunsetenv(_nome);
    }

private:
    const char *_nome;
    QByteArray _antes;
    bool _tinha = false;
};

} // namespace

class TstConfigAgendamento : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _raiz;
    QString _program_data;
    // Counts the init() calls, giving the folders pd-1, pd-2 and so on.
    int _n = 0;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so no run sees
    // a settings file left by another. ProgramData stays pointed below _raiz afterwards; a test
    // that needs another value sets it on top.
    void init() {
        _program_data = _raiz.filePath(QStringLiteral("pd-%1").arg(++_n));
        QDir().mkpath(_program_data);
        qputenv("ProgramData", _program_data.toUtf8());
    }

    void pasta_de_dados_segue_programdata_appdata_home_data() {
        QTest::addColumn<bool>("com_program_data");
        QTest::addColumn<bool>("com_appdata");
        QTest::addColumn<QString>("esperado"); // which base the folder must be under
        // APPDATA is set here too, so this row proves that ProgramData wins when both are there.
        QTest::newRow("ProgramData set") << true << true << "pd";
        QTest::newRow("ProgramData empty, APPDATA set") << false << true << "ad";
        QTest::newRow("neither: home") << false << false << "home";
    }
    void pasta_de_dados_segue_programdata_appdata_home() {
        QFETCH(bool, com_program_data);
        QFETCH(bool, com_appdata);
        QFETCH(QString, esperado);
        const QString pd = _raiz.filePath(QStringLiteral("pd")), ad = _raiz.filePath(QStringLiteral("ad")),
                      home = _raiz.filePath(QStringLiteral("home"));
        QDir().mkpath(pd);
        QDir().mkpath(ad);
        QDir().mkpath(home);
        EnvTemporario e1("ProgramData", com_program_data ? pd.toUtf8() : QByteArray(), true); // empty counts as unset
        // In the last row com_appdata is false: the variable is removed and the path passed here
        // is not used.
        EnvTemporario e2("APPDATA", ad.toUtf8(), com_appdata);
        // Qt takes the home folder from HOME on Unix and from USERPROFILE on Windows. Setting both
        // keeps the last row inside the temporary folder on either platform.
        EnvTemporario e3("HOME", home.toUtf8());
        EnvTemporario e4("USERPROFILE", home.toUtf8());
        const QString pasta = get_secure_base_dir();
        // The returned path may use the platform's own separators, while QDir builds paths with
        // forward slashes, so the result is converted before comparing.
        QCOMPARE(QDir::fromNativeSeparators(pasta),
                 QDir(_raiz.filePath(esperado)).filePath(QStringLiteral("RurOzezeVuviv")));
        // The test made only the three base folders, so the program folder below them must have
        // been created by get_secure_base_dir() itself.
        QVERIFY(QFileInfo(pasta).isDir());
        QCOMPARE(QFileInfo(get_arquivo_config_agendamento()).fileName(), QStringLiteral("agendamento_backup.json"));
    }

    void pasta_de_dados_bloqueada_lanca_erro() {
        // A plain file at the folder's path means the folder can be neither found nor created.
        // This is reported by an exception in both loading and saving, unlike a bad settings file,
        // which gives an empty optional or false.
        gravar(QDir(_program_data).filePath(QStringLiteral("RurOzezeVuviv")), "a file in the way");
        QVERIFY_THROWS_EXCEPTION(ErroPastaDados, get_secure_base_dir());
        QVERIFY_THROWS_EXCEPTION(ErroPastaDados, carregar_config_agendamento());
        ConfigAgendamento c;
        c.definir("ativo", false);
        QVERIFY_THROWS_EXCEPTION(ErroPastaDados, salvar_config_agendamento(c));
    }

    // The file the activation writes for a weekly schedule, byte for byte.
    void arquivo_semanal_exato() {
        ConfigAgendamento c;
        // The order of the definir() calls is the order of the keys in the file, so moving one of
        // these lines changes the expected bytes below.
        c.definir("perfil_origem", QStringLiteral("C:\\Users\\José\\Perfil"));
        c.definir("pasta_destino", QStringLiteral("D:\\Cópias"));
        c.definir("nome_base", QStringLiteral("Backup_Thunderbird"));
        c.definir("ativo", true);
        c.definir("modo", QStringLiteral("semanal"));
        c.definir("dia_semana", QStringLiteral("Monday"));
        c.definir("hora", 3);
        c.definir("minuto", 0);
        QVERIFY(salvar_config_agendamento(c));
        const QByteArray esperado = QStringLiteral("{\r\n"
                                                   "  \"perfil_origem\": \"C:\\\\Users\\\\José\\\\Perfil\",\r\n"
                                                   "  \"pasta_destino\": \"D:\\\\Cópias\",\r\n"
                                                   "  \"nome_base\": \"Backup_Thunderbird\",\r\n"
                                                   "  \"ativo\": true,\r\n"
                                                   "  \"modo\": \"semanal\",\r\n"
                                                   "  \"dia_semana\": \"Monday\",\r\n"
                                                   "  \"hora\": 3,\r\n"
                                                   "  \"minuto\": 0\r\n"
                                                   "}")
                                        .toUtf8();
        QCOMPARE(ler(get_arquivo_config_agendamento()), esperado);

        const auto lido = carregar_config_agendamento();
        QVERIFY(lido.has_value());
        QCOMPARE(lido->perfil_origem(), QStringLiteral("C:\\Users\\José\\Perfil"));
        QCOMPARE(lido->pasta_destino(), QStringLiteral("D:\\Cópias"));
        QCOMPARE(lido->inteiro("hora"), std::optional<qint64>(3));
        // Serialising the loaded record must give the same bytes again, so loading loses neither
        // order nor types.
        QCOMPARE(lido->serializar(), esperado);
    }

    // A loaded record keeps its own key order, unknown keys included, when saved again.
    void ordem_das_chaves_sobrevive_a_carga_e_gravacao() {
        // The text is on one line and its keys are not in alphabetical order, so a saver that
        // sorted them would be caught. The unknown key "extra" also checks that nested lists are
        // laid out with a deeper indent.
        gravar(get_arquivo_config_agendamento(),
               "{\"modo\": \"a_cada_n_dias\", \"extra\": [1, 2], \"ativo\": true, \"intervalo_dias\": 7,"
               " \"inicio\": \"01/02/2025\", \"hora\": 22, \"minuto\": 5}");
        auto c = carregar_config_agendamento();
        QVERIFY(c.has_value());
        // Changing an existing key keeps its place: "ativo" is still third in the expected bytes,
        // between "extra" and "intervalo_dias".
        c->definir("ativo", false);
        QVERIFY(salvar_config_agendamento(*c));
        const QByteArray bytes = ler(get_arquivo_config_agendamento());
        QCOMPARE(bytes,
                 QByteArray("{\r\n  \"modo\": \"a_cada_n_dias\",\r\n  \"extra\": [\r\n    1,\r\n    2\r\n  ],\r\n"
                            "  \"ativo\": false,\r\n  \"intervalo_dias\": 7,\r\n  \"inicio\": \"01/02/2025\",\r\n"
                            "  \"hora\": 22,\r\n  \"minuto\": 5\r\n}"));
    }

    void arquivo_ausente_ou_ilegivel_nao_e_agendamento_data() {
        QTest::addColumn<QByteArray>("conteudo");
        // Tells a missing file from an empty one, since conteudo is empty in both rows.
        QTest::addColumn<bool>("criar");
        QTest::newRow("no file") << QByteArray() << false;
        QTest::newRow("empty file") << QByteArray() << true;
        QTest::newRow("cut short") << QByteArray("{\r\n  \"ativo\": tr") << true;
        // The byte 0xe9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, and the
        // quote after it cannot continue one.
        QTest::newRow("not UTF-8") << QByteArray("{\"perfil_origem\": \"C:\\\\\xe9\"}") << true;
        // This row and the next are valid JSON; they are turned down only because a record must be
        // an object at the top level.
        QTest::newRow("top level is a list") << QByteArray("[1, 2]") << true;
        QTest::newRow("top level is a string") << QByteArray("\"semanal\"") << true;
    }
    void arquivo_ausente_ou_ilegivel_nao_e_agendamento() {
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, criar);
        QFile::remove(get_arquivo_config_agendamento());
        if (criar)
            gravar(get_arquivo_config_agendamento(), conteudo);
        QVERIFY(!carregar_config_agendamento().has_value());
    }

    // A record that cannot be encoded is refused and the file on disk keeps its old content.
    void falha_ao_gravar_mantem_o_arquivo_anterior() {
        ConfigAgendamento bom;
        bom.definir("ativo", true);
        QVERIFY(salvar_config_agendamento(bom));
        const QByteArray antes = ler(get_arquivo_config_agendamento());

        ConfigAgendamento ruim;
        // The value is put into dados as raw bytes, not through definir() with a QString. 0xff and
        // 0xfe never occur in valid UTF-8, so the record cannot be written as JSON text.
        ruim.dados["perfil_origem"] = std::string("C:\\\xff\xfe");
        QString erro;
        QVERIFY(!salvar_config_agendamento(ruim, &erro));
        QVERIFY(!erro.isEmpty());
        QCOMPARE(ler(get_arquivo_config_agendamento()), antes);
        // The folder must hold just the settings file. Hidden entries are listed as well, so a
        // leftover temporary file with a leading dot would also fail the test.
        QCOMPARE(QDir(get_secure_base_dir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"agendamento_backup.json"});
    }

    void falha_ao_gravar_quando_o_arquivo_e_uma_pasta() {
        // A folder standing at the file's own path makes the write fail while the data folder
        // itself is fine. That is the case for false with a message, not for ErroPastaDados.
        QDir().mkpath(get_arquivo_config_agendamento());
        ConfigAgendamento c;
        c.definir("ativo", false);
        QString erro;
        QVERIFY(!salvar_config_agendamento(c, &erro));
        QVERIFY(!erro.isEmpty());
        QVERIFY(!carregar_config_agendamento().has_value());
    }

    void leitura_tolerante_de_valores_data() {
        QTest::addColumn<QByteArray>("json");
        // Since -1 stands for an empty optional, no row may use -1 as a real value.
        QTest::addColumn<int>("inteiro"); // -1: none
        QTest::addColumn<QString>("como_texto");
        QTest::newRow("integer") << QByteArray("{\"v\": 7}") << 7 << "7";
        QTest::newRow("float cut") << QByteArray("{\"v\": 7.9}") << 7 << "7.9";
        // The two readers differ here: inteiro() ignores the blanks and gives 12, while
        // como_texto() keeps them.
        QTest::newRow("digits text") << QByteArray("{\"v\": \" 12 \"}") << 12 << " 12 ";
        QTest::newRow("not a number") << QByteArray("{\"v\": \"seven\"}") << -1 << "seven";
        // A null value and a missing key look the same to both readers: no integer, and "?" as
        // text.
        QTest::newRow("null") << QByteArray("{\"v\": null}") << -1 << "?";
        QTest::newRow("missing") << QByteArray("{}") << -1 << "?";
        QTest::newRow("list") << QByteArray("{\"v\": [1]}") << -1 << "[1]";
    }
    void leitura_tolerante_de_valores() {
        QFETCH(QByteArray, json);
        QFETCH(int, inteiro);
        QFETCH(QString, como_texto);
        const auto c = ConfigAgendamento::de_json(json);
        QVERIFY(c.has_value());
        const auto v = c->inteiro("v");
        QCOMPARE(v.has_value() ? int(*v) : -1, inteiro);
        QCOMPARE(c->como_texto("v"), como_texto);
    }

    void nome_base_padrao_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("nome");
        QTest::newRow("missing") << QByteArray("{\"ativo\": true}") << "Backup_Thunderbird";
        QTest::newRow("empty") << QByteArray("{\"nome_base\": \"\"}") << "Backup_Thunderbird";
        // A number is not turned into the name "5"; any value that is not a string falls back to
        // the default, as an empty string does.
        QTest::newRow("not a string") << QByteArray("{\"nome_base\": 5}") << "Backup_Thunderbird";
        QTest::newRow("set") << QByteArray("{\"nome_base\": \"Mine\"}") << "Mine";
    }
    void nome_base_padrao() {
        QFETCH(QByteArray, json);
        QFETCH(QString, nome);
        // The optional is dereferenced without a check, so each row has to be a valid JSON object.
        QCOMPARE(ConfigAgendamento::de_json(json)->nome_base(), nome);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TstConfigAgendamento)
#include "tst_config_agendamento.moc"
