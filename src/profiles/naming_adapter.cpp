/*
 * Provides a built-in table of folder display names and a list of ignored file endings. It is
 * compiled only when mailstore/naming.h cannot be included; otherwise the inline versions in the
 * header take over and this unit defines nothing.
 */
#include "profiles/naming_adapter.h"

#if !__has_include("mailstore/naming.h")
#include <QHash>

namespace perfis_nomes {

// The look-up ignores case and outer blanks, so " INBOX " gives "Inbox". A name that is not in the
// table comes back exactly as passed, blanks included.
QString traduzir(const QString& nome) {
    static const QHash<QString, QString> tabela = {
        {"trash", "Trash"},         {"inbox", "Inbox"},           {"sent", "Sent"},
        {"unsent messages", "Unsent Messages"}, {"outbox", "Outbox"}, {"drafts", "Drafts"},
        {"templates", "Templates"}, {"archives", "Archives"},     {"junk", "Junk"},
        {"local folders", "Local Folders"}, {"sent items", "Sent Items"}, {"deleted items", "Deleted Items"},
        {"sent mail", "Sent Mail"}, {"all mail", "All Mail"},     {"spam", "Spam"},
        {"starred", "Starred"},     {"important", "Important"}};
    auto it = tabela.constFind(nome.trimmed().toLower());
    return it == tabela.constEnd() ? nome : *it;
}

const QStringList& sufixos_ignorados() {
    static const QStringList l = {".msf", ".dat", ".json", ".toc", ".html", ".sqlite", ".log", ".bak"};
    return l;
}

} // namespace perfis_nomes
#endif
