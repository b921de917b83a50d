/*
 * Rewrites the Mozilla status headers of one message so that only the flags in the mask remain.
 * The header function finds the end of the header block and passes the block twice through a
 * line-by-line rewriter, once per header, with a callback that records the old digits and returns
 * the new ones. The message function then joins that result to the untouched remainder.
 */
#include "export/visibilidade_thunderbird.h"

#include <exception>

namespace {

bool eh_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int valor_hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// Folds ASCII letters only; a prefix that would run past the end of the data doesn't match.
bool comeca_com_sem_caixa(const QByteArray &b, qsizetype pos, QByteArrayView prefixo) {
    if (pos + prefixo.size() > b.size())
        return false;
    for (qsizetype i = 0; i < prefixo.size(); ++i) {
        char a = b.at(pos + i), p = prefixo.at(i);
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (p >= 'A' && p <= 'Z')
            p = char(p - 'A' + 'a');
        if (a != p)
            return false;
    }
    return true;
}

// Applies `substituir` to the digits of every line of `bloco` that begins with
// `nome` (case-insensitive, the colon included), blanks and tabs, and hex digits.
template <typename F> QByteArray reescrever(const QByteArray &bloco, QByteArrayView nome, F &&substituir) {
    QByteArray saida;
    saida.reserve(bloco.size() + 16);
    qsizetype pos = 0;
    while (pos < bloco.size()) {
        qsizetype fim_linha = bloco.indexOf('\n', pos);
        // The last line has no line break, so it ends with the block.
        fim_linha = fim_linha < 0 ? bloco.size() : fim_linha + 1;
        if (comeca_com_sem_caixa(bloco, pos, nome)) {
            qsizetype p = pos + nome.size();
            while (p < fim_linha && (bloco.at(p) == ' ' || bloco.at(p) == '\t'))
                ++p;
            qsizetype q = p;
            while (q < fim_linha && eh_hex(bloco.at(q)))
                ++q;
            // A matching name with no hex digit after it falls through and is copied as it stands.
            if (q > p) {
                saida.append(bloco.constData() + pos, p - pos);
                saida.append(substituir(bloco.mid(p, q - p)));
                saida.append(bloco.constData() + q, fim_linha - q);
                pos = fim_linha;
                continue;
            }
        }
        saida.append(bloco.constData() + pos, fim_linha - pos);
        pos = fim_linha;
    }
    return saida;
}

} // namespace

ResultadoVisibilidade tornar_cabecalho_visivel_thunderbird(QByteArrayView corpo_bytes) {
    ResultadoVisibilidade r;
    try {
        const qsizetype crlf = corpo_bytes.indexOf(QByteArrayView("\r\n\r\n"));
        const qsizetype lf = corpo_bytes.indexOf(QByteArrayView("\n\n"));
        qsizetype fim = -1;
        // With both separators present the earlier one ends the headers; the later one belongs to
        // the body.
        if (crlf >= 0 && lf >= 0)
            fim = std::min(crlf, lf);
        else
            fim = crlf >= 0 ? crlf : lf;
        if (fim < 0)
            return r;
        const QByteArray cabecalho = corpo_bytes.first(fim).toByteArray();
        bool alterado = false;
        // The colon in the name keeps this pass from matching X-Mozilla-Status2 lines.
        QByteArray novo = reescrever(cabecalho, "X-Mozilla-Status:", [&](const QByteArray &digitos) {
            r.status = QString::fromLatin1(digitos).toLower();
            // Only the low 16 bits can survive the mask; any higher digit set is a cleared bit.
            unsigned baixo = 0;
            const qsizetype n = digitos.size();
            for (qsizetype i = std::max<qsizetype>(0, n - 4); i < n; ++i)
                baixo = (baixo << 4) | unsigned(valor_hex(digitos.at(i)));
            bool alto = false;
            for (qsizetype i = 0; i + 4 < n; ++i)
                if (digitos.at(i) != '0')
                    alto = true;
            // For "0009", baixo is 9 and the mask 0x1007 leaves 1, so "0001" is written and
            // alterado is set.
            const unsigned mascarado = baixo & _TB_FLAGS_MANTER;
            if (alto || mascarado != baixo)
                alterado = true;
            // Short values are padded, so "1" becomes "0001" without setting alterado, and the
            // block can change length.
            return QByteArray::number(mascarado, 16).rightJustified(4, '0');
        });
        novo = reescrever(novo, "X-Mozilla-Status2:", [&](const QByteArray &digitos) {
            r.status2 = QString::fromLatin1(digitos).toLower();
            for (char c : digitos)
                if (c != '0')
                    alterado = true;
            return QByteArray("00000000");
        });
        r.bytes = std::move(novo);
        r.inicio_resto = fim;
        r.alterado = alterado;
    } catch (const std::exception &) {
        // Drops a half-filled result, so callers see the same empty state as for a message without
        // a header block.
        r = ResultadoVisibilidade();
    }
    return r;
}

ResultadoVisibilidade tornar_mensagem_visivel_thunderbird(const QByteArray &corpo_bytes) {
    ResultadoVisibilidade r = tornar_cabecalho_visivel_thunderbird(corpo_bytes);
    try {
        // The remainder starts at the separator itself, so the blank line comes from the original
        // bytes.
        r.bytes = r.inicio_resto > 0 ? r.bytes + corpo_bytes.mid(r.inicio_resto) : corpo_bytes;
    } catch (const std::exception &) {
        r = ResultadoVisibilidade();
        r.bytes = corpo_bytes;
    }
    // The bytes now hold the whole message, so an offset into the input no longer applies.
    r.inicio_resto = 0;
    return r;
}
