/*
 * Runs the folder picker and turns the place chosen there into the list of targets for a search.
 * An absent list tells the caller to stop, and any warning has been shown by then.
 */
#include "search/ui/campos_busca.h"

#include "base/ui/colunas_tabela.h"
#include "base/ui/dialogos.h"
#include "search/alvos_busca.h"
#include "search/ui/selecionar_pasta_busca_dialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

std::optional<QStringList> perguntar_alvos_da_pasta(QWidget *pai, PerfilEmUso *aba, const QString &perfil) {
    SelecionarPastaBuscaEmailsDialog dlg(pai, aba, perfil);
    // An accepted picker with a missing or empty path counts as a cancel, so the path is
    // dereferenced below only when it holds text.
    if (dialogos::executar(dlg) != QDialog::Accepted || !dlg.caminho_selecionado || dlg.caminho_selecionado->isEmpty())
        return std::nullopt;
    std::optional<QStringList> alvos =
        alvos_da_escolha_de_pasta(dlg.tipo_selecionado.value_or(QString()), *dlg.caminho_selecionado,
                                  dlg.caminho_arquivo_proprio, dlg.chk_somente_esta_pasta->isChecked());
    // Warning here lets callers simply return on an absent list.
    if (!alvos)
        dialogos::aviso(pai, QStringLiteral("Attention"),
                        QStringLiteral("That folder has no loose emails directly in it -- only subfolders. Uncheck "
                                       "\"Only this folder\" to search the subfolders, or choose another folder."));
    return alvos;
}
