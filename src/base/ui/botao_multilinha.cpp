/*
 * Builds a push button whose own text is empty and whose visible text is a word-wrapping label
 * inside it, as a push button does not wrap its text.
 */
#include "base/ui/botao_multilinha.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPushButton *criar_botao_multilinha(const QString &texto, const QString &estilo_botao, std::optional<QSize> tamanho_min,
                                    const QString &cor_texto) {
    // Created without a parent, so the caller has to place it in a layout or otherwise own it.
    auto *botao = new QPushButton(QString());
    botao->setStyleSheet(estilo_botao);
    if (tamanho_min) {
        botao->setMinimumSize(*tamanho_min);
    } else {
        // "A\nB" counts as 2 lines and gives a minimum height of (2 + 1) * 26 + 22 = 100.
        const int linhas = int(texto.count(QLatin1Char('\n'))) + 1;
        botao->setMinimumHeight((linhas + 1) * 26 + 22);
    }
    QString html = texto;
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    const QString cor = cor_texto.isEmpty() ? QStringLiteral("#1a202c") : cor_texto;
    // Both values go in with one arg call, so a "%1" inside the text is not taken for a
    // placeholder.
    auto *rotulo = new QLabel(QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(cor, html), botao);
    rotulo->setTextFormat(Qt::RichText);
    rotulo->setAlignment(Qt::AlignCenter);
    rotulo->setWordWrap(true);
    rotulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    rotulo->setStyleSheet(QStringLiteral("background: transparent; border: none; font-size: 15px; font-weight: bold;"));
    auto *layout = new QVBoxLayout(botao);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(rotulo);
    return botao;
}
