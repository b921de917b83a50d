#pragma once
// Texts the Find Emails code shares with the Export Results sub-tab.
#include <QString>

namespace search_members {

inline const QString TEXTO_RESUMO_SEM_BUSCA =
    QStringLiteral("No email search has been done yet in the \"Find Emails\" tab ( <a href=\"abrir_busca\">Click "
                   "here to run the search</a> ).");

} // namespace search_members
