#include "mailstore/filtro_rapido_corpo.h"

#include "mailstore/corpo_e_anexos.h"
#include "mailstore/raw_message.h"

#include <cctype>
#include <cstring>

namespace {

// Finds a lower-case ASCII needle with ASCII letters compared in any case; the
// next place of each form of its first byte is kept, so the text is read once.
class BuscaSemCaixa {
public:
    BuscaSemCaixa(QByteArrayView texto, QByteArrayView agulha) : _t(texto), _a(agulha) {}
    qsizetype primeira(qsizetype de = 0) {
        const qsizetype n = _t.size(), m = _a.size();
        if (m == 0)
            return de <= n ? de : -1;
        const unsigned char c = uchar(_a[0]);
        const bool letra = c >= 'a' && c <= 'z';
        qsizetype i = de;
        while (i + m <= n) {
            if (_prox[0] < i && _prox[0] != -1)
                _prox[0] = proxima(c, i);
            if (letra && _prox[1] < i && _prox[1] != -1)
                _prox[1] = proxima(uchar(c - 32), i);
            qsizetype k = _prox[0];
            if (letra && _prox[1] >= 0 && (k < 0 || _prox[1] < k))
                k = _prox[1];
            if (k < 0 || k + m > n)
                return -1;
            if (igual_em(k))
                return k;
            i = k + 1;
        }
        return -1;
    }

private:
    qsizetype proxima(unsigned char c, qsizetype de) const {
        const void *q = std::memchr(_t.data() + de, c, size_t(_t.size() - de));
        return q ? static_cast<const char *>(q) - _t.data() : -1;
    }
    bool igual_em(qsizetype k) const {
        for (qsizetype j = 1; j < _a.size(); ++j) {
            unsigned char b = uchar(_t[k + j]);
            if (b >= 'A' && b <= 'Z')
                b = uchar(b + 32);
            if (b != uchar(_a[j]))
                return false;
        }
        return true;
    }
    QByteArrayView _t, _a;
    qsizetype _prox[2] = {-2, -2}; // -2: not looked for yet; -1: none further on
};

// From `i`: blanks, `separador`, blanks; the position after them, or -1 without the separator.
qsizetype depois_do_separador(QByteArrayView bytes, qsizetype i, char separador) {
    const qsizetype n = bytes.size();
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i >= n || bytes[i] != separador)
        return -1;
    ++i;
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    return i;
}

// Every "charset" in the message names a charset that keeps ASCII bytes as they are,
// in the plain form "charset=name" or "charset="name"".
bool charsets_mantem_ascii(QByteArrayView bytes) {
    static const char *const CONHECIDOS[] = {
        "utf-8",        "utf8",         "us-ascii",     "ascii",        "iso-8859-1",   "iso-8859-2",   "iso-8859-3",
        "iso-8859-4",   "iso-8859-5",   "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-10",
        "iso-8859-13",  "iso-8859-14",  "iso-8859-15",  "iso-8859-16",  "windows-1250", "windows-1251", "windows-1252",
        "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258"};
    BuscaSemCaixa busca(bytes, "charset");
    const qsizetype n = bytes.size();
    for (qsizetype k = busca.primeira(); k >= 0; k = busca.primeira(k + 1)) {
        qsizetype i = depois_do_separador(bytes, k + 7, '=');
        if (i < 0)
            return false;
        const bool aspas = i < n && bytes[i] == '"';
        if (aspas)
            ++i;
        const qsizetype ini = i;
        while (i < n && (std::isalnum(uchar(bytes[i])) || bytes[i] == '-' || bytes[i] == '_' || bytes[i] == '.' ||
                         bytes[i] == ':'))
            ++i;
        if (aspas && (i >= n || bytes[i] != '"'))
            return false;
        const QByteArray nome = bytes.sliced(ini, i - ini).toByteArray().toLower();
        if (std::none_of(std::begin(CONHECIDOS), std::end(CONHECIDOS), [&](const char *c) { return nome == c; }))
            return false;
    }
    return true;
}

// Every Content-Transfer-Encoding of the message (any part) leaves the bytes as they are.
bool sem_codificacao_de_transferencia(QByteArrayView bytes) {
    BuscaSemCaixa busca(bytes, "content-transfer-encoding");
    const qsizetype n = bytes.size();
    for (qsizetype k = busca.primeira(); k >= 0; k = busca.primeira(k + 1)) {
        qsizetype i = depois_do_separador(bytes, k + 25, ':');
        if (i < 0)
            return false;
        const qsizetype ini = i;
        while (i < n && (std::isalnum(uchar(bytes[i])) || bytes[i] == '-'))
            ++i;
        const QByteArray valor = bytes.sliced(ini, i - ini).toByteArray().toLower();
        while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r'))
            ++i;
        if (i < n && bytes[i] != '\n')
            return false;
        if (valor != "7bit" && valor != "8bit" && valor != "binary" && valor != "7-bit" && valor != "8-bit")
            return false;
    }
    return true;
}

// Something that starts a tag for texto_visivel_do_corpo: "<" then a letter, "!" or "/".
bool tem_inicio_de_tag(QByteArrayView bytes) {
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const void *q = std::memchr(p + i, '<', size_t(n - i));
        if (!q)
            return false;
        const qsizetype k = static_cast<const char *>(q) - p;
        if (k + 1 < n && (std::isalpha(uchar(p[k + 1])) || p[k + 1] == '!' || p[k + 1] == '/'))
            return true;
        i = k + 1;
    }
    return false;
}

// Bytes 1 to 127 only.
bool so_ascii_sem_nul(QByteArrayView bytes) {
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, p + i, 8);
        // A high bit, or a zero byte, in any of the eight.
        if ((w & 0x8080808080808080ULL) || ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL))
            return false;
    }
    for (; i < n; ++i)
        if (p[i] == '\0' || uchar(p[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

bool corpo_pode_conter_palavras(QByteArrayView mensagem, const QStringList &palavras) {
    if (palavras.isEmpty())
        return true;
    const QByteArrayView bytes = RawMessage::sem_envelope(mensagem);
    const qsizetype inicio = inicio_do_corpo_estrito(bytes);
    if (inicio < 0)
        return true;
    const QByteArrayView corpo = bytes.sliced(inicio);
    bool falta = false;
    for (const QString &palavra : palavras) {
        bool ascii = true;
        for (const QChar ch : palavra)
            ascii = ascii && ch.unicode() < 0x80;
        // Text read from ASCII bytes is ASCII: a word with other characters is never in it.
        if (!ascii || BuscaSemCaixa(corpo, palavra.toLatin1()).primeira() < 0) {
            falta = true;
            break;
        }
    }
    if (!falta)
        return true;
    // The body text is then those very bytes only when nothing decodes them otherwise:
    // plain ASCII (another charset's bytes need the decoded text), charsets that keep
    // ASCII, no transfer encoding, nothing that starts a tag.
    return !(so_ascii_sem_nul(bytes) && charsets_mantem_ascii(bytes) && sem_codificacao_de_transferencia(bytes) &&
             !tem_inicio_de_tag(corpo));
}
