#pragma once
// Names and folders the backup and import pages propose.
#include <QDate>
#include <QString>

// "Backup-" + the date as dd-MM-yyyy + "-" + the lowest number from 1 under which `destino`
// (stripped) holds no entry, neither folder nor file. An empty, missing or unreadable destination
// gives the number 1.
QString gerar_nome_sugerido_backup(const QString &destino, const QDate &hoje);

// The import page's default destination: Thunderbird's profiles folder when it exists, else
// Thunderbird's own folder, whether or not that exists.
QString pasta_importacao_padrao();
