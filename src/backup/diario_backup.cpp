/*
 * Writes backup entries to the action journal and reads their destinations back. Both directions
 * go through DetalhesBackup and its JSON form, so the two functions must keep agreeing on that
 * type.
 */
#include "backup/diario_backup.h"

#include "mailstore/journal.h"

#include <QDate>

void registrar_backup_no_diario(const QString &origem, const QString &destino, qint64 tamanho_origem,
                                qint64 tamanho_copia) {
    DetalhesBackup d;
    d.origem = origem;
    d.destino = destino;
    d.tamanho_origem = tamanho_origem;
    d.tamanho_copia = tamanho_copia;
    registrar_acao_recuperacao(QString::fromLatin1(TIPO_BACKUP),
                               QStringLiteral("Active profile backup completed in ") + destino, d.para_json());
}

QStringList destinos_backup_no_diario() {
    QStringList r;
    // The range runs from year 1 to tomorrow, so an entry dated a day ahead still counts.
    for (const EntradaRegistroAcoes &e :
         carregar_entradas_do_tipo(QDate(1, 1, 1), QDate::currentDate().addDays(1), TIPO_BACKUP)) {
        if (e.tipo() != QLatin1String(TIPO_BACKUP))
            continue;
        const QString destino = DetalhesBackup::de_json(e.detalhes()).destino;
        // Compared as exact text; the first occurrence keeps its place in the order.
        if (!destino.isEmpty() && !r.contains(destino))
            r.append(destino);
    }
    return r;
}
