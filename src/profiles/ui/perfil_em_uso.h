#pragma once
// The profile the pages work on and its folder tree, as the organisation tab
// keeps them. Pages get it from the main window; they never see the tab itself.
#include "profiles/accounts.h"

#include <QList>
#include <QString>

class QLabel;
class QTreeWidget;

class PerfilEmUso {
public:
    virtual ~PerfilEmUso() = default;

    // The active profile folder (empty when none is found).
    virtual QString encontrar_perfil_ativo() const = 0;
    // Accounts of `caminho_perfil` (the active profile when empty).
    virtual QList<ContaReal> obter_contas_reais(const QString &caminho_perfil = QString()) = 0;
    // Fills `tree_widget` with the active profile's folders and names the profile in `lbl_status`.
    virtual void carregar_pastas_locais(QTreeWidget *tree_widget = nullptr, QLabel *lbl_status = nullptr) = 0;
    // The same for another profile, the active one given back afterwards.
    virtual void carregar_pastas_locais_do_perfil(const QString &caminho_perfil, QTreeWidget *tree_widget,
                                                  QLabel *lbl_status, bool restaurar_contas_mapeadas) = 0;
    // Whether Thunderbird runs now. Never throws: a process table that cannot be read answers true.
    virtual bool thunderbird_esta_aberto() const = 0;
    // Mail folders were created, filled or emptied: the screens that list folders read them again.
    virtual void atualizar_telas_de_pastas() = 0;
};
