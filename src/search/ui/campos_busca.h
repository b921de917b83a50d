#pragma once
// Pieces every page that searches mail builds alike (Find Emails, Missing?): the filter
// fields and the search targets asked in the folder picker. The table of found messages
// is base/ui/tabela_resultados.h.
#include "search/found_email.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class PerfilEmUso;
class QAbstractButton;
class QCheckBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;
class QWidget;

struct CamposFiltroBusca {
    QLineEdit *subject = nullptr;
    QLineEdit *from = nullptr;
    QLineEdit *to = nullptr;
    QLineEdit *body = nullptr;
    QCheckBox *datas = nullptr;  // "Filter by Date:", unticked; the date edits start disabled
    QDateEdit *inicio = nullptr; // one year before today
    QDateEdit *fim = nullptr;    // today
};

// The three filter rows (Subject/From, To/Body, the dates), added to `caixa`.
CamposFiltroBusca montar_campos_filtro(QVBoxLayout *caixa);

// The filters as the fields hold them: texts trimmed, the dates (00:00:00 of
// the first day to 23:59:59 of the last) only while the box is ticked.
SearchFilters filtros_dos_campos(const CamposFiltroBusca &campos);

// Enter in any of the text fields presses `botao` (nothing while it is disabled).
void enter_inicia_busca(const QList<QLineEdit *> &campos, QAbstractButton *botao);

// Asks for one place of `perfil` in the folder picker: the targets to search,
// or nothing when the picker was left without a choice, or (after its warning)
// when "Only this folder" asks for the loose mail of a folder that has none.
std::optional<QStringList> perguntar_alvos_da_pasta(QWidget *pai, PerfilEmUso *aba, const QString &perfil);
