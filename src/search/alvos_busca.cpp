/*
 * Turns a picked file or folder into the list of paths to search, and works out the date filter's
 * proposed start.
 */
#include "search/alvos_busca.h"

std::optional<QStringList> alvos_da_escolha_de_pasta(const QString &tipo, const QString &caminho,
                                                     const std::optional<QString> &arquivo_proprio,
                                                     bool somente_esta_pasta) {
    if (tipo == QLatin1String("file"))
        return QStringList{caminho};
    // An empty path counts as having no own file, so it never becomes a search target.
    const bool tem_proprio = arquivo_proprio && !arquivo_proprio->isEmpty();
    if (somente_esta_pasta) {
        if (!tem_proprio)
            return std::nullopt;
        return QStringList{*arquivo_proprio};
    }
    if (tem_proprio)
        return QStringList{caminho, *arquivo_proprio};
    return QStringList{caminho};
}

QDate inicio_padrao_filtro_datas(const QDate &hoje) {
    return hoje.addYears(-1);
}
