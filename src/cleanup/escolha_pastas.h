#pragma once
// The path rules of the cleanup folder chooser, widget-free: the comparison key,
// the test that a path lies in the profile's IMAP store, the organised folders,
// and the list of mail files the chooser offers below a profile's Mail folder.
#include <QString>
#include <QStringList>

namespace cleanup {

// The chooser's key of a path: normalised in the host's style ("." and ".." folded,
// separators unified) and folded to lower case.
QString chave_caminho_limpeza(const QString &c);

// Whether `c` lies in the IMAP store ("ImapMail") of the profile `perfil`: its key is
// that folder's key or begins with it and a separator (so "ImapMail2" is not), or,
// links resolved, it lies inside that folder. Empty: false.
bool caminho_sob_imap(const QString &c, const QString &perfil);

// Whether a mail file lies at any depth inside a "Received messages.sbd" or
// "Sent messages.sbd" folder (any letter case): the organised layout.
bool dentro_de_pasta_organizada(const QString &caminho);

// Whether the chooser can offer `caminho` as a mail file: an existing regular file.
bool arquivo_oferecido(const QString &caminho);

// Every mail file the chooser lists below the profile's "Mail" folder (accounts and
// Local Folders, own-mail files of folders included, IMAP left out), in the tree's order.
QStringList arquivos_para_limpeza_sob_mail(const QString &perfil);

} // namespace cleanup
