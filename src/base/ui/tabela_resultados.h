#pragma once
// The table of found messages, built alike by every page that lists them (Find Emails,
// Missing?): its columns, one row per message, and the rows the user selected.
//
// A row's header texts are cut for the screen (base/texto_exibicao.h): laying out a
// megabyte-long subject takes minutes. The page's store keeps them whole, so exports and
// the viewer still get every character.
#include "base/texto_exibicao.h"

#include <QList>
#include <QString>
#include <QTableWidget>

namespace resultados {

// How one page's table differs from the others'.
struct FormaTabela {
    int largura_de = 150, largura_para = 150, largura_data = 210; // first widths of From, To, Date and Time
    int altura_minima = 170;                                      // 0: none
    bool somente_leitura = false;                                 // no cell can be edited
    bool selecao_estendida = true; // Ctrl and Shift extend the selection; false: the view's own default
};

// Subject (stretching), From, To, Date and Time; whole rows selected; never sorted;
// columns fitted to their content.
QTableWidget *criar_tabela(const FormaTabela &forma = {});

// The header texts of one found message, as its EmailData holds them.
struct LinhaTabela {
    QString assunto;
    QString de;
    QString para;
    QString data;
    bool tem_anexo = false; // the subject cell then starts with "📎 "
};

// Appends one row at the end, each text cut for the screen. `dica_anexo`: the subject cell's
// tooltip when the message has an attachment (none when empty).
inline void acrescentar_linha(QTableWidget *tabela, const LinhaTabela &linha, const QString &dica_anexo = QString()) {
    const int n = tabela->rowCount();
    tabela->insertRow(n);
    const QString assunto = exibicao::cortar_para_exibicao(linha.assunto);
    auto *item_assunto = new QTableWidgetItem(linha.tem_anexo ? QStringLiteral("📎 ") + assunto : assunto);
    if (linha.tem_anexo && !dica_anexo.isEmpty())
        item_assunto->setToolTip(dica_anexo);
    tabela->setItem(n, 0, item_assunto);
    tabela->setItem(n, 1, new QTableWidgetItem(exibicao::cortar_para_exibicao(linha.de)));
    tabela->setItem(n, 2, new QTableWidgetItem(exibicao::cortar_para_exibicao(linha.para)));
    tabela->setItem(n, 3, new QTableWidgetItem(exibicao::cortar_para_exibicao(linha.data)));
}

// The rows with at least one selected cell, ascending, each once.
QList<int> linhas_selecionadas(const QTableWidget *tabela);

} // namespace resultados
