#pragma once
// What the Missing? export decides before it hands the found messages to the
// Local Folders export worker: the proposed folder name and the profiles that
// will receive the new folder.
#include "search/found_email.h"

#include <QDateTime>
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

// The confirmation text of an export of `quantidade` messages into `nome`.
QString texto_confirmacao(const QString &nome, const QStringList &perfis, qsizetype quantidade);

} // namespace sumiu
