#pragma once
// Header values that a hostile or broken sender can write, each several megabytes, with the text
// the encoded-word decoder must give for them. Every one must cost linear time.
#include <QByteArray>
#include <QList>
#include <QString>

namespace testsupport {

struct CabecalhoHostil {
    const char *nome;
    QByteArray valor; // raw, as it stands after "Subject: " (folded lines included)
    QString decodificado;
};

inline QByteArray repetido(const QByteArray &unidade, qsizetype bytes) {
    QByteArray r;
    r.reserve(bytes + unidade.size());
    while (r.size() < bytes)
        r += unidade;
    return r;
}

inline QList<CabecalhoHostil> cabecalhos_hostis() {
    constexpr qsizetype MB = 1024 * 1024;
    QList<CabecalhoHostil> casos;
    // Word starts whose end never comes.
    {
        const QByteArray v = repetido("=?a?q? ", 1600 * 1024).trimmed();
        casos.append({"1.6 MB of \"=?a?q? \"", v, QString::fromLatin1(v)});
    }
    {
        const QByteArray v = repetido("=?a?q? ", 10 * MB).trimmed();
        casos.append({"10 MB of \"=?a?q? \"", v, QString::fromLatin1(v)});
    }
    // One Q-encoded word of 10 MB.
    {
        const int n = int(10 * MB / 10);
        casos.append({"10 MB Q-encoded word", "=?utf-8?q?" + repetido("caf=C3=A9_", n * 10) + "?=",
                      QString::fromUtf8(repetido("caf\xC3\xA9 ", n * 6))});
    }
    // One B-encoded word of 10 MB.
    {
        const QByteArray texto = repetido("ol\xC3\xA1 mundo ", 7 * MB);
        casos.append({"10 MB B-encoded word", "=?utf-8?b?" + texto.toBase64() + "?=", QString::fromUtf8(texto)});
    }
    // Many adjacent words: one byte run in one charset, fragments when the charset changes.
    {
        const QByteArray v = repetido("=?utf-8?q?a=C3=A9?= ", 4 * MB);
        casos.append({"adjacent words, one charset", v.trimmed(),
                      QString::fromUtf8(repetido("a\xC3\xA9", (v.size() / 20) * 3))});
    }
    {
        const QByteArray v = repetido("=?utf-8?q?a?= =?iso-8859-1?q?=E9?= ", 4 * MB);
        casos.append({"adjacent words, two charsets", v.trimmed(),
                      QString::fromUtf8(repetido("a\xC3\xA9", (v.size() / 35) * 3))});
    }
    // A header folded over a third of a million lines.
    {
        const QByteArray v = repetido("=?utf-8?q?caf=C3=A9?=\n ", 8 * MB);
        casos.append(
            {"huge folded header", v.chopped(2), QString::fromUtf8(repetido("caf\xC3\xA9", (v.size() / 23) * 5))});
    }
    return casos;
}

} // namespace testsupport
