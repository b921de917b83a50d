/*
 * Copies single files, lists folders, creates, classifies and deletes entries, and tests whether a
 * file is held by another program. Three of these can be replaced: file_copier() returns the
 * installed copier or else the native one, while listar_pasta and arquivo_trava_em_uso ask their
 * hook first and go on to the system when it gives no value. Copying and listing have separate
 * bodies for Windows and Linux with the same result types. In those results `ok` stays false until
 * everything has succeeded.
 */
#include "platform/file_copier.h"

#include "platform/nomes_nativos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

// Declared ahead because listar_pasta calls it before its two platform versions are defined.
ListagemPasta listar_pasta_real(const QString &pasta);

namespace {

// A path for std::filesystem: on Linux its very bytes, so a name that is not UTF-8 is no error.
std::filesystem::path caminho_fs(const QString &caminho) {
#ifdef Q_OS_WIN
    return std::filesystem::path(caminho.toStdU16String());
#else
    return std::filesystem::path(bytes_de_nome(caminho).toStdString());
#endif
}

class CopiadorNativo final : public FileCopier {
public:
    ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) override {
        return copiar_arquivo_nativo(origem, destino);
    }
};

CopiadorNativo &copiador_nativo() {
    static CopiadorNativo c;
    return c;
}

std::atomic<FileCopier *> g_copiador_teste{nullptr};
std::mutex g_trava_mutex;
std::function<std::optional<bool>(const QString &)> g_trava_teste;
std::mutex g_listagem_mutex;
std::function<std::optional<ListagemPasta>(const QString &)> g_listagem_teste;

#ifndef Q_OS_WIN
QString texto_errno(int e) {
    return QString::fromLocal8Bit(std::strerror(e));
}

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    // A negative value means nothing to close, which is how copiar_arquivo_nativo takes the
    // descriptor back before its own close.
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

ResultadoCopiaArquivo falha_errno(int e) {
    ResultadoCopiaArquivo r;
    r.erro = texto_errno(e);
    // Held by someone else: the Linux counterparts of a sharing violation.
    r.bloqueado = (e == EBUSY || e == ETXTBSY || e == EAGAIN);
    return r;
}

// Copies the whole content from `in` to `out`; returns 0 or the errno.
int copiar_conteudo(int in, int out, off_t tamanho) {
    // Only bounds the first loop; the read loop below goes to the real end. With a size of 5 MB
    // and a file that has meanwhile grown to 6 MB, the kernel copies 5 and the reads bring the
    // last 1.
    off_t restante = tamanho;
    bool usar_copy_file_range = true;
    while (restante > 0 && usar_copy_file_range) {
        // Null offsets make the call use and advance both descriptors' own positions, so the read
        // loop continues exactly where this one stopped. A short count just means another round.
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(restante), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // These say that the kernel or the file systems cannot copy this way, not that the
            // content is unreadable, so the plain loop takes over.
            if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) {
                usar_copy_file_range = false;
                break;
            }
            return errno;
        }
        if (n == 0)
            break; // the file shrank while being copied; the rest is read below
        restante -= n;
    }
    // Fallback, and the tail of a file that grew or shrank meanwhile: plain reads to the end.
    static thread_local char buffer[1 << 20];
    for (;;) {
        const ssize_t lidos = ::read(in, buffer, sizeof buffer);
        if (lidos < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (lidos == 0)
            return 0;
        ssize_t feito = 0;
        while (feito < lidos) {
            const ssize_t w = ::write(out, buffer + feito, static_cast<size_t>(lidos - feito));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            feito += w;
        }
    }
}
#endif

} // namespace

void set_listagem_para_testes(std::function<std::optional<ListagemPasta>(const QString &)> f) {
    std::lock_guard<std::mutex> l(g_listagem_mutex);
    g_listagem_teste = std::move(f);
}

ListagemPasta listar_pasta(const QString &pasta) {
    {
        // The hook runs with the mutex held, so it must not call listar_pasta or install another
        // hook.
        std::lock_guard<std::mutex> l(g_listagem_mutex);
        if (g_listagem_teste)
            if (std::optional<ListagemPasta> r = g_listagem_teste(pasta))
                return *r;
    }
    return listar_pasta_real(pasta);
}

FileCopier &file_copier() {
    FileCopier *t = g_copiador_teste.load();
    return t ? *t : static_cast<FileCopier &>(copiador_nativo());
}

void set_file_copier_para_testes(FileCopier *copier) {
    g_copiador_teste.store(copier);
}

#ifdef Q_OS_WIN

ResultadoCopiaArquivo copiar_arquivo_nativo(const QString &origem, const QString &destino) {
    ResultadoCopiaArquivo r;
    const std::wstring o = QDir::toNativeSeparators(origem).toStdWString();
    const std::wstring d = QDir::toNativeSeparators(destino).toStdWString();
    // A read-only leftover of an earlier attempt would refuse to be replaced.
    const DWORD attrs = GetFileAttributesW(d.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(d.c_str(), attrs & ~FILE_ATTRIBUTE_READONLY);
    if (!CopyFileW(o.c_str(), d.c_str(), FALSE)) { // keeps the last-write time
        const DWORD e = GetLastError();
        r.bloqueado = (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION);
        r.erro = QString::fromStdString(std::system_category().message(static_cast<int>(e)));
        return r;
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(d.c_str(), GetFileExInfoStandard, &data)) {
        r.erro = QString::fromStdString(std::system_category().message(static_cast<int>(GetLastError())));
        return r;
    }
    // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 give
    // 4294967301. The size is read from the finished copy, not from the source.
    r.bytes = (static_cast<qint64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    r.ok = true;
    return r;
}

ListagemPasta listar_pasta_real(const QString &pasta) {
    ListagemPasta l;
    const QFileInfo fi(pasta);
    if (!fi.exists()) {
        l.erro = QStringLiteral("The folder doesn't exist");
        return l;
    }
    if (!fi.isDir()) {
        l.erro = QStringLiteral("It is not a folder");
        return l;
    }
    const QString padrao = QDir::toNativeSeparators(pasta) + QStringLiteral("\\*");
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(padrao.toStdWString().c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        l.erro = QString::fromStdString(std::system_category().message(static_cast<int>(GetLastError())));
        return l;
    }
    do {
        const QString nome = QString::fromWCharArray(fd.cFileName);
        if (nome == QLatin1String(".") || nome == QLatin1String(".."))
            continue;
        const bool reparse = fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
        const bool dir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        if (dir && reparse)
            l.links_pasta << nome;
        else if (dir)
            l.pastas << nome;
        else if (reparse)
            l.links_arquivo << nome;
        else
            l.arquivos << nome;
    } while (FindNextFileW(h, &fd));
    // Read before FindClose, which may change it. FindNextFileW returns false both at the end and
    // on a real error, and only this code tells the two apart.
    const DWORD e = GetLastError();
    FindClose(h);
    if (e != ERROR_NO_MORE_FILES) {
        l.erro = QString::fromStdString(std::system_category().message(static_cast<int>(e)));
        return l;
    }
    l.ok = true;
    return l;
}

#else

ResultadoCopiaArquivo copiar_arquivo_nativo(const QString &origem, const QString &destino) {
    const QByteArray o = bytes_de_nome(origem);
    const QByteArray d = bytes_de_nome(destino);
    // O_NONBLOCK: a FIFO must fail, not hang the copy.
    Fd in(::open(o.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.fd < 0)
        return falha_errno(errno);
    struct stat st;
    if (::fstat(in.fd, &st) != 0)
        return falha_errno(errno);
    if (!S_ISREG(st.st_mode)) {
        ResultadoCopiaArquivo r;
        r.erro = QStringLiteral("Not a regular file");
        return r;
    }
    // O_NOFOLLOW keeps a link at the destination from sending the bytes to its target; 0600 keeps
    // a new copy private until the source's permission bits are set near the end.
    const int flags_saida = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW;
    Fd out(::open(d.constData(), flags_saida, 0600));
    // The test reads errno straight from the open above. A folder in the way is not removed; it
    // ends as the EISDIR failure.
    if (out.fd < 0 && (errno == EACCES || errno == EPERM || errno == ELOOP || errno == EISDIR)) {
        // A read-only or linked leftover of an earlier attempt: replace the entry itself.
        if (errno == EISDIR || ::unlink(d.constData()) != 0)
            return falha_errno(errno);
        out.fd = ::open(d.constData(), flags_saida, 0600);
    }
    if (out.fd < 0)
        return falha_errno(errno);
    if (const int e = copiar_conteudo(in.fd, out.fd, st.st_size))
        return falha_errno(e);
    // Set after the content, because writing would move the modification time again.
    const struct timespec tempos[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out.fd, tempos) != 0)
        return falha_errno(errno);
    ::fchmod(out.fd, st.st_mode & 07777); // permission bits are a courtesy, not part of the copy's promise
    struct stat st_out;
    if (::fstat(out.fd, &st_out) != 0)
        return falha_errno(errno);
    // Closed by hand because a late write error may show only here; -1 stops the destructor from
    // closing the same number a second time.
    const int fd_saida = out.fd;
    out.fd = -1;
    if (::close(fd_saida) != 0)
        return falha_errno(errno);
    ResultadoCopiaArquivo r;
    r.ok = true;
    r.bytes = st_out.st_size;
    return r;
}

ListagemPasta listar_pasta_real(const QString &pasta) {
    ListagemPasta l;
    const QByteArray caminho = bytes_de_nome(pasta);
    DIR *dir = ::opendir(caminho.constData());
    if (!dir) {
        l.erro = texto_errno(errno);
        return l;
    }
    struct Fecha {
        DIR *d;
        ~Fecha() { ::closedir(d); }
    } fecha{dir};
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so it must be zero beforehand.
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e) {
            if (errno != 0) {
                l.erro = texto_errno(errno);
                return l;
            }
            break;
        }
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const QString nome = nome_de_bytes(n); // every byte kept: any name can be opened again
        unsigned char tipo = e->d_type;
        // Some file systems do not fill in the type, so the entry itself is asked. If that fails
        // too, the type stays unknown and the name ends up in `especiais`.
        if (tipo == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                tipo = S_ISDIR(st.st_mode) ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_FIFO;
        }
        if (tipo == DT_DIR) {
            l.pastas << nome;
        } else if (tipo == DT_LNK) {
            struct stat st;
            // This time the link is followed: one that leads to a folder goes to `links_pasta`,
            // any other, also one whose target is gone, to `links_arquivo`.
            if (::fstatat(::dirfd(dir), n, &st, 0) == 0 && S_ISDIR(st.st_mode))
                l.links_pasta << nome;
            else
                l.links_arquivo << nome;
        } else if (tipo == DT_REG) {
            l.arquivos << nome;
        } else {
            l.especiais << nome; // DT_FIFO, DT_SOCK, DT_CHR, DT_BLK
        }
    }
    l.ok = true;
    return l;
}

#endif

CriacaoPasta criar_pasta(const QString &pasta) {
    CriacaoPasta c;
    std::error_code ec;
    // Resolves "." and ".." as text: "a/x/../b" becomes "a/b", so no folder "x" is created on the
    // way.
    const std::filesystem::path p = caminho_fs(pasta).lexically_normal();
    // create_directories reports whether it created the last element itself.
    c.criada = std::filesystem::create_directories(p, ec);
    if (ec) {
        c.criada = false;
        c.erro = QString::fromLocal8Bit(ec.message().c_str());
        return c;
    }
    // A folder that was already there gives `criada` false and `ok` true; a link to a folder
    // passes this test too, as is_directory follows it.
    if (!std::filesystem::is_directory(p, ec)) {
        c.erro = QStringLiteral("A file with this name is in the way: ") + pasta;
        return c;
    }
    c.ok = true;
    return c;
}

// The entry itself is judged, so a link is Link even when it leads to a folder. An entry that
// cannot be examined also gives Nada, so Nada alone does not prove that the name is free.
TipoEntrada tipo_entrada(const QString &caminho) {
    std::error_code ec;
    const auto st = std::filesystem::symlink_status(caminho_fs(caminho), ec);
    if (ec)
        return TipoEntrada::Nada;
    switch (st.type()) {
    case std::filesystem::file_type::not_found:
    case std::filesystem::file_type::none:
        return TipoEntrada::Nada;
    case std::filesystem::file_type::regular:
        return TipoEntrada::Arquivo;
    case std::filesystem::file_type::directory:
        return TipoEntrada::Pasta;
    case std::filesystem::file_type::symlink:
        return TipoEntrada::Link;
    default:
        return TipoEntrada::Outro;
    }
}

// Unlike tipo_entrada this follows links, so a link to a folder counts as one; an error counts as
// no.
bool eh_pasta(const QString &caminho) {
    std::error_code ec;
    return !caminho.isEmpty() && std::filesystem::is_directory(caminho_fs(caminho), ec);
}

qint64 tamanho_arquivo(const QString &caminho, QString *erro) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(caminho_fs(caminho), ec);
    if (ec) {
        if (erro)
            *erro = QString::fromLocal8Bit(ec.message().c_str());
        return -1;
    }
    return static_cast<qint64>(n);
}

void set_trava_arquivo_para_testes(std::function<std::optional<bool>(const QString &)> f) {
    std::lock_guard<std::mutex> l(g_trava_mutex);
    g_trava_teste = std::move(f);
}

bool arquivo_trava_em_uso(const QString &caminho) {
    {
        // No value from the hook means that the real test below decides, so a test can fake a
        // single path. The hook runs with the mutex held.
        std::lock_guard<std::mutex> l(g_trava_mutex);
        if (g_trava_teste)
            if (const std::optional<bool> r = g_trava_teste(caminho))
                return *r;
    }
#ifdef Q_OS_WIN
    // Shares everything, so a sharing violation comes from the other holder's refusal and not from
    // this request. Access denied counts as in use as well, a missing file does not.
    HANDLE h = CreateFileW(QDir::toNativeSeparators(caminho).toStdWString().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION || e == ERROR_ACCESS_DENIED;
    }
    CloseHandle(h);
    return false;
#else
    Fd fd(::open(bytes_de_nome(caminho).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.fd < 0)
        return errno == EACCES || errno == EPERM;
    struct flock fl {};
    // Asks whether a write lock over the whole file (length 0 reaches to the end) could be set,
    // without setting it. A read lock held by another process already conflicts; locks of this
    // process are not reported.
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    if (::fcntl(fd.fd, F_GETLK, &fl) != 0)
        return false;
    return fl.l_type != F_UNLCK;
#endif
}

// A missing folder is a success, and links inside are removed without being followed. On failure
// part of the tree may already be gone.
bool remover_arvore(const QString &pasta, QString *erro) {
    std::error_code ec;
    std::filesystem::remove_all(caminho_fs(pasta), ec);
    if (ec) {
        if (erro)
            *erro = QString::fromLocal8Bit(ec.message().c_str());
        return false;
    }
    return true;
}

} // namespace platform
