// The folder walk every reader shares: links followed wherever they point, each
// real file and folder met once, a loop of links stopped with one log line, a
// link to nowhere reported, the program's left-overs never offered as mail.
#include "mailstore/percurso_pastas.h"
#include "platform/file_identity.h"
#include "support/test_env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace mailstore;
using testsupport::write_file;

namespace {

// Builds small folder trees with links, pipes and left-over files in a temporary directory, walks
// them with percorrer_pastas and compares what the walk reported. Most tests go through percorrer,
// whose callbacks gather files, folders, unreadable entries and log lines into one Percurso with
// paths relative to the root walked; two tests set their own callbacks to watch shared visits and
// stopping. Order counts, since the lists are compared element by element. One test replaces the
// file identity lookup and has to put it back before its first check.
struct Percurso {
    QStringList arquivos; // relative to the root, '/' separated
    QStringList pastas;
    QStringList ilegiveis; // "relative: reason"
    QStringList logs;
};

// The result is worked out from the path text without resolving links, so a file reached through a
// link keeps the link's place: p/Mail/Inbox gives "Mail/Inbox" even when Mail points elsewhere.
// The root itself gives ".".
QString relativo(const QString &raiz, const QString &caminho) {
    return QDir(raiz).relativeFilePath(QDir::fromNativeSeparators(caminho));
}

// `limite`: the walk stops after that many files (a walk that leaves the profile would not end soon).
Percurso percorrer(const QString &raiz, int limite = -1) {
    Percurso p;
    VisitaPastas v;
    // Left unset when there is no limit. With limite 50 the condition first holds at the 51st
    // file, so a walk that yields 50 or fewer is not cut short. p outlives the walk, which is why
    // capturing it by reference works.
    if (limite >= 0)
        v.parar = [&p, limite] { return p.arquivos.size() > limite; };
    // Fixed here because the expected lists are compared in order and a directory listing by
    // itself promises none.
    v.ordem = OrdemPercurso::NomeSemCaixa;
    v.pasta = [&](const QString &c) { p.pastas << relativo(raiz, c); };
    v.arquivo = [&](const QString &c) { p.arquivos << relativo(raiz, c); };
    v.ilegivel = [&](const QString &c, const QString &m) {
        p.ilegiveis << relativo(raiz, c) + QStringLiteral(": ") + m;
    };
    v.log = [&](const QString &l) { p.logs << l; };
    percorrer_pastas(raiz, v);
    return p;
}

bool ligar(const QString &alvo, const QString &link) {
    // QFile::link does not create missing parents, so they are made first: p/a.sbd/up.sbd brings
    // p/a.sbd into being. If that fails, the link call returns false and the caller's QVERIFY
    // reports it.
    QDir().mkpath(QFileInfo(link).path());
    return QFile::link(alvo, link);
}

} // namespace

class TstPercursoPastas : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each layout is built under <tmp>/p (the root walked) and <tmp>/other (another disk).
    void links_seguidos_data() {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QStringList>("arquivos");
        QTest::addColumn<QStringList>("pastas");
        QTest::addColumn<int>("linhas_laco");
        QTest::addColumn<QStringList>("ilegiveis");

        // Files are listed under the link's place, Mail/Inbox, and not under other/. A folder's
        // own files come before its subfolders, hence prefs.js first.
        QTest::newRow("Mail folder moved to another disk and linked back")
            << "mail_ligado" << QStringList{"prefs.js", "Mail/Inbox", "Mail/Sent"} << QStringList{".", "Mail"} << 0
            << QStringList{};
        QTest::newRow("a linked mail file is read as mail")
            << "arquivo_ligado" << QStringList{"Inbox", "Trash"} << QStringList{"."} << 0 << QStringList{};
        QTest::newRow("two .sbd links back to their own folder: each folder once, one line per link")
            << "laco_sbd" << QStringList{"Inbox", "Inbox.sbd/Sub"} << QStringList{".", "Inbox.sbd"} << 2
            << QStringList{};
        QTest::newRow("a link back to the root")
            << "laco_raiz" << QStringList{"Inbox"} << QStringList{".", "a.sbd"} << 1 << QStringList{};
        // Both extra names start with zz_, so Inbox sorts first and is the name reported; the
        // repeats produce no log line.
        QTest::newRow("one file under two names is read once")
            << "mesmo_arquivo" << QStringList{"Inbox"} << QStringList{"."} << 0 << QStringList{};
        QTest::newRow("dangling and self-looping links are reported, never read")
            << "pendentes" << QStringList{"Inbox"} << QStringList{"."} << 0
            << QStringList{"dangling: " + MOTIVO_LINK_PENDENTE, "self: " + MOTIVO_LINK_PENDENTE};
        // Opening a pipe for reading normally waits for a writer, so a reader handed one could
        // hang.
        QTest::newRow("a pipe, also behind a link, is never offered as mail")
            << "fifo" << QStringList{"Inbox"} << QStringList{"."} << 0
            << QStringList{"fifo: " + MOTIVO_NAO_ARQUIVO_REGULAR, "to_fifo: " + MOTIVO_NAO_ARQUIVO_REGULAR};
        // The .Recovered_ folder is missing from the folder list as well, and none of the
        // left-overs is logged or reported as unreadable.
        QTest::newRow("the program's left-overs are not mail")
            << "temporarios" << QStringList{"Inbox", "Trash"} << QStringList{"."} << 0 << QStringList{};
    }

    void links_seguidos() {
        QFETCH(QString, caso);
        QFETCH(QStringList, arquivos);
        QFETCH(QStringList, pastas);
        QFETCH(int, linhas_laco);
        QFETCH(QStringList, ilegiveis);

        QTemporaryDir tmp;
        const QString p = tmp.filePath("p");
        const QString fora = tmp.filePath("other");
        QVERIFY(QDir().mkpath(p));
        if (caso == "mail_ligado") {
            QVERIFY(write_file(p + "/prefs.js", "user_pref();\n"));
            QVERIFY(write_file(fora + "/Mail/Inbox", "From a\n"));
            QVERIFY(write_file(fora + "/Mail/Sent", "From b\n"));
            QVERIFY(ligar(fora + "/Mail", p + "/Mail"));
        } else if (caso == "arquivo_ligado") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            QVERIFY(write_file(fora + "/Trash", "From b\n"));
            QVERIFY(ligar(fora + "/Trash", p + "/Trash"));
        } else if (caso == "laco_sbd") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            QVERIFY(write_file(p + "/Inbox.sbd/Sub", "From b\n"));
            QVERIFY(ligar(p + "/Inbox.sbd", p + "/Inbox.sbd/A.sbd"));
            QVERIFY(ligar(p + "/Inbox.sbd", p + "/Inbox.sbd/B.sbd"));
        } else if (caso == "laco_raiz") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            QVERIFY(ligar(p, p + "/a.sbd/up.sbd"));
        } else if (caso == "mesmo_arquivo") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            // QFile::link makes symbolic links on Unix, so the hard link needs the system call;
            // zz_hard then has the same inode as Inbox, and only the identity of the file shows
            // they are one.
            QCOMPARE(::link(QFile::encodeName(p + "/Inbox").constData(), QFile::encodeName(p + "/zz_hard").constData()),
                     0);
            QVERIFY(ligar(p + "/Inbox", p + "/zz_soft"));
        } else if (caso == "pendentes") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            QVERIFY(ligar(fora + "/nowhere", p + "/dangling"));
            QVERIFY(ligar(p + "/self", p + "/self"));
        } else if (caso == "fifo") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            QCOMPARE(::mkfifo(QFile::encodeName(p + "/fifo").constData(), 0600), 0);
            QVERIFY(ligar(p + "/fifo", p + "/to_fifo"));
        } else if (caso == "temporarios") {
            QVERIFY(write_file(p + "/Inbox", "From a\n"));
            QVERIFY(write_file(p + "/Trash", "From b\n"));
            // These contents begin with "From" like the real mail files, so only the names can
            // keep them out of the result: two suffixes, a hidden file and a hidden folder.
            QVERIFY(write_file(p + "/Inbox.tivore_tmp", "From a\n"));
            QVERIFY(write_file(p + "/Inbox.organizador_tmp", "From a\n"));
            QVERIFY(write_file(p + "/.Recovered_2026-01-01.tivore_tmp", "From a\n"));
            QVERIFY(write_file(p + "/.Recovered_x.sbd/In", "From a\n"));
        } else {
            QFAIL("unknown case");
        }

        QElapsedTimer relogio;
        relogio.start();
        const Percurso r = percorrer(p);
        QVERIFY2(relogio.elapsed() < 5000, qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(r.arquivos, arquivos);
        QCOMPARE(r.pastas, pastas);
        QCOMPARE(r.logs.size(), linhas_laco);
        for (const QString &l : r.logs)
            QVERIFY2(l.contains("link back to a folder already read"), qPrintable(l));
        QCOMPARE(r.ilegiveis, ilegiveis);
    }

    // The profile p (with prefs.js) beside another profile q; the link sits in p/Mail, the root walked.
    void links_fora_do_perfil_data() {
        QTest::addColumn<QString>("link"); // relative to p
        QTest::addColumn<QString>("alvo"); // "/", "~", or relative to the temporary folder
        QTest::addColumn<QStringList>("arquivos");
        QTest::addColumn<QString>("destino"); // what the log line says the link leads to
        const QStringList inbox{"Inbox"};
        QTest::newRow("a link to the root of the file system") << "Mail/root.sbd"
                                                               << "/" << inbox << "the root of the file system";
        QTest::newRow("a link to the home folder") << "Mail/home.sbd"
                                                   << "~" << inbox << "the home folder";
        QTest::newRow("a link to the folder that holds the profiles") << "Mail/up.sbd"
                                                                      << "." << inbox << "a folder above the profile";
        QTest::newRow("a link to the profile's own folder") << "Mail/self.sbd"
                                                            << "p" << inbox << "the profile's own folder";
        QTest::newRow("a link into another profile's mail folders") << "Mail/q.sbd"
                                                                    << "q/Mail" << inbox << "another profile's mail";
        QTest::newRow("a mail file of another profile") << "Mail/Trash"
                                                        << "q/Mail/Sent" << inbox << "another profile's mail";
        QTest::newRow("the Mail folder itself a link to the root")
            << "Mail"
            << "/" << QStringList{} << "the root of the file system";
    }

    // Such a link is skipped with one line, nothing behind it is offered, and the walk ends at once.
    void links_fora_do_perfil() {
        QFETCH(QString, link);
        QFETCH(QString, alvo);
        QFETCH(QStringList, arquivos);
        QFETCH(QString, destino);
        QTemporaryDir tmp;
        const QString p = tmp.filePath("p");
        QVERIFY(write_file(p + "/prefs.js", "user_pref();\n"));
        QVERIFY(write_file(tmp.filePath("q/prefs.js"), "user_pref();\n"));
        QVERIFY(write_file(tmp.filePath("q/Mail/Inbox"), "From q\n"));
        QVERIFY(write_file(tmp.filePath("q/Mail/Sent"), "From q\n"));
        // In the last row the link takes the name Mail; a real folder there would make ligar fail,
        // as QFile::link does not overwrite.
        if (link != "Mail")
            QVERIFY(write_file(p + "/Mail/Inbox", "From a\n"));
        // cleanPath turns "tmp/." into "tmp", the parent of both profiles. The target is absolute
        // because a relative one would be resolved from the link's own folder.
        const QString destino_real = alvo == "/"   ? QStringLiteral("/")
                                     : alvo == "~" ? QDir::homePath()
                                                   : QDir::cleanPath(tmp.filePath(alvo));
        QVERIFY(ligar(destino_real, p + u'/' + link));

        QElapsedTimer relogio;
        relogio.start();
        // The limit of 50 matters on failure: if a link to / or the home folder were followed, the
        // walk would be told to stop after 51 files and the list comparison would fail, instead of
        // the whole disk being read.
        const Percurso r = percorrer(p + "/Mail", 50);
        QVERIFY2(relogio.elapsed() < 2000, qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(r.arquivos, arquivos);
        QCOMPARE(r.logs.size(), 1);
        QVERIFY2(r.logs.first().contains(destino) && r.logs.first().contains("it was not followed"),
                 qPrintable(r.logs.first()));
        QVERIFY2(r.logs.first().contains(QDir::toNativeSeparators(p + u'/' + link)), qPrintable(r.logs.first()));
    }

    // A root that names the profile through a link is the profile: it is read.
    void raiz_ligada_ao_perfil_e_lida() {
        QTemporaryDir tmp;
        QVERIFY(write_file(tmp.filePath("p/prefs.js"), "user_pref();\n"));
        QVERIFY(write_file(tmp.filePath("p/Mail/Inbox"), "From a\n"));
        QVERIFY(ligar(tmp.filePath("p"), tmp.filePath("l")));
        // The paths are relative to l, the root as given, so prefs.js appears as if l were a plain
        // folder. Here the link is the starting point; a link to the same profile met inside
        // p/Mail is skipped.
        const Percurso r = percorrer(tmp.filePath("l"));
        QCOMPARE(r.arquivos, (QStringList{"prefs.js", "Mail/Inbox"}));
        QVERIFY2(r.logs.isEmpty(), qPrintable(r.logs.join('\n')));
    }

    // Many links to the folder they sit in used to make the walk grow without end.
    void muitos_lacos_terminam_depressa() {
        QTemporaryDir tmp;
        const QString p = tmp.filePath("p");
        QVERIFY(write_file(p + "/Inbox.sbd/Sub", "From a\n"));
        // Followed blindly, each level would show the same eight links again: 8 paths, then 64,
        // then 512. Reading the folder once leaves one file and eight log lines.
        for (int i = 0; i < 8; ++i)
            QVERIFY(ligar(p + "/Inbox.sbd", p + QStringLiteral("/Inbox.sbd/L%1.sbd").arg(i)));
        QElapsedTimer relogio;
        relogio.start();
        const Percurso r = percorrer(p);
        QVERIFY2(relogio.elapsed() < 2000, qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(r.arquivos, QStringList{"Inbox.sbd/Sub"});
        QCOMPARE(r.logs.size(), 8);
    }

    // Two walks of one run share what they met: a file reached from both roots is read once.
    void visitas_compartilhadas_entre_raizes() {
        QTemporaryDir tmp;
        QVERIFY(write_file(tmp.filePath("a/Inbox"), "From a\n"));
        QVERIFY(ligar(tmp.filePath("a/Inbox"), tmp.filePath("b/Inbox")));
        QVERIFY(write_file(tmp.filePath("b/Own"), "From b\n"));
        QStringList lidos;
        VisitaPastas v;
        v.arquivo = [&](const QString &c) { lidos << QFileInfo(c).fileName(); };
        // One object goes to both calls. b/Inbox leads to the file already met as a/Inbox and is
        // skipped, giving Inbox, Own; with a fresh object for the second walk Inbox would come
        // twice.
        VisitasPorIdentidade visitas;
        percorrer_pastas(tmp.filePath("a"), v, visitas);
        percorrer_pastas(tmp.filePath("b"), v, visitas);
        QCOMPARE(lidos, (QStringList{"Inbox", "Own"}));
    }

    // Folders (and files) on two disks may carry the same inode number: each is read, only
    // the same device and inode is one folder. The second disk is played by reporting other
    // device numbers for what lies below "second".
    void mesmo_inode_em_outro_disco_e_lido_data() {
        QTest::addColumn<bool>("inodes_tambem_nos_arquivos");
        // Here the two Inbox files keep their real inode numbers; in the next row both get 4343
        // and differ by device alone.
        QTest::newRow("folders share an inode number") << false;
        QTest::newRow("folders and their files share inode numbers") << true;
    }

    void mesmo_inode_em_outro_disco_e_lido() {
        QFETCH(bool, inodes_tambem_nos_arquivos);
        QTemporaryDir tmp;
        const QString raiz = tmp.filePath("p");
        QVERIFY(write_file(raiz + "/first/Inbox", "From a\n"));
        QVERIFY(write_file(raiz + "/second/Inbox", "From b\n"));
        const QString primeira = QFileInfo(raiz + "/first").canonicalFilePath();
        const QString segunda = QFileInfo(raiz + "/second").canonicalFilePath();
        // The function captures by value, so it holds its own copies of the paths for as long as
        // it stays installed.
        platform::set_identidade_para_testes(
            [=](const QString &caminho, const platform::IdentidadeArquivo &lida) -> platform::IdentidadeArquivo {
                const QString c = QFileInfo(caminho).canonicalFilePath();
                // The added '/' keeps a sibling such as second2 from matching as if it lay below
                // second.
                const bool na_segunda = c == segunda || c.startsWith(segunda + u'/');
                const bool na_primeira = c == primeira || c.startsWith(primeira + u'/');
                if (!na_primeira && !na_segunda)
                    return lida;
                const quint64 disco = na_segunda ? 9000 : 8000;
                // Same inode 4242 for both folders, device 8000 for one and 9000 for the other: an
                // identity by inode alone would drop the second folder as already read.
                if (c == primeira || c == segunda)
                    return {disco, 4242};
                return {disco, inodes_tambem_nos_arquivos ? 4343 : lida.numero};
            });
        const Percurso r = percorrer(raiz);
        // Asked while the replacement is still active; afterwards the real numbers would answer
        // and the check would prove nothing about equal inodes.
        const bool mesmo = platform::mesmo_arquivo(primeira, segunda);
        // Put back before the first QCOMPARE: a failed check returns at once, and the replacement
        // would then stay in place for the tests that follow.
        platform::set_identidade_para_testes({});
        QCOMPARE(r.arquivos, (QStringList{"first/Inbox", "second/Inbox"}));
        QCOMPARE(r.pastas, (QStringList{".", "first", "second"}));
        QVERIFY2(r.logs.isEmpty(), qPrintable(r.logs.join('\n')));
        QVERIFY(!mesmo);
    }

    void parar_interrompe() {
        QTemporaryDir tmp;
        QVERIFY(write_file(tmp.filePath("p/a"), "x"));
        QVERIFY(write_file(tmp.filePath("p/b"), "x"));
        int lidos = 0;
        VisitaPastas v;
        v.arquivo = [&](const QString &) { ++lidos; };
        // Turns true after the first file, so the walk has to ask between two files of one folder;
        // whichever of a and b comes second is not offered.
        v.parar = [&] { return lidos >= 1; };
        percorrer_pastas(tmp.filePath("p"), v);
        QCOMPARE(lidos, 1);
    }
};

QTEST_GUILESS_MAIN(TstPercursoPastas)
#include "tst_percurso_pastas.moc"
