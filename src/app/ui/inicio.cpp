#include "app/ui/inicio.h"

#include "app/caminhos.h"
#include "app/linha_comando.h"
#include "app/ui/tarvelin_app.h"
#include "app/uso_diario.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/liquidacao_registro.h"
#include "platform/desktop.h"
#include "schedule/scheduled_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QStyleFactory>

#include <cstdio>
#include <cstdlib>

QPalette paleta_clara() {
    QPalette p;
    const struct {
        QPalette::ColorRole papel;
        const char *cor;
    } cores[] = {
        {QPalette::Window, "#f0f0f0"},
        {QPalette::WindowText, "#1a202c"},
        {QPalette::Base, "#ffffff"},
        {QPalette::AlternateBase, "#f0f0f0"},
        {QPalette::ToolTipBase, "#ffffff"},
        {QPalette::ToolTipText, "#1a202c"},
        {QPalette::Text, "#1a202c"},
        {QPalette::Button, "#f0f0f0"},
        {QPalette::ButtonText, "#1a202c"},
        {QPalette::BrightText, "#c0392b"},
        {QPalette::Link, "#2980b9"},
        {QPalette::Highlight, "#2b5c8f"},
        {QPalette::HighlightedText, "#ffffff"},
    };
    for (const auto &c : cores)
        p.setColor(c.papel, QColor(QString::fromLatin1(c.cor)));
    for (QPalette::ColorRole papel : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, papel, QColor(QStringLiteral("#8a8f98")));
    return p;
}

#ifndef Q_OS_WIN
namespace {
// The faces that stand in for "Segoe UI" here: an installed text face first, then the colour emoji
// face ahead of any further text face (DejaVu Sans has monochrome glyphs for signs such as U+26A0
// that would otherwise win). The emoji face never comes first: it would take digits and blanks.
QStringList familias_no_lugar_de_segoe() {
    const QStringList texto_preferido = {QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")};
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (!QGuiApplication::instance())
        return texto_preferido + QStringList{emoji};
    const QStringList instaladas = QFontDatabase::families();
    QStringList texto;
    for (const QString &f : texto_preferido)
        if (instaladas.contains(f))
            texto << f;
    if (texto.isEmpty())
        return {};
    QStringList r{texto.first()};
    if (instaladas.contains(emoji))
        r << emoji;
    return r + texto.mid(1);
}
} // namespace
#endif

QFont default_font() {
    QFont f(QStringLiteral("Segoe UI"), 11);
    f.setStyleHint(QFont::SansSerif);
#ifndef Q_OS_WIN
    // Without Segoe UI (and its emoji companion) the system's fallback may draw emoji from a
    // monochrome symbol font; name a plain text face and the colour emoji face after it.
    f.setFamilies(QStringList{QStringLiteral("Segoe UI")} + familias_no_lugar_de_segoe());
#endif
    return f;
}

QString icone_janela_escolhido() {
    for (const char *nome : {"tivore.ico", "papagaio1.png"}) {
        const QString caminho = resource_path(QString::fromLatin1(nome));
        if (QFileInfo::exists(caminho))
            return caminho;
    }
    return QString();
}

void aplicar_aparencia(QApplication &app) {
    const QString icone = icone_janela_escolhido();
    if (!icone.isEmpty())
        app.setWindowIcon(QIcon(icone));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(paleta_clara());
#ifndef Q_OS_WIN
    // Style sheets that name "font-family: 'Segoe UI', ..." (the welcome dialog) bypass the family list
    // of default_font(); without these stand-ins the system's fallback draws many emoji from a
    // monochrome symbol font. Substitutes are tried before that fallback.
    QFont::removeSubstitutions(QStringLiteral("Segoe UI"));
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), familias_no_lugar_de_segoe());
#endif
    app.setFont(default_font());
}

int executar_modo_agendado(int argc, char **argv) {
    // A non-GUI application object: the local socket and the copy need one, a display they must not.
    QCoreApplication app(argc, argv);
    if (_tentar_notificar_instancia_aberta_para_backup_agendado())
        return 0;
    return executar_backup_agendado_silencioso();
}

int executar_programa(int argc, char **argv) {
    // An append a killed run left unproven is cut back before anything reads or writes mail.
    QStringList reparos = mailstore::reparar_anexos_interrompidos();
    // A journal line a killed run left unconfirmed is settled from the disk.
    reparos += liquidar_registros_no_inicio();
    for (const QString &linha : reparos)
        std::fprintf(stderr, "%s\n", linha.toLocal8Bit().constData());
    // The switch is tested before anything else: in the scheduled mode no window, palette, font or
    // usage hit ever exists.
    if (eh_modo_backup_agendado(argc, argv))
        return executar_modo_agendado(argc, argv);

    QApplication app(argc, argv);
    platform::set_url_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); });
    aplicar_aparencia(app);
    _registrar_uso_diario_estatisticas();

    auto *janela = new TarvelinApp;
    // What was cut back (or could not be) is said where the user reads: the window's log.
    for (const QString &linha : reparos)
        janela->adicionar_log(linha);
    janela->show();
    const int codigo = app.exec();

    // Workers are stopped by their flag and waited for; a thread still running afterwards (or a usage
    // hit still pending) must not be torn down under it, so the process then ends without clean-up.
    const bool parados = janela->parar_workers_e_esperar(10000);
    if (!parados || hits_em_andamento() > 0) {
        std::fflush(nullptr);
        std::_Exit(codigo);
    }
    delete janela;
    return codigo;
}
