#pragma once
// How long a header text (subject, addresses, date) may be on screen or in a printed report:
// laying out a megabyte-long subject takes minutes and hundreds of pages. Files written
// (.eml, mbox, CSV) keep the header whole.
#include <QString>
#include <QtGlobal>

namespace exibicao {

inline constexpr qsizetype LIMITE_CABECALHO_EXIBIDO = 3000;

// `texto` when it holds at most `limite` characters, else its first `limite`
// characters (a surrogate pair is never split) followed by "…".
inline QString cortar_para_exibicao(const QString &texto, qsizetype limite = LIMITE_CABECALHO_EXIBIDO) {
    if (limite < 0)
        limite = 0;
    if (texto.size() <= limite)
        return texto;
    qsizetype corte = limite;
    if (corte > 0 && texto.at(corte - 1).isHighSurrogate())
        --corte;
    return texto.left(corte) + QChar(0x2026);
}

} // namespace exibicao
