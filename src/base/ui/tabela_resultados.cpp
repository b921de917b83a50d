/*
 * Builds the table of found messages from the measures a page passes in, and later turns its
 * selection back into row numbers.
 */
#include "base/ui/tabela_resultados.h"

#include "base/ui/colunas_tabela.h"

#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <set>

namespace resultados {

QTableWidget *criar_tabela(const FormaTabela &forma) {
    auto *tabela = new QTableWidget(0, 4);
    tabela->setHorizontalHeaderLabels(
        {QStringLiteral("Subject"), QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Date and Time")});
    QHeaderView *cabecalho = tabela->horizontalHeader();
    cabecalho->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 3; ++c)
        cabecalho->setSectionResizeMode(c, QHeaderView::Interactive);
    tabela->setColumnWidth(1, forma.largura_de);
    tabela->setColumnWidth(2, forma.largura_para);
    tabela->setColumnWidth(3, forma.largura_data);
    if (forma.altura_minima > 0)
        tabela->setMinimumHeight(forma.altura_minima);
    if (forma.somente_leitura)
        tabela->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabela->setSelectionBehavior(QAbstractItemView::SelectRows);
    if (forma.selecao_estendida)
        tabela->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // With sorting on, Qt may move a row as soon as its cell in the sort column is set, and the
    // remaining setItem calls of acrescentar_linha would then write into another row.
    tabela->setSortingEnabled(false);
    colunas::ajustar_ao_conteudo(tabela);
    return tabela;
}

QList<int> linhas_selecionadas(const QTableWidget *tabela) {
    // The selection model gives one index per cell, so a whole selected row comes four times; the
    // set keeps it once and in ascending order. A null table gives an empty list.
    std::set<int> linhas;
    if (tabela && tabela->selectionModel())
        for (const QModelIndex &i : tabela->selectionModel()->selectedIndexes())
            linhas.insert(i.row());
    return QList<int>(linhas.begin(), linhas.end());
}

} // namespace resultados
