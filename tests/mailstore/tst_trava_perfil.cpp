// One writing operation per profile: the lock refuses a second holder in
// another process or on another thread, lets the holding thread nest, names
// the holder, and is gone when its process dies.
#include "mailstore/trava_perfil.h"

#include "mailstore/naming.h"
#include "mailstore/substituicao_verificada.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

using namespace mailstore;

class TstTravaPerfil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void raiz_do_perfil();
    void um_perfil_por_qualquer_caminho_data();
    void um_perfil_por_qualquer_caminho();
    void outro_fio_recusado_mesmo_fio_aninha();
    void outro_processo_recusado_ate_morrer();
    void temporarios_de_execucao_morta_removidos_ao_travar();
    void temporario_de_outro_processo_vivo_fica_data();
    void temporario_de_outro_processo_vivo_fica();
    void limpeza_nao_sai_do_perfil_data();
    void limpeza_nao_sai_do_perfil();
};

void TstTravaPerfil::raiz_do_perfil() {
    QTemporaryDir d;
    const QString perfil = d.path() + QStringLiteral("/abcd.default-release");
    QVERIFY(QDir().mkpath(perfil + QStringLiteral("/Mail/Local Folders/Inbox.sbd")));
    QFile prefs(perfil + QStringLiteral("/prefs.js"));
    QVERIFY(prefs.open(QIODevice::WriteOnly));
    prefs.close();
    const QString inbox = perfil + QStringLiteral("/Mail/Local Folders/Inbox");
    QFile f(inbox);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString canon = QFileInfo(perfil).canonicalFilePath();
    QCOMPARE(raiz_perfil_de(inbox), canon);
    QCOMPARE(raiz_perfil_de(perfil + QStringLiteral("/Mail/Local Folders/Inbox.sbd")), canon);
    QCOMPARE(raiz_perfil_de(perfil), canon);
    // No prefs.js: the parent of "Mail" is the profile.
    QVERIFY(prefs.remove());
    QCOMPARE(raiz_perfil_de(inbox), canon);
    // Nothing that looks like a profile: the file's own folder.
    const QString solto = d.path() + QStringLiteral("/solto.mbox");
    QFile s(solto);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.close();
    QCOMPARE(raiz_perfil_de(solto), QFileInfo(d.path()).canonicalFilePath());
}

// Every path into one profile (an ImapMail file, a Local Folders file, the profile
// reached through a link to it) finds that profile, so its lock covers them all: while
// one thread holds the profile, another is refused on each of them.
void TstTravaPerfil::um_perfil_por_qualquer_caminho_data() {
    QTest::addColumn<QString>("caminho"); // below the temporary folder; "link" leads to "real"
    QTest::addColumn<bool>("com_prefs");
    for (const bool prefs : {false, true}) {
        const char *sufixo = prefs ? ", with prefs.js" : ", no prefs.js";
        const auto linha = [&](const char *nome, const char *caminho) {
            QTest::newRow(qPrintable(QString::fromLatin1(nome) + QString::fromLatin1(sufixo)))
                << QString::fromLatin1(caminho) << prefs;
        };
        linha("ImapMail file", "real/ImapMail/imap.example.com/INBOX");
        linha("ImapMail sub-folder file", "real/ImapMail/imap.example.com/INBOX.sbd/Sent");
        linha("ImapMail server folder", "real/ImapMail/imap.example.com");
        linha("Local Folders file", "real/Mail/Local Folders/Inbox");
        linha("ImapMail file through a link", "link/ImapMail/imap.example.com/INBOX");
        linha("Local Folders file through a link", "link/Mail/Local Folders/Inbox");
        linha("the profile through a link", "link");
        linha("the profile", "real");
        // Account folders whose target lies outside the profile: still the profile's mail.
        linha("a linked account folder's file", "real/Mail/pop.example.com/Inbox");
        linha("a linked account folder", "real/Mail/pop.example.com");
        linha("a linked ImapMail server's sub-folder file", "real/ImapMail/imap2.example.com/INBOX.sbd/Sent");
        linha("a linked account folder's file through the profile's link", "link/Mail/pop.example.com/Inbox");
    }
}

void TstTravaPerfil::um_perfil_por_qualquer_caminho() {
    QFETCH(QString, caminho);
    QFETCH(bool, com_prefs);
    QTemporaryDir d;
    const QString real = d.filePath(QStringLiteral("real"));
    for (const char *arquivo : {"/ImapMail/imap.example.com/INBOX", "/ImapMail/imap.example.com/INBOX.sbd/Sent",
                                "/Mail/Local Folders/Inbox"}) {
        const QString c = real + QLatin1String(arquivo);
        QVERIFY(QDir().mkpath(QFileInfo(c).path()));
        QFile f(c);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    for (const char *arquivo : {"/fora/pop/Inbox", "/fora/imap/INBOX.sbd/Sent"}) {
        const QString c = d.path() + QLatin1String(arquivo);
        QVERIFY(QDir().mkpath(QFileInfo(c).path()));
        QFile f(c);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    if (com_prefs) {
        QFile prefs(real + QStringLiteral("/prefs.js"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(real, d.filePath(QStringLiteral("link"))));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("fora/pop")), real + QStringLiteral("/Mail/pop.example.com")));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("fora/imap")), real + QStringLiteral("/ImapMail/imap2.example.com")));
    const QString canon = QFileInfo(real).canonicalFilePath();
    const QString alvo = d.filePath(caminho);
    QCOMPARE(raiz_perfil_de(alvo), canon);

    auto t = tomar_trava_perfil(alvo, QStringLiteral("duplicate removal"));
    QVERIFY2(t, qPrintable(t.erro));
    const QString erro_outro = std::async(std::launch::async, [&] {
                                   auto c = tomar_trava_perfil(real, QStringLiteral("slimming"));
                                   return c ? QStringLiteral("taken") : c.erro;
                               }).get();
    QVERIFY2(erro_outro.contains(QStringLiteral("duplicate removal")), qPrintable(erro_outro));
}

void TstTravaPerfil::outro_fio_recusado_mesmo_fio_aninha() {
    QTemporaryDir d;
    {
        auto a = tomar_trava_perfil(d.path(), QStringLiteral("duplicate removal"));
        QVERIFY2(a, qPrintable(a.erro));
        auto b = tomar_trava_perfil(d.path() + QStringLiteral("/x"), QStringLiteral("restore"));
        QVERIFY2(b, qPrintable(b.erro)); // same thread: nested
        QCOMPARE(operacao_que_trava(d.path()), QStringLiteral("duplicate removal"));
        const QString erro_outro = std::async(std::launch::async, [&] {
                                       auto c = tomar_trava_perfil(d.path(), QStringLiteral("slimming"));
                                       return c ? QString() : c.erro;
                                   }).get();
        QVERIFY(erro_outro.contains(QStringLiteral("duplicate removal")));
    }
    // All released: another thread gets it.
    const bool livre = std::async(std::launch::async, [&] {
                           return bool(tomar_trava_perfil(d.path(), QStringLiteral("slimming")));
                       }).get();
    QVERIFY(livre);
    QVERIFY(operacao_que_trava(d.path()).isEmpty());
}

void TstTravaPerfil::outro_processo_recusado_ate_morrer() {
    QTemporaryDir d;
    int canal[2];
    QCOMPARE(::pipe(canal), 0);
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        auto t = tomar_trava_perfil(d.path(), QStringLiteral("mail transfer"));
        const char c = t ? '1' : '0';
        (void)!::write(canal[1], &c, 1);
        ::pause(); // held until killed
        ::_exit(0);
    }
    ::close(canal[1]);
    char c = 0;
    QCOMPARE(::read(canal[0], &c, 1), ssize_t(1));
    QCOMPARE(c, '1');
    auto recusa = tomar_trava_perfil(d.path(), QStringLiteral("duplicate removal"));
    QVERIFY(!recusa);
    QVERIFY2(recusa.erro.contains(QStringLiteral("mail transfer")), qPrintable(recusa.erro));
    QVERIFY(recusa.erro.contains(QString::number(filho)));
    QCOMPARE(operacao_que_trava(d.path()), QStringLiteral("mail transfer"));
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);
    ::close(canal[0]);
    auto depois = tomar_trava_perfil(d.path(), QStringLiteral("duplicate removal"));
    QVERIFY2(depois, qPrintable(depois.erro));
}

namespace {

void gravar(const QString &caminho, const QByteArray &dados) {
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(dados);
}

} // namespace

// What a killed run left anywhere in the profile's mail folders goes when the next
// run takes the lock; the user's own files of like names, links and a run that
// still holds the lock are never touched.
void TstTravaPerfil::temporarios_de_execucao_morta_removidos_ao_travar() {
    QTemporaryDir d;
    const QString perfil = d.path() + QStringLiteral("/p.default");
    gravar(perfil + QStringLiteral("/prefs.js"), "");
    const QString lf = perfil + QStringLiteral("/Mail/Local Folders");
    gravar(lf + QStringLiteral("/Inbox"), "From a\n");
    gravar(lf + QStringLiteral("/Archives.sbd/2024"), "From a\n");
    const QStringList restos = {
        lf + QStringLiteral("/.Inbox.3fa9c0.tivore_tmp"),
        lf + QStringLiteral("/Archives.sbd/.2024.ffffffffffff.tivore_tmp"),
        lf + QStringLiteral("/.Missing_20260101_101010.a1.tivore_tmp"), // an export never renamed into place
        perfil + QStringLiteral("/ImapMail/imap.example.com/.INBOX.0.tivore_tmp"),
        lf + QStringLiteral("/Inbox.5f3a9c.tivore_tmp"), // an earlier version's, beside its file
    };
    const QStringList do_usuario = {
        lf + QStringLiteral("/Inbox.before-cleanup"),
        lf + QStringLiteral("/.Inbox.something"),
        lf + QStringLiteral("/.Inbox.tivore_tmp"),
        lf + QStringLiteral("/.Inbox.XYZ.tivore_tmp"),
        lf + QStringLiteral("/Orphan.5f3a9c.tivore_tmp"),            // no "Orphan" beside it
        lf + QStringLiteral("/.Inbox.12345678901234567.tivore_tmp"), // longer than the program makes
        perfil + QStringLiteral("/.Inbox.3fa9c0.tivore_tmp"),        // outside Mail and ImapMail
    };
    // While another process holds the lock, nothing is removed (the files appear once it holds it).
    int canal[2];
    QCOMPARE(::pipe(canal), 0);
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        auto t = tomar_trava_perfil(perfil, QStringLiteral("mail transfer"));
        const char c = t ? '1' : '0';
        (void)!::write(canal[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(canal[1]);
    char c = 0;
    QCOMPARE(::read(canal[0], &c, 1), ssize_t(1));
    ::close(canal[0]);
    for (const QString &c : restos + do_usuario)
        gravar(c, "From half\n");
    QTemporaryDir fora;
    gravar(fora.filePath(QStringLiteral("alvo")), "not ours\n");
    const QString link = lf + QStringLiteral("/.Inbox.77.tivore_tmp");
    QVERIFY(QFile::link(fora.filePath(QStringLiteral("alvo")), link));

    QVERIFY(!tomar_trava_perfil(perfil, QStringLiteral("duplicate removal")));
    for (const QString &r : restos)
        QVERIFY2(QFileInfo::exists(r), qPrintable(r)); // the live run may own them
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);

    const ResultadoTravaPerfil t = tomar_trava_perfil(lf + QStringLiteral("/Inbox"), QStringLiteral("slimming"));
    QVERIFY2(t, qPrintable(t.erro));
    for (const QString &r : restos)
        QVERIFY2(!QFileInfo::exists(r), qPrintable(r));
    for (const QString &u : do_usuario)
        QVERIFY2(QFileInfo::exists(u), qPrintable(u));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(lf + QStringLiteral("/Inbox")));
    QVERIFY2(t.reparos.join(u'\n').contains(QStringLiteral(".Inbox.3fa9c0.tivore_tmp")),
             qPrintable(t.reparos.join(u'\n')));
}

// The rewrite a second process is making (its lock held elsewhere: another path's profile, before one path
// gave one lock) keeps its temporary while that process lives: taking this profile's lock, or the next
// rewrite of the same file, never deletes it, in Local Folders or behind a linked account folder. Once the
// process is dead, the same clean-up removes it.
void TstTravaPerfil::temporario_de_outro_processo_vivo_fica_data() {
    QTest::addColumn<QString>("arquivo");    // relative to the profile
    QTest::addColumn<bool>("na_regravacao"); // cleaned by a rewrite of the file, not by the lock
    QTest::newRow("in Local Folders, at the lock") << "Mail/Local Folders/Inbox" << false;
    QTest::newRow("in a linked account folder, at the lock") << "Mail/pop.example.com/Inbox" << false;
    QTest::newRow("beside the file, at its next rewrite") << "Mail/Local Folders/Inbox" << true;
}

void TstTravaPerfil::temporario_de_outro_processo_vivo_fica() {
    QFETCH(QString, arquivo);
    QFETCH(bool, na_regravacao);
    QTemporaryDir d;
    const QString perfil = d.path() + QStringLiteral("/p.default");
    gravar(perfil + QStringLiteral("/prefs.js"), "");
    gravar(perfil + QStringLiteral("/Mail/Local Folders/Inbox"), "From a\n");
    gravar(d.path() + QStringLiteral("/fora/pop/Inbox"), "From b\n");
    QVERIFY(QFile::link(d.path() + QStringLiteral("/fora/pop"), perfil + QStringLiteral("/Mail/pop.example.com")));
    const QString alvo = QFileInfo(perfil + u'/' + arquivo).canonicalFilePath();

    int canal[2];
    QCOMPARE(::pipe(canal), 0);
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        SubstitutoVerificado s;
        QByteArray caminho;
        if (s.criar(alvo) && s.escrever("From half\n"))
            caminho = QFile::encodeName(s.caminho());
        (void)!::write(canal[1], caminho.constData(), size_t(caminho.size()));
        ::close(canal[1]);
        ::pause(); // writing until killed
        ::_exit(0);
    }
    ::close(canal[1]);
    QByteArray lido(4096, '\0');
    const ssize_t n = ::read(canal[0], lido.data(), size_t(lido.size()));
    ::close(canal[0]);
    const QString temporario = QFile::decodeName(lido.left(qsizetype(qMax<ssize_t>(n, 0))));
    QVERIFY2(QFileInfo(temporario).isFile(), qPrintable(temporario));
    // Still the hidden form every scan skips, named after the file it replaces.
    QCOMPARE(final_de_temporario_oculto(QFileInfo(temporario).fileName()).value_or(QString()), QStringLiteral("Inbox"));
    const auto limpar = [&] {
        if (na_regravacao) {
            remover_temporarios_abandonados(alvo);
            return QString();
        }
        const ResultadoTravaPerfil t =
            tomar_trava_perfil(perfil + QStringLiteral("/Mail/Local Folders"), QStringLiteral("mail transfer"));
        return t ? t.reparos.join(u'\n') : t.erro;
    };
    const QString enquanto_vivo = limpar();
    const bool ficou = QFileInfo(temporario).isFile();
    ::kill(filho, SIGKILL);
    ::waitpid(filho, nullptr, 0);
    QVERIFY2(ficou, qPrintable(enquanto_vivo));
    const QString depois = limpar();
    QVERIFY(!QFileInfo::exists(temporario));
    if (!na_regravacao)
        QVERIFY2(depois.contains(QFileInfo(temporario).fileName()), qPrintable(depois));
}

// The lock's clean-up walks only this profile's mail: a link in Mail into another profile, to the folder
// that holds the profiles or to "/" is skipped with one line, and what a killed run left there stays.
void TstTravaPerfil::limpeza_nao_sai_do_perfil_data() {
    QTest::addColumn<QString>("alvo"); // "/" or relative to the temporary folder
    QTest::newRow("a link into another profile's mail folders") << "q.default/Mail";
    QTest::newRow("a link to the folder that holds the profiles") << ".";
    QTest::newRow("a link to the root of the file system") << "/";
}

void TstTravaPerfil::limpeza_nao_sai_do_perfil() {
    QFETCH(QString, alvo);
    QTemporaryDir d;
    const QString raiz = QFileInfo(d.path()).canonicalFilePath();
    const QString perfil = raiz + QStringLiteral("/p.default");
    const QString outro = raiz + QStringLiteral("/q.default");
    gravar(perfil + QStringLiteral("/prefs.js"), "");
    gravar(outro + QStringLiteral("/prefs.js"), "");
    gravar(perfil + QStringLiteral("/Mail/Local Folders/Inbox"), "From a\n");
    gravar(outro + QStringLiteral("/Mail/Local Folders/Inbox"), "From b\n");
    const QString proprio = perfil + QStringLiteral("/Mail/Local Folders/.Inbox.3fa9c0.tivore_tmp");
    const QString alheio = outro + QStringLiteral("/Mail/Local Folders/.Inbox.3fa9c0.tivore_tmp");
    gravar(proprio, "From half\n");
    gravar(alheio, "From half\n");
    const QString link = perfil + QStringLiteral("/Mail/elsewhere.sbd");
    QVERIFY(QFile::link(alvo == u"/" ? alvo : QDir::cleanPath(raiz + u'/' + alvo), link));
    // Whatever happens, nothing outside this test's folder is ever removed.
    platform::InjecaoFalhas guarda;
    guarda.antes_do_passo = [raiz](platform::PassoEscrita passo, const QString &caminho) {
        if (passo == platform::PassoEscrita::Remocao && !caminho.startsWith(raiz + u'/')) {
            qWarning("removal outside the test's folder refused: %s", qUtf8Printable(caminho));
            ::_exit(3);
        }
    };
    platform::set_injecao_falhas_para_testes(guarda);
    QElapsedTimer relogio;
    relogio.start();
    const ResultadoTravaPerfil t = tomar_trava_perfil(perfil, QStringLiteral("duplicate removal"));
    const qint64 ms = relogio.elapsed();
    platform::set_injecao_falhas_para_testes(std::nullopt);
    QVERIFY2(t, qPrintable(t.erro));
    QVERIFY2(ms < 2000, qPrintable(QString::number(ms)));
    QVERIFY(!QFileInfo::exists(proprio));
    QVERIFY(QFileInfo::exists(alheio));
    QVERIFY(QFileInfo(link).isSymLink());
    const QStringList fora = t.reparos.filter(QStringLiteral("it was not followed"));
    QCOMPARE(fora.size(), 1);
    QVERIFY2(fora.first().contains(QDir::toNativeSeparators(link)), qPrintable(fora.first()));
}

QTEST_GUILESS_MAIN(TstTravaPerfil)
#include "tst_trava_perfil.moc"
