/*
 * Adds only the wording and the first filling of the tree to the generic folder picker.
 */
#include "analysis/ui/selecionar_pasta_duplicatas_dialog.h"

#include "profiles/ui/perfil_em_uso.h"

SelecionarPastaDuplicatasDialog::SelecionarPastaDuplicatasDialog(QWidget *parent, PerfilEmUso *aba)
    : SelecionarPastaDialog(
          parent, aba,
          {QStringLiteral("Select a Folder to Search for Duplicates"),
           QStringLiteral("Click a folder (📂, 👤 or 📁) to search for duplicates inside it and everything within it. "
                          "Clicking a specific email (📄) restricts the search to THAT file alone -- not to the "
                          "neighboring folders/months."),
           QStringLiteral("Loading active profile folders..."), QStringLiteral("Use this Folder"), false}) {
    // Runs after the base constructor because the tree and status label are inherited; with no
    // profile object, nothing is loaded here.
    if (perfil_em_uso)
        perfil_em_uso->carregar_pastas_locais(tree, lbl_status);
}
