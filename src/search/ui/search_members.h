#pragma once
// Members of the main window that other subsystems add to it and that the Find
// Emails code uses only "when the window has them". Each helper compiles
// whether or not the member exists yet, and gives a null value when it does not.
#include <QLabel>
#include <QLineEdit>
#include <QString>

namespace search_members {

inline const QString TEXTO_RESUMO_SEM_BUSCA =
    QStringLiteral("No email search has been done yet in the \"Find Emails\" tab ( <a href=\"abrir_busca\">Click "
                   "here to run the search</a> ).");

// The Export Results sub-tab's summary label.
template <typename App> QLabel* lbl_resumo_exportar(App& app) {
    if constexpr (requires { app.lbl_resumo_exportar; })
        return app.lbl_resumo_exportar;
    else
        return nullptr;
}

// The Reduce tab's active-profile field.
template <typename App> QLineEdit* txt_reduzir_ativo(App& app) {
    if constexpr (requires { app.txt_reduzir_ativo; })
        return app.txt_reduzir_ativo;
    else
        return nullptr;
}

// The Reduce tab's backup suggestion, refreshed from its active-profile field.
template <typename App> void atualizar_sugestao_backup_reduzir(App& app) {
    if constexpr (requires { app._atualizar_sugestao_backup_reduzir(); })
        app._atualizar_sugestao_backup_reduzir();
}

// The Automatic Backup sub-tab's pre-selection of its source profile.
template <typename App> void atualizar_combo_perfis_agendamento(App& app) {
    if constexpr (requires { app._atualizar_combo_perfis_agendamento(); })
        app._atualizar_combo_perfis_agendamento();
}

} // namespace search_members
