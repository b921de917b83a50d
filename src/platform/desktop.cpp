/*
 * Routes each request to the installed fake first, then to the real system: an address goes to the
 * installed opener or, without one, to a helper program of the platform, and a program is started
 * directly. The fake and the opener are plain globals without a lock, set from outside.
 */
#include "platform/desktop.h"

#include <QProcess>

namespace platform {

namespace {
FakeDesktop *g_fake = nullptr;
std::function<bool(const QUrl &)> g_opener;

bool open_url_default(const QUrl &url) {
#ifdef Q_OS_WIN
    return QProcess::startDetached(QStringLiteral("rundll32"),
                                   {QStringLiteral("url.dll,FileProtocolHandler"), url.toString()});
#elif defined(Q_OS_MACOS)
    return QProcess::startDetached(QStringLiteral("open"), {url.toString()});
#else
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString()});
#endif
}
} // namespace

bool open_url(const QUrl &url) {
    // The fake answers before the validity check, so it also records addresses that the real path
    // would refuse.
    if (g_fake) {
        g_fake->enderecos_abertos.append(url);
        return g_fake->abrir_endereco_funciona;
    }
    if (!url.isValid())
        return false;
    return g_opener ? g_opener(url) : open_url_default(url);
}

bool start_detached(const QString &program, const QStringList &arguments) {
    if (g_fake) {
        g_fake->processos_iniciados.append({program, arguments});
        return g_fake->iniciar_processo_funciona;
    }
    if (program.isEmpty())
        return false;
    return QProcess::startDetached(program, arguments);
}

void set_url_opener(std::function<bool(const QUrl &)> opener) {
    g_opener = std::move(opener);
}

void set_desktop_para_testes(FakeDesktop *fake) {
    g_fake = fake;
}

} // namespace platform
