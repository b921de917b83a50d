#pragma once
// A page of the main window and what it may ask of the window that holds it.
// Pages never reach into one another: what one page needs of another is handed
// to it by the main window when it builds them.
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QWidget>

#include <optional>

class QString;
class WorkerThread;

// The main window as its pages see it: the shared log, the busy bar under the
// pages, the "STOP OPERATION" button and the tabs.
class JanelaDasPaginas {
public:
    virtual ~JanelaDasPaginas() = default;
    // Appends one line (a paragraph) to the shared log. GUI thread only; workers reach it through signals.
    virtual void adicionar_log(const QString &texto) = 0;
    // Shows the busy bar as an endless bar, or hides it.
    virtual void mostrar_ocupado(bool ocupado) = 0;
    // Shows the busy bar as `feito` of `total` steps.
    virtual void mostrar_progresso(int feito, int total) = 0;
    virtual bool ocupado_visivel() const = 0;
    // Enables or disables "STOP OPERATION". A click asks the pages' parar_operacao() in turn.
    virtual void permitir_parar(bool permitir) = 0;
    // Brings `pagina` to the front: its tab, and its sub-tab when it is one.
    virtual void mostrar_pagina(QWidget *pagina) = 0;
    virtual bool pagina_na_frente(const QWidget *pagina) const = 0;
};

class Pagina : public QWidget {
    Q_OBJECT
public:
    explicit Pagina(JanelaDasPaginas &janela, QWidget *parent = nullptr) : QWidget(parent), _janela(janela) {}

    // "STOP OPERATION" was clicked: stops this page's own stoppable run, if one runs.
    // True when the click was this page's (the window then asks no other page).
    virtual bool parar_operacao() { return false; }
    // The threads of this page's runs, for the stop-and-wait when the window closes.
    virtual QList<WorkerThread *> trabalhos() const { return {}; }
    // The window is shorter than its design (a laptop's screen): the page takes its compact form, slimmer
    // margins first; otherwise the sizes its design gives it. The window calls it whenever that changes,
    // first when it is shown.
    void usar_forma_compacta(bool compacta) {
        if (QLayout *l = layout()) {
            if (!_margens_desenho)
                _margens_desenho = l->contentsMargins();
            l->setContentsMargins(compacta ? QMargins(6, 3, 6, 3) : *_margens_desenho);
        }
        mudar_forma(compacta);
    }

protected:
    JanelaDasPaginas &janela() const { return _janela; }
    // The page's own part of usar_forma_compacta.
    virtual void mudar_forma(bool /*compacta*/) {}

private:
    JanelaDasPaginas &_janela;
    std::optional<QMargins> _margens_desenho;
};
