#pragma once
// From an mbox path to what the user knows: its profile, its profile's Local
// Folders, and the folder trail as Thunderbird shows it.
#include "platform/winpath.h"

#include <QString>
#include <optional>

// The profile of a folder created directly in a profile's Local Folders
// (profile/Mail/Local Folders/new): the profile folder, or the empty text when
// the path is not of that shape.
QString perfil_a_partir_da_pasta_local(const QString &caminho_pasta_criada,
                                       winpath::Estilo estilo = winpath::estilo_host());

// The "Local Folders" folder of the profile that holds the mbox file. The
// "Mail"/"ImapMail" component that counts is the one whose parent holds
// prefs.js (nearest to the file); when none does, the first "Mail" from the
// left, else the first "ImapMail". No value when neither occurs.
std::optional<QString> obter_caminho_local_folders_do_email(const QString &caminho_email,
                                                            winpath::Estilo estilo = winpath::estilo_host());

// The folder trail of an mbox path, e.g. "Local Folders / Archives / Old".
QString descrever_pasta_thunderbird(const QString &caminho, const QString &separador = QStringLiteral(" / "));
