#pragma once
// Small pieces the Recovery sub-tab and the vault search dialog share.
#include <QString>

class QDate;
class QDateEdit;

// A date field with a calendar pop-up, shown "dd/MM/yyyy", set to `data`.
QDateEdit *novo_campo_data(const QDate &data);
// Text for rich-text labels: &, <, >, double quote and apostrophe as character references.
QString escapar_html(const QString &texto);
// The vault folder to name (the existing one, else the first candidate); creates nothing.
QString pasta_cofre_para_mostrar();
