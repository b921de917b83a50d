/*
 * Looks for the scheduled-backup switch by exact match; the argc/argv form works before a Qt
 * application object exists.
 */
#include "app/linha_comando.h"

#include <cstring>

bool eh_modo_backup_agendado(const QStringList &argumentos) {
    return argumentos.contains(QString::fromLatin1(OPCAO_BACKUP_AGENDADO), Qt::CaseSensitive);
}

bool eh_modo_backup_agendado(int argc, char **argv) {
    for (int i = 0; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], OPCAO_BACKUP_AGENDADO) == 0)
            return true;
    return false;
}
