#pragma once
#include "base/texto_exibicao.h"

#include <QString>
#include <QtGlobal>

namespace viewer {

// Escapes the five characters that HTML gives a meaning: & first, then < > " '.
// An address in angle brackets is then shown instead of being taken for a tag.
QString escapar_html(const QString &texto);
// The same for the beginning of `texto`: as many characters as fit in `limite_escapado` once
// escaped and number at most `limite_caracteres` (a surrogate pair counts as one and is never
// split). `usados` receives how many characters of `texto` that was.
QString escapar_html_ate(QStringView texto, qsizetype limite_escapado, qsizetype limite_caracteres, qsizetype *usados);

// True when the text carries "<html" in any letter case.
bool contem_marcador_html(const QString &texto);

// A plain-text body as a preformatted block, escaped so that its "<" and "&" stay text.
QString texto_simples_para_html(const QString &texto);

// The screen's cut of long header texts (base/texto_exibicao.h), under the viewer's names.
using exibicao::cortar_para_exibicao;
using exibicao::LIMITE_CABECALHO_EXIBIDO;

} // namespace viewer
