#pragma once
// What the Missing? export decides before it hands the found messages to the
// Local Folders export worker: the proposed folder name and the profiles that
// will receive the new folder.
#include "search/found_email.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace sumiu {

// "Recovered_Emails_" and the local time as "05-03-2026_14h07".
QString sugestao_nome_pasta(const QDateTime &agora);

// The profile folders whose "Local Folders" will receive messages: for each
// message, the folder above its profile's "Mail" folder, each once, in the order
// first met. Messages whose profile can't be told add nothing.
QStringList perfis_destino(const QList<FoundEmail> &lista);

// The profile folder whose Mail folder holds `local_folders` (the folder two levels above it).
QString perfil_da_local_folders(const QString &local_folders);

// The confirmation text of an export of `quantidade` messages into `nome`. `ja_existe`: the
// profiles whose Local Folders already hold a folder of that name, with the number of
// messages it holds (-1 when they could not be counted); only the emails it does not hold
// yet are written there.
QString texto_confirmacao(const QString &nome, const QStringList &perfis, qsizetype quantidade,
                          const QHash<QString, qint64> &ja_existe = {});

} // namespace sumiu
