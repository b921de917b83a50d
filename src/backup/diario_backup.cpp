#include "backup/diario_backup.h"

#include "mailstore/journal.h"

void registrar_backup_no_diario(const QString& origem, const QString& destino, qint64 tamanho_origem,
                                qint64 tamanho_copia) {
    DetalhesBackup d;
    d.origem = origem;
    d.destino = destino;
    d.tamanho_origem = tamanho_origem;
    d.tamanho_copia = tamanho_copia;
    registrar_acao_recuperacao(QString::fromLatin1(TIPO_BACKUP),
                               QStringLiteral("Active profile backup completed in ") + destino, d.para_json());
}
