/*
 * Prepares the decisions and wording shown before found messages are exported: a dated folder
 * name, the list of receiving profiles and the confirmation question. The profiles are worked out
 * from each message's file path and then sorted, by a map of existing folders, into those that
 * already have the folder and those where it will be created. Nothing here touches the disk to
 * write.
 */
#include "vanished/exportacao_sumiu.h"

#include "platform/winpath.h"
#include "profiles/local_folders_paths.h"

#include <optional>

namespace sumiu {

QString sugestao_nome_pasta(const QDateTime &agora) {
    // The quoted 'h' is literal text; unquoted, Qt would read it as the hour. Names are only as
    // fine as the minute, so two calls within one minute propose the same name.
    return QStringLiteral("Recovered_Emails_") + agora.toString(QStringLiteral("dd-MM-yyyy_HH'h'mm"));
}

QString perfil_da_local_folders(const QString &local_folders) {
    const winpath::Estilo estilo = winpath::estilo_host();
    // For C:\P\abc\Mail\Local Folders the inner call gives C:\P\abc\Mail and the outer one
    // C:\P\abc.
    return winpath::pai(winpath::pai(local_folders, estilo), estilo);
}

QStringList perfis_destino(const QList<FoundEmail> &lista) {
    QStringList perfis;
    for (const FoundEmail &e : lista) {
        const std::optional<QString> local = obter_caminho_local_folders_do_email(e.email_data.caminho);
        if (!local || local->isEmpty())
            continue;
        const QString perfil = perfil_da_local_folders(*local);
        // Exact text comparison: the same folder spelled in two ways would be listed twice.
        if (!perfis.contains(perfil))
            perfis << perfil;
    }
    return perfis;
}

QString texto_confirmacao(const QString &nome, const QStringList &perfis, qsizetype quantidade,
                          const QHash<QString, qint64> &ja_existe) {
    QStringList existentes, novos;
    for (const QString &perfil : perfis) {
        // The map's keys must be spelled exactly as in `perfis`, or an existing folder is
        // announced as new. With profiles A and B and a map of A to 12, A is listed as holding 12
        // emails and B as new.
        const auto it = ja_existe.constFind(perfil);
        if (it == ja_existe.constEnd())
            novos << perfil;
        else if (it.value() < 0)
            existentes << perfil + QStringLiteral(" (its emails could not be counted)");
        else
            existentes << perfil + QStringLiteral(" (it holds ") + QString::number(it.value()) +
                              QStringLiteral(" email(s))");
    }
    const QString depois = QStringLiteral(
        "\n\nAfterwards I can open Thunderbird in that same profile so you can see the folder. Do you want to "
        "continue?");
    // An empty profile list also ends up here, and is shown as "(not identified)".
    if (existentes.isEmpty()) {
        const QString texto_perfis =
            perfis.isEmpty() ? QStringLiteral("(not identified)") : perfis.join(QLatin1Char('\n'));
        return QStringLiteral("I'll create the folder \"") + nome +
               QStringLiteral("\" inside \"Local Folders\" of the profile:\n") + texto_perfis +
               QStringLiteral("\n\nand write ") + QString::number(quantidade) +
               QStringLiteral(" email(s) into it, in the format Thunderbird itself uses.") + depois;
    }
    QString texto = QStringLiteral("The folder \"") + nome +
                    QStringLiteral("\" already exists inside \"Local Folders\" of the profile:\n") +
                    existentes.join(QLatin1Char('\n'));
    if (!novos.isEmpty())
        texto += QStringLiteral("\n\nI'll create it inside \"Local Folders\" of the profile:\n") +
                 novos.join(QLatin1Char('\n'));
    // `quantidade` is the number handed to the export, not the number that will be written,
    // because duplicates are found only later.
    return texto + QStringLiteral("\n\nOf the ") + QString::number(quantidade) +
           QStringLiteral(" email(s), I'll write only those the folder doesn't hold yet (an email already in it, byte "
                          "for byte, is not written again), in the format Thunderbird itself uses.") +
           depois;
}

} // namespace sumiu
