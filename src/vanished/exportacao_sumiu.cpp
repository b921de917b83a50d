#include "vanished/exportacao_sumiu.h"

#include "platform/winpath.h"
#include "profiles/local_folders_paths.h"

#include <optional>

namespace sumiu {

QString sugestao_nome_pasta(const QDateTime &agora) {
    return QStringLiteral("Recovered_Emails_") + agora.toString(QStringLiteral("dd-MM-yyyy_HH'h'mm"));
}

QStringList perfis_destino(const QList<FoundEmail> &lista) {
    const winpath::Estilo estilo = winpath::estilo_host();
    QStringList perfis;
    for (const FoundEmail &e : lista) {
        const std::optional<QString> local = obter_caminho_local_folders_do_email(e.email_data.caminho);
        if (!local || local->isEmpty())
            continue;
        const QString perfil = winpath::pai(winpath::pai(*local, estilo), estilo);
        if (!perfis.contains(perfil))
            perfis << perfil;
    }
    return perfis;
}

QString texto_confirmacao(const QString &nome, const QStringList &perfis, qsizetype quantidade) {
    const QString texto_perfis = perfis.isEmpty() ? QStringLiteral("(not identified)") : perfis.join(QLatin1Char('\n'));
    return QStringLiteral("I'll create the folder \"") + nome +
           QStringLiteral("\" inside \"Local Folders\" of the profile:\n") + texto_perfis +
           QStringLiteral("\n\nand write ") + QString::number(quantidade) +
           QStringLiteral(" email(s) into it, in the format Thunderbird itself uses.\n\nAfterwards I can open "
                          "Thunderbird in that same profile so you can see the folder. Do you want to continue?");
}

} // namespace sumiu
