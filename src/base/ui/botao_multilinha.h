#pragma once
// The big start buttons of the feature pages: a push button with a bold, centred rich-text label
// laid over it. The label lets the mouse through, so the whole surface clicks, hovers and disables
// like the button itself.
#include <QSize>
#include <QString>

#include <optional>

class QPushButton;

// `texto`: lines separated by "\n", may hold rich-text markup. `estilo_botao`: the button's style
// sheet. `tamanho_min`: minimum (width, height); without it only the minimum height is set, to
// (lines + 1) * 26 + 22. `cor_texto`: the CSS text colour, "#1a202c" when empty.
QPushButton *criar_botao_multilinha(const QString &texto, const QString &estilo_botao,
                                    std::optional<QSize> tamanho_min = std::nullopt,
                                    const QString &cor_texto = QString());
