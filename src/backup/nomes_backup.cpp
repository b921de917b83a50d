/*
 * Proposes names and folders by looking at what exists on disk at the moment of the call; nothing
 * is created or reserved.
 */
#include "backup/nomes_backup.h"

#include "platform/file_copier.h"
#include "platform/thunderbird_locations.h"

#include <QDir>
#include <QFileInfo>

QString gerar_nome_sugerido_backup(const QString &destino, const QDate &hoje) {
    const QString base = QStringLiteral("Backup-") + hoje.toString(QStringLiteral("dd-MM-yyyy"));
    const QString pasta = destino.trimmed();
    int numero = 1;
    // A blank destination must skip the search, because QDir of an empty path means the working
    // directory.
    if (!pasta.isEmpty()) {
        // With -1 and -3 taken, the search stops at -2.
        while (platform::tipo_entrada(QDir(pasta).filePath(base + QLatin1Char('-') + QString::number(numero))) !=
               platform::TipoEntrada::Nada)
            ++numero;
    }
    return base + QLatin1Char('-') + QString::number(numero);
}

QString pasta_importacao_padrao() {
    const QString perfis = platform::pasta_perfis_padrao();
    if (!perfis.isEmpty() && QFileInfo(perfis).isDir())
        return QDir::toNativeSeparators(perfis);
    return QDir::toNativeSeparators(platform::pasta_thunderbird());
}
