/*
 * Builds the folder picker for a search on top of the general folder dialog: the base receives the
 * texts, one check box is added above its buttons, and the profile's tree is then loaded into the
 * base's tree and status label. The loading comes last because it needs those widgets, and is
 * skipped when there is no profile widget.
 */
#include "search/ui/selecionar_pasta_busca_dialog.h"

#include "profiles/ui/perfil_em_uso.h"

#include <QCheckBox>

// The parameter is called aba here so that perfil_em_uso in the body means the inherited member.
SelecionarPastaBuscaEmailsDialog::SelecionarPastaBuscaEmailsDialog(QWidget *parent, PerfilEmUso *aba,
                                                                   const QString &caminho_perfil)
    : SelecionarPastaDialog(
          parent, aba,
          {QStringLiteral("Select a Folder to Search"),
           QStringLiteral("Click a folder (📂, 👤 or 📁) to search inside it and everything within it. Clicking a "
                          "specific email (📄) restricts the search to THAT file alone -- not to the neighboring "
                          "folders/months."),
           QStringLiteral("Loading selected profile folders..."), QStringLiteral("Search this Folder"), true}) {
    chk_somente_esta_pasta =
        new QCheckBox(QStringLiteral("Only this folder (don't enter the subfolders/months inside it)"));
    chk_somente_esta_pasta->setChecked(false);
    acrescentar_acima_dos_botoes(chk_somente_esta_pasta);

    // The tree of the named profile; the organisation widget's active profile
    // and account map are put back afterwards, also when the filling fails.
    if (perfil_em_uso)
        perfil_em_uso->carregar_pastas_locais_do_perfil(caminho_perfil, tree, lbl_status, true);
}
