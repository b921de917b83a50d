#pragma once
// The journal entry of a finished backup made in the window.
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Appends one "backup" entry (origem, destino, tamanho_origem, tamanho_copia) to the action
// journal. Like every journal write it never fails visibly.
void registrar_backup_no_diario(const QString &origem, const QString &destino, qint64 tamanho_origem,
                                qint64 tamanho_copia);

// The destination folders of every backup the action journal records, newest first, each once.
QStringList destinos_backup_no_diario();
