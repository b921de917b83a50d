/*
 * Turns file names from bytes into text and back without losing bytes that are not UTF-8, and
 * opens and resolves files by those bytes. nome_de_bytes and bytes_de_nome are the two directions
 * and must agree on the escape range. tem_bytes_nao_utf8 chooses the route: plain names go through
 * Qt, names with an escape through code written here. nome_para_exibir is one-way, so its result
 * must not be used to open a file.
 */
#include "platform/nomes_nativos.h"

#include "platform/file_ops.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

// An escape is this base plus the byte: 0xFC becomes U+DCFC, and subtracting the base gives 0xFC
// again. Bytes below 0x80 are valid on their own, so escapes start at U+DC80.
constexpr char16_t BASE_ESCAPE = 0xDC00;

bool eh_escape(char16_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at `p` (strict: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0.
int sequencia_utf8(const unsigned char *p, qsizetype resta, char32_t *cp) {
    // Read before `resta` is looked at, so the caller must have at least one byte left.
    const unsigned char c = p[0];
    int n;
    char32_t v;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        v = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        v = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        v = c & 0x07;
    } else {
        // Continuation bytes without a lead (0x80 to 0xBF) end here, with 0xC0 and 0xC1, which
        // could only start overlong forms, and 0xF5 upwards, which would pass U+10FFFF.
        return 0;
    }
    if (resta < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts as 0x03 and becomes 0xC0 | 0x29 =
        // 0xE9.
        v = (v << 6) | (p[i] & 0x3F);
    }
    // Refusing surrogates keeps the escapes unambiguous: ED B2 80 would decode to U+DC80, the
    // escape of the single byte 0x80. Refused, it becomes three escapes and returns to the same
    // three bytes.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    *cp = v;
    return n;
}

} // namespace

QString nome_de_bytes(QByteArrayView bytes) {
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes);
#else
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    // The usual case, a valid name, takes Qt's own conversion.
    bool valido = true;
    for (qsizetype i = 0; i < n && valido;) {
        char32_t cp;
        const int k = sequencia_utf8(p + i, n - i, &cp);
        valido = k > 0;
        i += k;
    }
    if (valido)
        return QString::fromUtf8(bytes);
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t cp;
        const int k = sequencia_utf8(p + i, n - i, &cp);
        if (k == 0) {
            // Only one byte is consumed, so decoding resumes right after it: in "Entw\xfcrfe" the
            // FC becomes U+DCFC and the "r" is read normally.
            r += QChar(char16_t(BASE_ESCAPE + p[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            r += QChar(QChar::highSurrogate(cp));
            r += QChar(QChar::lowSurrogate(cp));
        } else {
            r += QChar(char16_t(cp));
        }
        i += k;
    }
    return r;
#endif
}

bool tem_bytes_nao_utf8(QStringView nome) {
#ifdef Q_OS_WIN
    Q_UNUSED(nome);
    return false;
#else
    for (qsizetype i = 0; i < nome.size(); ++i) {
        const char16_t c = nome[i].unicode();
        // A proper pair must be skipped whole, because its low half can lie in the escape range:
        // U+1F480 is D83D DC80, and its second half is not an escaped byte.
        if (QChar::isHighSurrogate(c) && i + 1 < nome.size() && QChar::isLowSurrogate(nome[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (eh_escape(c))
            return true;
    }
    return false;
#endif
}

QByteArray bytes_de_nome(QStringView nome) {
#ifdef Q_OS_WIN
    return nome.toUtf8();
#else
    if (!tem_bytes_nao_utf8(nome))
        return QFile::encodeName(nome.toString());
    QByteArray r;
    // Three bytes per UTF-16 unit is the most UTF-8 needs; a pair takes four for its two units.
    r.reserve(nome.size() * 3);
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < nome.size(); ++i) {
        const char16_t c = nome[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < nome.size() && QChar::isLowSurrogate(nome[i + 1].unicode())) {
            ++i;
            continue;
        }
        if (!eh_escape(c))
            continue;
        // Writes the ordinary text since the last escape, then the raw byte. For "Entw", U+DCFC,
        // "rfe" this happens at index 4: "Entw" and FC are written, `inicio` becomes 5, and "rfe"
        // follows after the loop.
        r += nome.sliced(inicio, i - inicio).toUtf8();
        r += char(c - BASE_ESCAPE);
        inicio = i + 1;
    }
    r += nome.sliced(inicio).toUtf8();
    return r;
#endif
}

QString nome_para_exibir(const QString &nome) {
    if (!tem_bytes_nao_utf8(nome))
        return nome;
    QString r = nome;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char16_t c = r[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < r.size() && QChar::isLowSurrogate(r[i + 1].unicode())) {
            ++i;
            continue;
        }
        // One unit replaces one unit, so the length and the index stay right.
        if (eh_escape(c))
            r[i] = QChar::ReplacementCharacter;
    }
    return r;
}

bool abrir_para_leitura(QFile &f, const QString &caminho, QString *erro) {
    // Opened by its bytes and only as a regular file: a pipe, whatever its name, is refused
    // at once instead of waiting for a writer.
    f.setFileName(caminho);
    return abrir_arquivo_regular(f, {}, erro);
}

ArquivoNativo::ArquivoNativo(const QString &caminho) : QFile(caminho), _caminho(caminho) {}

void ArquivoNativo::setFileName(const QString &caminho) {
    _caminho = caminho;
    QFile::setFileName(caminho);
}

QString ArquivoNativo::fileName() const {
    // QFile forgets the name of a file it was handed open: the name given is kept here.
    const QString nome = QFile::fileName();
    return nome.isEmpty() ? _caminho : nome;
}

bool ArquivoNativo::open(OpenMode modo) {
    // QFile's setFileName is not virtual: a name set through a QFile reference, as
    // abrir_para_leitura does, misses `_caminho` and is picked up here.
    if (!isOpen() && !QFile::fileName().isEmpty())
        _caminho = QFile::fileName();
#ifndef Q_OS_WIN
    if (tem_bytes_nao_utf8(_caminho) && !isOpen()) {
        // The flags QFile gives the same mode: writing creates unless ExistingOnly, and
        // truncates when neither reading, appending nor NewOnly is asked for.
        if (modo & Append)
            modo |= WriteOnly;
        const bool le = modo & ReadOnly, escreve = modo & WriteOnly;
        if (!le && !escreve) {
            setErrorString(QStringLiteral("Unknown open mode"));
            return false;
        }
        int flags = O_CLOEXEC | (le && escreve ? O_RDWR : escreve ? O_WRONLY : O_RDONLY);
        if (escreve && !(modo & ExistingOnly))
            flags |= O_CREAT;
        // With O_EXCL the open fails when the name already exists, so NewOnly cannot overwrite a
        // file.
        if (modo & NewOnly)
            flags |= O_CREAT | O_EXCL;
        if ((modo & Truncate) || (escreve && !le && !(modo & (Append | NewOnly))))
            flags |= O_TRUNC;
        if (modo & Append)
            flags |= O_APPEND;
        int fd;
        do
            fd = ::open(bytes_de_nome(_caminho).constData(), flags, 0666);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            const int e = errno;
            setErrorString(QString::fromLocal8Bit(std::strerror(e)));
            errno = e; // the callers read the cause from it, as after QFile's own open
            return false;
        }
        // The three modes removed here were already carried out by ::open. AutoCloseHandle makes
        // QFile the owner of the descriptor only once this succeeds; on failure it is still ours
        // to close, with errno saved around the close.
        if (!QFile::open(fd, modo & ~(NewOnly | ExistingOnly | Truncate), AutoCloseHandle)) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        return true;
    }
#endif
    // Names without escapes come here, and so does an object that is already open, which QFile
    // itself refuses.
    return QFile::open(modo);
}

QString caminho_canonico(const QString &caminho) {
    if (caminho.isEmpty())
        return {};
#ifdef Q_OS_WIN
    return QFileInfo(caminho).canonicalFilePath();
#else
    // With a null buffer realpath allocates the result, which must be released with free() once it
    // has been converted.
    char *r = ::realpath(bytes_de_nome(caminho).constData(), nullptr);
    if (!r)
        return {};
    const QString c = nome_de_bytes(r);
    std::free(r);
    return c;
#endif
}

} // namespace platform
