/*
 * Works out a socket or pipe name that belongs to this user and tells whether the other end of a
 * connection runs as the same user. On Linux candidate folders go through one check of type, owner
 * and mode; on Windows the user's SID becomes part of the name. The peer is compared with the
 * identity of this process, and one that cannot be read counts as a mismatch. The test overrides
 * share one mutex with the code that reads them.
 */
#include "platform/canal_usuario.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>
#include <vector>
#else
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// Guards both overrides below. It is not recursive, so uid_proprio() must not be called while
// holding it.
QMutex g_mutex;
std::function<ParDoCanal(qintptr, LadoCanal)> g_par_teste;
std::optional<unsigned> g_uid_teste;

#ifdef Q_OS_WIN

QString sid_do_processo(HANDLE processo) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(processo, TOKEN_QUERY, &token))
        return QString();
    QString sid;
    DWORD n = 0;
    // This call is expected to fail: it only leaves in `n` the bytes that the token's user needs.
    // The SID read next points into that same buffer, so the buffer must outlive the conversion to
    // text.
    GetTokenInformation(token, TokenUser, nullptr, 0, &n);
    if (n > 0) {
        std::vector<unsigned char> dados(n);
        LPWSTR texto = nullptr;
        if (GetTokenInformation(token, TokenUser, dados.data(), n, &n) &&
            ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER *>(dados.data())->User.Sid, &texto)) {
            sid = QString::fromWCharArray(texto);
            LocalFree(texto);
        }
    }
    CloseHandle(token);
    return sid;
}

QString sid_do_usuario() {
    return sid_do_processo(GetCurrentProcess());
}

#else

unsigned uid_proprio() {
    QMutexLocker lock(&g_mutex);
    return g_uid_teste ? *g_uid_teste : unsigned(::geteuid());
}

QString texto_errno(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// Empty when nobody but this user can put anything into `pasta`; else why not.
QString motivo_pasta_alheia(const QString &pasta) {
    struct stat st {};
    // lstat, so that a link is seen as a link and refused instead of its target being judged.
    if (::lstat(QFile::encodeName(pasta).constData(), &st) != 0)
        return QStringLiteral("the folder %1 cannot be read (%2)").arg(pasta, texto_errno(errno));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1 is a link, not a folder of this user's own").arg(pasta);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(pasta);
    if (unsigned(st.st_uid) != uid_proprio())
        return QStringLiteral("the folder %1 belongs to another user (user id %2)").arg(pasta).arg(st.st_uid);
    // One permission bit for group or others is enough to refuse: 0700 & 077 is 0 and passes, 0750
    // & 077 is 050 and the message shows mode 0750.
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("the folder %1 is open to other users (mode %2)")
            .arg(pasta)
            .arg(unsigned(st.st_mode & 07777), 4, 8, QLatin1Char('0'));
    return QString();
}

#endif

} // namespace

EnderecoCanal endereco_canal_do_usuario(const QString &nome) {
    EnderecoCanal r;
#ifdef Q_OS_WIN
    const QString sid = sid_do_usuario();
    if (sid.isEmpty()) {
        r.erro = QStringLiteral("this user's security identifier could not be read");
        return r;
    }
    r.endereco = nome + QLatin1Char('_') + sid;
    r.ok = true;
    return r;
#else
    const QString uid = QString::number(uid_proprio());
    QString pasta;
    QString recusa;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        // A folder that was set but refused leads straight to the temp folder, without trying
        // /run/user; the reason is kept and shown only if the temp folder fails the same check.
        recusa = QDir::isAbsolutePath(runtime)
                     ? motivo_pasta_alheia(runtime)
                     : QStringLiteral("XDG_RUNTIME_DIR (%1) is not an absolute path").arg(runtime);
        if (recusa.isEmpty())
            pasta = runtime;
    } else {
        // A process that cron starts has no XDG_RUNTIME_DIR; the window's session has it here.
        const QString padrao = QStringLiteral("/run/user/") + uid;
        // A default folder that fails the check is passed over in silence, and the temp folder is
        // used.
        if (QFileInfo::exists(padrao) && motivo_pasta_alheia(padrao).isEmpty())
            pasta = padrao;
    }
    if (pasta.isEmpty()) {
        const QString propria = QDir(QDir::tempPath()).filePath(QStringLiteral("TivoreTool-") + uid);
        // An existing entry is accepted here because the check that follows judges whatever is
        // there, new or old.
        if (::mkdir(QFile::encodeName(propria).constData(), 0700) != 0 && errno != EEXIST) {
            r.erro = QStringLiteral("the folder %1 could not be created (%2)").arg(propria, texto_errno(errno));
            return r;
        }
        const QString motivo = motivo_pasta_alheia(propria);
        if (!motivo.isEmpty()) {
            r.erro = recusa.isEmpty() ? motivo : recusa + QStringLiteral(", and ") + motivo;
            return r;
        }
        pasta = propria;
    }
    r.endereco = QDir(pasta).filePath(nome);
    // Measured in encoded bytes, not characters; `>=` leaves room for the closing zero, so with
    // the 108 bytes of Linux the longest path is 107.
    if (size_t(QFile::encodeName(r.endereco).size()) >= sizeof(sockaddr_un{}.sun_path)) {
        r.erro = QStringLiteral("the socket's path %1 is longer than a local socket's may be").arg(r.endereco);
        return r;
    }
    r.ok = true;
    return r;
#endif
}

ParDoCanal par_do_canal(qintptr descritor, LadoCanal lado) {
    std::function<ParDoCanal(qintptr, LadoCanal)> teste;
    {
        // The function is copied and the lock released before the call, so the override may itself
        // use functions that take the mutex.
        QMutexLocker lock(&g_mutex);
        teste = g_par_teste;
    }
    if (teste)
        return teste(descritor, lado);
    ParDoCanal p;
#ifdef Q_OS_WIN
    HANDLE pipe = reinterpret_cast<HANDLE>(descritor);
    ULONG pid = 0;
    // Each end asks for the opposite one: a client for the pipe's server process, a server for its
    // client.
    const BOOL achou =
        lado == LadoCanal::Cliente ? GetNamedPipeServerProcessId(pipe, &pid) : GetNamedPipeClientProcessId(pipe, &pid);
    if (!achou) {
        p.descricao = QStringLiteral("an unknown process (the pipe does not name it)");
        return p;
    }
    QString sid;
    if (HANDLE processo = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid)) {
        sid = sid_do_processo(processo);
        CloseHandle(processo);
    }
    // The empty test keeps two unreadable SIDs from counting as equal.
    p.mesmo_usuario = !sid.isEmpty() && sid == sid_do_usuario();
    p.descricao =
        QStringLiteral("process %1 of user %2").arg(pid).arg(sid.isEmpty() ? QStringLiteral("(unknown)") : sid);
    return p;
#else
    (void)lado;
    struct ucred cred {};
    socklen_t tamanho = sizeof(cred);
    if (descritor < 0) {
        p.descricao = QStringLiteral("an unknown user (the connection is gone)");
        return p;
    }
    if (::getsockopt(int(descritor), SOL_SOCKET, SO_PEERCRED, &cred, &tamanho) != 0 || tamanho != sizeof(cred)) {
        p.descricao = QStringLiteral("an unknown user (the socket does not say: %1)").arg(texto_errno(errno));
        return p;
    }
    p.mesmo_usuario = unsigned(cred.uid) == uid_proprio();
    p.descricao = QStringLiteral("user id %1 (process %2)").arg(cred.uid).arg(cred.pid);
    return p;
#endif
}

void set_par_do_canal_para_testes(std::function<ParDoCanal(qintptr, LadoCanal)> resposta) {
    QMutexLocker lock(&g_mutex);
    g_par_teste = std::move(resposta);
}

void set_uid_proprio_para_testes(std::optional<unsigned> uid) {
    QMutexLocker lock(&g_mutex);
    g_uid_teste = uid;
}

} // namespace platform
