#pragma once
// The "🎧 Support" sub-tab: a word from the team and the button that writes to it.
#include "base/ui/pagina.h"

#include <QString>

class PaginaSuporte : public Pagina {
    Q_OBJECT
public:
    explicit PaginaSuporte(JanelaDasPaginas &janela, QWidget *parent = nullptr);

    // Opens a message to the support address: Thunderbird's compose window, else a "mailto:" address.
    void abrir_email_suporte();
    // Test seam: the address the button writes to (the build setting EMAIL_SUPORTE by default).
    void definir_email_suporte(const QString &email) { _email_suporte = email; }

private:
    void setup_suporte_tab(QWidget *tab);

    QString _email_suporte;
};
