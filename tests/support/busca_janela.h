#pragma once
// Runs the Find Emails search of a window to its end (at most 20 s), as the
// user's click does; false when it was still running then.
#include "app/ui/tarvelin_app.h"
#include "search/ui/pagina_busca.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

inline bool buscar_na_janela(TarvelinApp &w) {
    w.pagina_busca()->start_email_search();
    QElapsedTimer t;
    t.start();
    while (w.pagina_busca()->busca_emails_ativa() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !w.pagina_busca()->busca_emails_ativa();
}

} // namespace testsupport
