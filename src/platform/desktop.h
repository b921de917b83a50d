#pragma once
// Handing addresses to the desktop (web pages, "mailto:", folders) and starting other programs
// with an argument list (never through a shell).
//
// The widget-free libraries cannot reach QDesktopServices, so the window layer installs it with
// set_url_opener() at start; without it a small platform default is used (xdg-open on Linux).
// Tests install a FakeDesktop that records every request and can refuse to start programs.
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform {

// Opens the address with the system's default handler. Returns whether a handler took it.
bool open_url(const QUrl &url);

// Starts `program` with `arguments` as a separate process, not waited for and not tracked.
bool start_detached(const QString &program, const QStringList &arguments);

// The window layer's opener (QDesktopServices::openUrl). An empty function restores the default.
void set_url_opener(std::function<bool(const QUrl &)> opener);

struct ProcessoIniciado {
    QString programa;
    QStringList argumentos;
};

// Test double: while installed, nothing reaches the real desktop.
struct FakeDesktop {
    QList<QUrl> enderecos_abertos;
    QList<ProcessoIniciado> processos_iniciados;
    bool abrir_endereco_funciona = true;
    bool iniciar_processo_funciona = true;
};

// Installs (or, with nullptr, removes) the fake. The caller keeps it alive while installed.
void set_desktop_para_testes(FakeDesktop *fake);

} // namespace platform
