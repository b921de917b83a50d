// The windowless scheduled run: a copy into a new folder under the
// destination, its log lines and its exit codes.
#include "platform/file_copier.h"
#include "schedule/backup_silencioso.h"
#include "schedule/config_agendamento.h"
#include "schedule/scheduled_run.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The clock of each run that goes through `_opcoes`. The folder name is built from it as
// day-month-year and hour and minute, so 5 March 2025 03:00:12 gives "05-03-2025_03h00". The 12
// seconds do not show in the name, which is why two runs in one minute compete for it.
const QDateTime MOMENTO(QDate(2025, 3, 5), QTime(3, 0, 12));

// Makes the parent folders first, so a test can write into a tree that doesn't exist yet. A failed
// QVERIFY returns only from this helper: the test is marked as failed, but its function goes on
// with the next line.
void gravar(const QString &p, const QByteArray &b) {
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// A file that is missing or can't be opened reads as empty, the same as an empty file. Tests that
// need to tell them apart check existence on their own.
QByteArray ler(const QString &p) {
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Relative path -> content of every file under `raiz`, and the folders.
QMap<QString, QByteArray> arvore(const QString &raiz, QStringList *pastas = nullptr) {
    // A sorted map, so `keys()` can be compared with a fixed list whatever order the file system
    // returns. Order is by character code: capitals come first, "Mail/..." before "prefs.js".
    QMap<QString, QByteArray> r;
    // Hidden entries are included so that a wrongly copied ".ParentLock" would show up. Without
    // the FollowSymlinks flag the iterator doesn't descend into linked folders.
    QDirIterator it(raiz, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(raiz).relativeFilePath(p);
        // `isDir()` looks through links, so a link to a folder is listed as a folder here. Tests
        // that care whether the copy holds real folders check `isSymLink()` as well.
        if (it.fileInfo().isDir()) {
            if (pastas)
                *pastas << rel;
        } else {
            r.insert(rel, ler(p));
        }
    }
    // Folders arrive in the iterator's order, which is not fixed, so they are sorted before being
    // compared.
    if (pastas)
        pastas->sort();
    return r;
}

// Fails some files: each name maps to how many attempts fail before one works
// (-1: never works). Other files go through the native copy.
class CopiadorFalho : public platform::FileCopier {
public:
    // Keyed by bare file name, not by path: two files with the same name in different folders
    // would share one entry, and one attempt count.
    QMap<QString, int> falhas;
    QMap<QString, int> tentativas;
    // Size to report for a file in place of the real one. It changes only the reported count,
    // never what is written to disk.
    QMap<QString, qint64> tamanho_falso;
    bool por_trava = true; // false: the failures are read errors, not locks
    std::function<void(const QString &)> antes_de_copiar;
    // Stands in for the native copy once registered with `set_file_copier_para_testes`. Each call
    // is one attempt; the loop that tries again belongs to the run under test, so `tentativas`
    // shows how often the run insisted.
    platform::ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) override {
        const QString nome = QFileInfo(origem).fileName();
        // `operator[]` inserts 0 for a new name, so the first attempt counts as 1.
        const int n = ++tentativas[nome];
        if (antes_de_copiar)
            antes_de_copiar(destino);
        // With 3 in `falhas`, attempts 1 to 3 fail and the 4th reaches the native copy. With -1
        // the first half of the test is true for each attempt, so the file never gets through.
        if (falhas.contains(nome) && (falhas[nome] < 0 || n <= falhas[nome])) {
            platform::ResultadoCopiaArquivo r;
            // `bloqueado` is what separates a lock, worth another try, from a read error, which
            // the run gives up on at once.
            r.bloqueado = por_trava;
            r.erro =
                por_trava
                    ? QStringLiteral("The process cannot access the file because it is being used by another process.")
                    : QStringLiteral("Input/output error");
            return r;
        }
        // The real copy is made even when a false size is set, so content and folders can still be
        // checked.
        platform::ResultadoCopiaArquivo r = platform::copiar_arquivo_nativo(origem, destino);
        if (r.ok && tamanho_falso.contains(nome))
            r.bytes = tamanho_falso[nome];
        return r;
    }
};

} // namespace

// Each test follows the same path: `init` builds a fresh profile and data folder, the test saves a
// schedule file, calls the run in this process, and then checks the exit code, the tree under
// `_destino` and the lines in the log. The run finds its schedule file and log through the
// ProgramData variable that `init` sets, so nothing else has to be passed to it.
class TstBackupSilencioso : public QObject {
    Q_OBJECT
private:
    // One temporary folder for the whole class, removed with the test object. Each case works in
    // its own numbered sub-folder, so nothing left by one case is seen by the next.
    QTemporaryDir _raiz;
    QString _pd, _perfil, _destino;
    int _n = 0;
    OpcoesBackupSilencioso _opcoes;

    // Must name the same folder that the run uses under ProgramData; both the schedule file and
    // the log are looked for here.
    QString pasta_dados() const { return QDir(_pd).filePath(QStringLiteral("RurOzezeVuviv")); }
    QString log() const {
        return QString::fromUtf8(ler(QDir(pasta_dados()).filePath(QStringLiteral("log_backup_agendado.txt"))));
    }
    // The messages of the log, without their time stamps.
    QStringList mensagens() const {
        // A line that lacks the "[dd/mm/yyyy hh:mm:ss] " stamp is kept with a "BAD LINE: " prefix
        // instead of being dropped, so a format error makes the comparison fail and shows the
        // text.
        QStringList r;
        const QString t = log();
        // Splitting on CR LF also checks the line ends: two messages joined by a bare LF would
        // stay in one piece, and since "." doesn't match a line feed that piece would come out as
        // a bad line.
        for (const QString &linha : t.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
            static const QRegularExpression re(
                QStringLiteral("^\\[\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\\] (.*)$"));
            const auto m = re.match(linha);
            r << (m.hasMatch() ? m.captured(1) : QStringLiteral("BAD LINE: ") + linha);
        }
        return r;
    }
    // Writes the bytes as they are, past the config class, so a test can store broken JSON, leave
    // keys out or use values a normal save might not produce.
    void salvar(const QByteArray &json) {
        gravar(QDir(pasta_dados()).filePath(QStringLiteral("agendamento_backup.json")), json);
    }
    // Saves through the production writer, so these tests also cover that what it writes can be
    // read back by the run.
    void salvar_padrao(const QString &nome_base = QStringLiteral("Base")) {
        ConfigAgendamento c;
        c.definir("perfil_origem", _perfil);
        c.definir("pasta_destino", _destino);
        c.definir("nome_base", nome_base);
        c.definir("ativo", false); // not consulted by the run
        QVERIFY(salvar_config_agendamento(c));
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and before each data row, so every row gets its
    // own profile and an empty log.
    void init() {
        const QString caso = _raiz.filePath(QString::number(++_n));
        _pd = QDir(caso).filePath(QStringLiteral("ProgramData"));
        _perfil = QDir(caso).filePath(QStringLiteral("perfil ção"));
        _destino = QDir(caso).filePath(QStringLiteral("dest/sub"));
        QDir().mkpath(_pd);
        // Has to be set before the test saves a schedule or starts a run, since both locate the
        // data folder through it.
        qputenv("ProgramData", _pd.toUtf8());
        gravar(QDir(_perfil).filePath(QStringLiteral("prefs.js")), "user_pref(\"a\", 1);\n");
        // The lock names come in three spellings: "parent.lock", "LOCK" and ".ParentLock". None
        // may reach the copy, while "lock.bak" must, which shows that the whole name is matched,
        // without regard to case, and not just its start.
        gravar(QDir(_perfil).filePath(QStringLiteral("parent.lock")), "");
        gravar(QDir(_perfil).filePath(QStringLiteral("Mail/Local Folders/Inbox")), QByteArray(70000, 'x'));
        gravar(QDir(_perfil).filePath(QStringLiteral("Mail/Local Folders/LOCK")), "l");
        gravar(QDir(_perfil).filePath(QStringLiteral("Mail/Local Folders/lock.bak")), "kept");
        gravar(QDir(_perfil).filePath(QStringLiteral("ImapMail/.ParentLock")), "");
        // Holds no file, so it only reaches the copy if folders are created for their own sake and
        // not just on the way to a file.
        QDir().mkpath(QDir(_perfil).filePath(QStringLiteral("empty")));
        {
            QFile prefs(QDir(_perfil).filePath(QStringLiteral("prefs.js")));
            // `setFileTime` needs an open file. It comes after the content is written, because
            // writing would set the time to now again.
            QVERIFY(prefs.open(QIODevice::ReadWrite));
            QVERIFY(prefs.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
        }
        // Starts from defaults each time, because a test may change the options, as
        // `pausa_apos_cada_falha` does. The zero pause keeps a case with 20 attempts from waiting
        // between them.
        _opcoes = OpcoesBackupSilencioso();
        _opcoes.pausa_ms = 0;
        _opcoes.agora = [] { return MOMENTO; };
    }
    // Runs after a failed test too. The fake copiers are locals of the test functions, so without
    // this reset a later test would go through a pointer to a destroyed object.
    void cleanup() { platform::set_file_copier_para_testes(nullptr); }

    void copia_o_perfil_para_uma_pasta_nova() {
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        const QString alvo = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        QStringList pastas;
        const auto copia = arvore(alvo, &pastas);
        QCOMPARE(copia.keys(), (QStringList{"Mail/Local Folders/Inbox", "Mail/Local Folders/lock.bak", "prefs.js"}));
        QCOMPARE(copia.value("Mail/Local Folders/Inbox"), QByteArray(70000, 'x'));
        // "ImapMail" is expected although its only file is a lock file that was skipped, and
        // "empty" although it never had one.
        QCOMPARE(pastas, (QStringList{"ImapMail", "Mail", "Mail/Local Folders", "empty"}));
        // The 2020 date can't be mistaken for the time of the copy, so it proves that the
        // modification time was carried over.
        QCOMPARE(QFileInfo(QDir(alvo).filePath(QStringLiteral("prefs.js"))).lastModified(),
                 QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
        // Skipped lock files don't count, not even the one byte in "LOCK". 70000 + 4 + 19 bytes is
        // 70023, which prints as 0.07 MB.
        const qint64 total = 70000 + 4 + ler(QDir(_perfil).filePath(QStringLiteral("prefs.js"))).size();
        QCOMPARE(mensagens(),
                 (QStringList{
                     "--- Starting scheduled backup ---",
                     QStringLiteral("Scheduled backup completed successfully. Total copied: %1 MB in '%2'.")
                         .arg(QString::number(total / 1048576.0, 'f', 2), QDir::toNativeSeparators(alvo)),
                 }));
        QVERIFY(log().endsWith(QStringLiteral("\r\n")));
        QVERIFY(!log().startsWith(QChar(0xFEFF)));
        // The run has just succeeded with a plain QCoreApplication, so it needs no GUI
        // application. The class name is checked so that a change of the main macro at the end
        // can't hide that.
        QCOMPARE(QCoreApplication::instance()->metaObject()->className(), "QCoreApplication");
    }

    // A link to a file outside the profile is copied as that file (Thunderbird reads it as mail);
    // a dangling link and a pipe are left out, each with a warning, and counted in the end line;
    // Thunderbird's own "lock" link silently.
    void links_e_especiais_pulados() {
        // Lies beside the case folder, outside the profile, so the file can only get into the copy
        // through the link.
        gravar(QDir(_raiz.path()).filePath(QStringLiteral("secret")), "not mail");
        QVERIFY(QFile::link(QDir(_raiz.path()).filePath(QStringLiteral("secret")),
                            QDir(_perfil).filePath(QStringLiteral("Mail/Local Folders/Trash"))));
        // The target is text, not a file, so this link leads nowhere either. Its name decides
        // first: it is skipped as a lock, without the warning that "dangling" gets.
        QVERIFY(QFile::link(QStringLiteral("127.0.0.1:+4242"), QDir(_perfil).filePath(QStringLiteral("lock"))));
        QVERIFY(QFile::link(QStringLiteral("gone"), QDir(_perfil).filePath(QStringLiteral("dangling"))));
        // Opening a pipe for reading waits until something writes to it, so a run that tried to
        // copy it as a file would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(QDir(_perfil).filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        const QString alvo = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        const auto copia = arvore(alvo, nullptr);
        QCOMPARE(copia.keys(), (QStringList{"Mail/Local Folders/Inbox", "Mail/Local Folders/Trash",
                                            "Mail/Local Folders/lock.bak", "prefs.js"}));
        QCOMPARE(copia.value("Mail/Local Folders/Trash"), QByteArray("not mail"));
        QVERIFY(!QFileInfo(QDir(alvo).filePath(QStringLiteral("Mail/Local Folders/Trash"))).isSymLink());
        const QStringList m = mensagens();
        // Start line, two warnings, end line. A fifth line would mean that the "lock" link was
        // reported too.
        QCOMPARE(m.size(), 4);
        // The warnings are looked up by text and not by position, so the test doesn't depend on
        // the order in which the profile is walked.
        QVERIFY(m.contains(QStringLiteral("WARNING: 'dangling' is a link that leads nowhere; it was not copied.")));
        QVERIFY(m.contains(
            QStringLiteral("WARNING: 'fifo' is not a regular file (a pipe, socket or device); it was not copied.")));
        // The count of 2 is "dangling" and "fifo". Entries left out like this still end in
        // "successfully" and exit code 0, unlike files that failed to copy.
        QVERIFY2(m.last().startsWith(QStringLiteral("Scheduled backup completed successfully. 2 link(s) or special "
                                                    "file(s) were left out (see above). Total copied: ")),
                 qPrintable(m.last()));
    }

    // A Mail folder moved to another disk and linked back is copied as real folders, and .sbd links
    // back to their own folder are copied once with a line each.
    void mail_ligado_e_laco() {
        // The number keeps the name unique, as this folder sits in the root that all cases share.
        const QString outro = QDir(_raiz.path()).filePath(QStringLiteral("disk2-%1").arg(_n));
        QVERIFY(QDir().rename(QDir(_perfil).filePath(QStringLiteral("Mail")), outro));
        QVERIFY(QFile::link(outro, QDir(_perfil).filePath(QStringLiteral("Mail"))));
        gravar(outro + QStringLiteral("/Local Folders/Inbox.sbd/Sub"), "sub");
        const QString sbd = outro + QStringLiteral("/Local Folders/Inbox.sbd");
        // Both links point to the folder that holds them. A walk that simply followed links would
        // go on through "A.sbd/A.sbd/..." and "A.sbd/B.sbd/..." without reaching an end.
        QVERIFY(QFile::link(sbd, sbd + QStringLiteral("/A.sbd")));
        QVERIFY(QFile::link(sbd, sbd + QStringLiteral("/B.sbd")));
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        const QString alvo = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        QStringList pastas;
        const auto copia = arvore(alvo, &pastas);
        QCOMPARE(copia.keys(), (QStringList{"Mail/Local Folders/Inbox", "Mail/Local Folders/Inbox.sbd/Sub",
                                            "Mail/Local Folders/lock.bak", "prefs.js"}));
        QCOMPARE(copia.value("Mail/Local Folders/Inbox"), QByteArray(70000, 'x'));
        QVERIFY(!QFileInfo(QDir(alvo).filePath(QStringLiteral("Mail"))).isSymLink());
        // Neither "A.sbd" nor "B.sbd" appears: a link back leaves no empty folder in the copy.
        QCOMPARE(pastas,
                 (QStringList{"ImapMail", "Mail", "Mail/Local Folders", "Mail/Local Folders/Inbox.sbd", "empty"}));
        const QStringList m = mensagens();
        QCOMPARE(m.filter(QStringLiteral("link back to a folder already read")).size(), 2);
        // The total follows "successfully." directly, so links back are neither counted as left
        // out nor treated as a reason for warnings: what they lead to is already in the copy.
        QVERIFY2(m.last().startsWith(QStringLiteral("Scheduled backup completed successfully. Total copied: ")),
                 qPrintable(m.last()));
    }

    // A link in the profile to the destination folder: the walk reaches the backup being
    // written, which is left out with a warning instead of being copied into itself.
    void link_para_o_destino_nao_copia_a_si_mesmo() {
        // The destination has to exist before the run here, so that the link leads to a real
        // folder and is followed.
        QVERIFY(QDir().mkpath(_destino));
        QVERIFY(QFile::link(QDir(_destino).absolutePath(), QDir(_perfil).filePath(QStringLiteral("Mail/backups"))));
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        const QString alvo = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        QStringList pastas;
        const auto copia = arvore(alvo, &pastas);
        QCOMPARE(copia.keys(), (QStringList{"Mail/Local Folders/Inbox", "Mail/Local Folders/lock.bak", "prefs.js"}));
        // "Mail/backups" is made, since the link itself is a valid folder, but it stays empty: the
        // only thing in it is the backup being written.
        QCOMPARE(pastas, (QStringList{"ImapMail", "Mail", "Mail/Local Folders", "Mail/backups", "empty"}));
        const QStringList m = mensagens();
        // The path in the warning is the one seen from the profile, through the link, and not the
        // real place of the backup.
        QVERIFY2(m.contains(QStringLiteral("WARNING: '%1' leads into the backup being written; it was not copied.")
                                .arg(QDir::toNativeSeparators(QStringLiteral("Mail/backups/Base_05-03-2025_03h00")))),
                 qPrintable(m.join(u'\n')));
        QVERIFY2(m.last().startsWith(QStringLiteral("Scheduled backup completed successfully.")), qPrintable(m.last()));
    }

    void nome_base_que_sairia_do_destino_data() {
        QTest::addColumn<QString>("nome");
        // Joined to "dest/sub", this would land in "dest", beside the destination.
        QTest::newRow("parent folder") << "../fora";
        QTest::newRow("separator") << "a/b";
        // `QDir::filePath` returns an absolute path unchanged, so joining such a name to the
        // destination would drop the destination altogether.
        QTest::newRow("absolute") << "%P/dentro";
    }
    void nome_base_que_sairia_do_destino() {
        // The schedule file can be edited on disk: a base name that is not a plain folder name would put
        // the backup outside its destination, even inside the profile it copies.
        QFETCH(QString, nome);
        // Qt Test calls the data function before `init` prepares the row, so the profile path
        // isn't known there and is filled in here.
        nome.replace(QStringLiteral("%P"), _perfil);
        salvar(QStringLiteral("{\"perfil_origem\": \"%1\", \"pasta_destino\": \"%2\", \"nome_base\": \"%3\"}")
                   .arg(_perfil, _destino, nome)
                   .toUtf8());
        // Lists the parent of the destination, where "../fora" would end up. Comparing before and
        // after also shows that the destination itself was not created by the refused run.
        const QStringList antes =
            QDir(QFileInfo(_destino).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QStringList no_perfil = QDir(_perfil).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QCOMPARE(executar_backup_agendado(_opcoes), 1);
        const QStringList linhas = mensagens();
        QCOMPARE(linhas.size(), 2);
        // The reason in brackets is left open; only the fixed text and the rejected name are
        // pinned.
        QVERIFY2(linhas[1].startsWith(
                     QStringLiteral("ERROR: the backup name of the schedule can't be used as a folder name: ") + nome +
                     QStringLiteral(" (")),
                 qPrintable(linhas[1]));
        QCOMPARE(QDir(QFileInfo(_destino).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), antes);
        QCOMPARE(QDir(_perfil).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), no_perfil);
    }

    void sem_configuracao_ou_sem_origem_ou_destino_data() {
        // The rows also fix what a refused run says: a file that can't be parsed and an empty
        // record read the same as no file at all.
        QTest::addColumn<QByteArray>("json"); // "-" for no file; %P source, %D destination
        QTest::addColumn<QString>("linha");
        QTest::newRow("no file") << QByteArray("-") << "ERROR: no scheduling configuration found.";
        QTest::newRow("broken file") << QByteArray("{\"perfil") << "ERROR: no scheduling configuration found.";
        QTest::newRow("empty record") << QByteArray("{}") << "ERROR: no scheduling configuration found.";
        // An empty path is reported as not found, so the expected line ends in a space after the
        // colon.
        QTest::newRow("source empty") << QByteArray("{\"perfil_origem\": \"\", \"pasta_destino\": \"%D\"}")
                                      << "ERROR: source profile not found on disk: ";
        QTest::newRow("source missing") << QByteArray("{\"perfil_origem\": \"%P/gone\", \"pasta_destino\": \"%D\"}")
                                        << "ERROR: source profile not found on disk: %P/gone";
        QTest::newRow("source is a file")
            << QByteArray("{\"perfil_origem\": \"%P/prefs.js\", \"pasta_destino\": \"%D\"}")
            << "ERROR: the source profile is not a readable folder: %P/prefs.js";
        QTest::newRow("no destination") << QByteArray("{\"perfil_origem\": \"%P\"}")
                                        << "ERROR: destination folder not configured.";
        QTest::newRow("empty destination") << QByteArray("{\"perfil_origem\": \"%P\", \"pasta_destino\": \"\"}")
                                           << "ERROR: destination folder not configured.";
        // The copy would lie inside the tree being read. This is refused up front from the two
        // paths, unlike a link to the destination, which is only met during the walk.
        QTest::newRow("destination inside the source")
            << QByteArray("{\"perfil_origem\": \"%P\", \"pasta_destino\": \"%P/backups\"}")
            << "ERROR: the destination folder lies inside the source profile: %P/backups";
    }
    void sem_configuracao_ou_sem_origem_ou_destino() {
        QFETCH(QByteArray, json);
        QFETCH(QString, linha);
        if (json != "-")
            salvar(QByteArray(json).replace("%P", _perfil.toUtf8()).replace("%D", _destino.toUtf8()));
        QCOMPARE(executar_backup_agendado(_opcoes), 1);
        // The whole log is compared, so a second error or an extra line also fails the row.
        QCOMPARE(mensagens(),
                 (QStringList{"--- Starting scheduled backup ---", QString(linha).replace("%P", _perfil)}));
        // Each of these cases must be refused before the destination folder is made.
        QVERIFY(!QFileInfo::exists(_destino));
    }

    void nome_base_ausente_ou_vazio_data() {
        // Separates a key that is absent from one that holds an empty string. Both fall back to
        // "Backup_Thunderbird", whereas a name such as "a/b" is refused.
        QTest::addColumn<bool>("com_chave");
        QTest::newRow("missing") << false;
        QTest::newRow("empty") << true;
    }
    void nome_base_ausente_ou_vazio() {
        QFETCH(bool, com_chave);
        salvar(QStringLiteral("{\"perfil_origem\": \"%1\", \"pasta_destino\": \"%2\"%3}")
                   .arg(_perfil, _destino, com_chave ? QStringLiteral(", \"nome_base\": \"\"") : QString())
                   .toUtf8());
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        QVERIFY(QFileInfo(QDir(_destino).filePath(QStringLiteral("Backup_Thunderbird_05-03-2025_03h00/prefs.js")))
                    .isFile());
    }

    // Two runs in one minute never share a folder.
    void mesma_hora_ganha_sufixo() {
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        const QString primeira = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        // Would be lost if the second run emptied or replaced the first folder.
        gravar(QDir(primeira).filePath(QStringLiteral("marker")), "first run");
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        QCOMPARE(ler(QDir(primeira).filePath(QStringLiteral("marker"))), QByteArray("first run"));
        QVERIFY(QFileInfo(QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00_2/prefs.js"))).isFile());
        QVERIFY(mensagens().last().endsWith(QStringLiteral("Base_05-03-2025_03h00_2'.")));
    }

    void nome_livre_sem_criar() {
        QCOMPARE(QFileInfo(nome_livre_pasta_backup_agendado(_destino, QStringLiteral("B"), MOMENTO)).fileName(),
                 QStringLiteral("B_05-03-2025_03h00"));
        // The function only works out a name; making the folder is left to the caller. Until then,
        // a second call can return the same name.
        QVERIFY(!QFileInfo::exists(_destino));
        // A file blocks the name just as a folder does. With the plain name taken by a file and
        // "_2" by a folder, the next free one is "_3".
        gravar(QDir(_destino).filePath(QStringLiteral("B_05-03-2025_03h00")), "a file takes the name too");
        QDir().mkpath(QDir(_destino).filePath(QStringLiteral("B_05-03-2025_03h00_2")));
        QCOMPARE(QFileInfo(nome_livre_pasta_backup_agendado(_destino, QStringLiteral("B"), MOMENTO)).fileName(),
                 QStringLiteral("B_05-03-2025_03h00_3"));
    }

    void arquivo_travado_data() {
        QTest::addColumn<int>("falhas");
        QTest::addColumn<int>("tentativas");
        QTest::addColumn<bool>("copiado");
        QTest::addColumn<bool>("por_trava");
        // These rows pin the limit of 20 attempts: 19 failures still end in a copy, while a file
        // that stays locked is given up after the 20th.
        QTest::newRow("locked for good") << -1 << 20 << false << true;
        QTest::newRow("free at the 4th attempt") << 3 << 4 << true << true;
        QTest::newRow("free at the 20th attempt") << 19 << 20 << true << true;
        // Only a lock passes with time: a read error is told at once with its cause.
        QTest::newRow("read error, not a lock") << -1 << 1 << false << false;
    }
    void arquivo_travado() {
        QFETCH(int, falhas);
        QFETCH(int, tentativas);
        QFETCH(bool, copiado);
        QFETCH(bool, por_trava);
        CopiadorFalho copiador;
        copiador.por_trava = por_trava;
        copiador.falhas.insert(QStringLiteral("Inbox"), falhas);
        platform::set_file_copier_para_testes(&copiador);
        salvar_padrao();
        // The exit code is 0 in each row: a file that couldn't be copied is told in the log and
        // doesn't fail the run.
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        QCOMPARE(copiador.tentativas.value(QStringLiteral("Inbox")), tentativas);
        const QString alvo = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        QCOMPARE(QFileInfo::exists(QDir(alvo).filePath(QStringLiteral("Mail/Local Folders/Inbox"))), copiado);
        // In the same folder as "Inbox", so this shows that giving up on one file doesn't stop the
        // rest of its folder.
        QVERIFY(QFileInfo::exists(QDir(alvo).filePath(QStringLiteral("Mail/Local Folders/lock.bak"))));
        const QStringList m = mensagens();
        if (copiado) {
            QCOMPARE(m.size(), 2);
            QVERIFY(m[1].startsWith(QStringLiteral("Scheduled backup completed successfully.")));
        } else {
            QCOMPARE(m.size(), 3);
            QCOMPARE(m[1], por_trava
                               ? QStringLiteral("WARNING: it wasn't possible to copy 'Inbox' (it stayed locked).")
                               : QStringLiteral("WARNING: it wasn't possible to copy 'Inbox': Input/output error."));
            QVERIFY(m[2].startsWith(
                QStringLiteral("Scheduled backup completed WITH WARNINGS: 1 file(s) not copied. Total copied: ")));
        }
    }

    // A folder that cannot be listed: the source itself ends the run with 1 before any folder is made;
    // a sub-folder is named in a warning and the end line says the copy is incomplete.
    void pasta_ilegivel_data() {
        QTest::addColumn<QString>("pasta"); // relative to the source
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QStringList>("linhas"); // after the start line; %P source, %A target
        QTest::newRow("the source") << "." << 1
                                    << QStringList{"ERROR: the source profile is not a readable folder: %P"};
        QTest::newRow("a sub-folder")
            << "Mail" << 0
            << QStringList{"WARNING: it wasn't possible to read the folder 'Mail'; its content was not copied "
                           "(Permission denied).",
                           "Scheduled backup completed WITH WARNINGS: 0 file(s) not copied. 1 folder(s) could not "
                           "be read. Total copied: 0.00 MB in '%A'."};
    }
    void pasta_ilegivel() {
        QFETCH(QString, pasta);
        QFETCH(int, codigo);
        QFETCH(QStringList, linhas);
        // For the "." row this turns "<profile>/." into the profile path itself; the handler below
        // cleans its argument the same way, so the two can be compared as text.
        const QString negada = QDir::cleanPath(QDir(_perfil).filePath(pasta));
        platform::set_listagem_para_testes([negada](const QString &p) -> std::optional<platform::ListagemPasta> {
            // No value means that this handler has nothing to say about the folder, and the normal
            // listing is used for it.
            if (QDir::cleanPath(p) != negada)
                return std::nullopt;
            platform::ListagemPasta l;
            l.erro = QStringLiteral("Permission denied");
            return l;
        });
        CopiadorFalho copiador;
        copiador.tamanho_falso.insert(QStringLiteral("prefs.js"), 0);
        platform::set_file_copier_para_testes(&copiador);
        salvar_padrao();
        const int r = executar_backup_agendado(_opcoes);
        // Reset before the first check, because a failed QCOMPARE leaves the function and
        // `cleanup` only resets the copier.
        platform::set_listagem_para_testes({});
        QCOMPARE(r, codigo);
        const QString alvo = QDir::toNativeSeparators(QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00")));
        QStringList esperadas{QStringLiteral("--- Starting scheduled backup ---")};
        for (const QString &l : linhas)
            esperadas << QString(l).replace(QStringLiteral("%P"), _perfil).replace(QStringLiteral("%A"), alvo);
        QCOMPARE(mensagens(), esperadas);
        if (codigo == 1) {
            // The source is listed before anything is made at the destination, so the failed run
            // leaves no empty folder behind.
            QVERIFY(!QFileInfo::exists(_destino));
        } else {
            QVERIFY(QFileInfo(QDir(alvo).filePath(QStringLiteral("prefs.js"))).isFile());
            // The unreadable folder isn't created in the copy, where it could pass for one that
            // was really empty. Its neighbour "ImapMail" is still made.
            QVERIFY(!QFileInfo::exists(QDir(alvo).filePath(QStringLiteral("Mail"))));
            QVERIFY(QFileInfo(QDir(alvo).filePath(QStringLiteral("ImapMail"))).isDir());
        }
    }

    void pausa_apos_cada_falha() {
        CopiadorFalho copiador;
        // Two failures with a 150 ms pause after each give the 300 ms expected below. Only a lower
        // bound is checked, as a slow machine may take longer.
        copiador.falhas.insert(QStringLiteral("prefs.js"), 2);
        platform::set_file_copier_para_testes(&copiador);
        salvar_padrao();
        _opcoes.pausa_ms = 150;
        QElapsedTimer t;
        t.start();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));
    }

    void tamanho_em_mb_com_duas_casas() {
        CopiadorFalho copiador;
        // 1610612736 is 1536 × 1048576. The sizes are split as that number less 4, then 4 and 0,
        // so the result is exact only if each file is added once. It also shows that large totals
        // stay in MB.
        copiador.tamanho_falso.insert(QStringLiteral("Inbox"), 1610612736 - 4);
        copiador.tamanho_falso.insert(QStringLiteral("lock.bak"), 4);
        copiador.tamanho_falso.insert(QStringLiteral("prefs.js"), 0);
        platform::set_file_copier_para_testes(&copiador);
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        QVERIFY2(mensagens().last().contains(QStringLiteral("Total copied: 1536.00 MB in '")),
                 qPrintable(mensagens().last()));
    }

    // A folder of the copy that cannot be made ends the run with 1, and only
    // the folder this run created is removed.
    void erro_inesperado_remove_so_a_pasta_criada() {
        salvar_padrao();
        const QString anterior = QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00"));
        // Takes the plain name, so the run under test has to create "..._2", and the folder it
        // must not touch sits right beside it.
        gravar(QDir(anterior).filePath(QStringLiteral("older")), "an earlier run of this minute");
        CopiadorFalho copiador;
        // While the first file is copied, put a file where the "Mail" folder will go.
        copiador.antes_de_copiar = [](const QString &destino) {
            // Relies on a file at the top of the copy, here "prefs.js", being copied before the
            // "Mail" folder is made; only then is its parent the root of the copy.
            const QString mail = QDir(QFileInfo(destino).absolutePath()).filePath(QStringLiteral("Mail"));
            // Keeps the hook from writing again once the name is taken.
            if (!QFileInfo::exists(mail)) {
                QFile f(mail);
                if (f.open(QIODevice::WriteOnly))
                    f.write("in the way");
            }
        };
        platform::set_file_copier_para_testes(&copiador);
        QCOMPARE(executar_backup_agendado(_opcoes), 1);
        const QStringList m = mensagens();
        QVERIFY2(m.size() >= 2 && m[1].startsWith(QStringLiteral("Unexpected ERROR during the scheduled backup: ")),
                 qPrintable(m.join('|')));
        // The half-made copy is removed whole, including the file that the hook put into it.
        QVERIFY(!QFileInfo::exists(QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00_2"))));
        QCOMPARE(ler(QDir(anterior).filePath(QStringLiteral("older"))), QByteArray("an earlier run of this minute"));
        QCOMPARE(QDir(_destino).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"Base_05-03-2025_03h00"});
    }

    void destino_impossivel_da_erro_inesperado() {
        // The path "dest/sub" is now a file, so no folder can be made in it. The source is fine,
        // so the run gets past its checks and fails on creating the folder.
        gravar(_destino, "a file where the destination goes");
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 1);
        // `value(1)` gives an empty string when there is no second line, so a short log fails the
        // check instead of reading past the list.
        QVERIFY(mensagens().value(1).startsWith(
            QStringLiteral("Unexpected ERROR during the scheduled backup: cannot create the folder")));
    }

    void log_inacessivel_nao_muda_o_resultado() {
        salvar_padrao();
        // A folder with the name of the log file can't be opened for writing. The backup matters
        // more than its log: it is still made and still returns 0.
        QDir().mkpath(QDir(pasta_dados()).filePath(QStringLiteral("log_backup_agendado.txt")));
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        QVERIFY(QFileInfo(QDir(_destino).filePath(QStringLiteral("Base_05-03-2025_03h00/prefs.js"))).isFile());
    }

    void pasta_de_dados_impossivel_termina_com_1() {
        // With a file in place of the data folder there is neither a schedule to read nor a log to
        // write, so the exit code is the only sign of the failure.
        gravar(pasta_dados(), "a file in the way");
        QCOMPARE(executar_backup_agendado(_opcoes), 1);
        // The variant without options has to give the same code.
        QCOMPARE(executar_backup_agendado_silencioso(), 1);
    }

    void linhas_se_acumulam_entre_execucoes() {
        // No schedule has been saved yet, so this run fails. It still leaves its two lines,
        // although `init` made only the ProgramData folder and not the data folder in it.
        QCOMPARE(executar_backup_agendado(_opcoes), 1);
        salvar_padrao();
        QCOMPARE(executar_backup_agendado(_opcoes), 0);
        const QStringList m = mensagens();
        // Two lines from each run: the second adds to the log and doesn't start it afresh.
        QCOMPARE(m.size(), 4);
        QCOMPARE(m.count(QStringLiteral("--- Starting scheduled backup ---")), 2);
    }
};

// Creates a QCoreApplication and no GUI application, which the class name check in the first test
// depends on.
QTEST_GUILESS_MAIN(TstBackupSilencioso)
#include "tst_backup_silencioso.moc"
