#pragma once
// The search targets asked in the folder picker, for every page that searches mail. The
// filter fields are base/ui/campos_filtro.h, the table of found messages
// base/ui/tabela_resultados.h.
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

// Asks for one place of `perfil` in the folder picker: the targets to search,
// or nothing when the picker was left without a choice, or (after its warning)
// when "Only this folder" asks for the loose mail of a folder that has none.
std::optional<QStringList> perguntar_alvos_da_pasta(QWidget *pai, PerfilEmUso *aba, const QString &perfil);
