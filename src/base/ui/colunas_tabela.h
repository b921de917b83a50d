#pragma once
// Column widths that follow the content: every column as wide as its widest cell
// and its header where the table has room, the room shared fairly where it has not,
// and each cut text shown whole in a tooltip.
#include <QList>

class QTableView;

namespace colunas {

// Widths for columns that need `necessario` pixels each, sharing `espaco` pixels:
// all of them get what they need when it fits; otherwise the narrow ones keep their
// width and the wide ones share the rest equally, none below `minimo` (a column
// that needs less keeps its need).
QList<int> repartir(const QList<int> &necessario, int espaco, int minimo = 60);

// From now on the table refits itself whenever its rows, texts or width change.
// Columns in ResizeToContents mode are left to Qt; the others (Interactive and
// Stretch) share the room left, an Interactive one asking for at least the width
// it had when this was called. A cell or header whose text is cut shows it whole
// as its tooltip (unless the cell has a tooltip of its own).
void ajustar_ao_conteudo(QTableView *tabela);

// The height that shows the header and `linhas` rows of the default height.
int altura_para_linhas(const QTableView *tabela, int linhas);

// Refits at once (the automatic refit comes a moment after the change).
void reajustar_agora(QTableView *tabela);

} // namespace colunas
