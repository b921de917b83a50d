// The "🎧 Support" sub-tab.
#include "app/ui/pagina_suporte.h"

#include "platform/desktop.h"
#if __has_include("profiles/thunderbird_program.h")
#include "profiles/thunderbird_program.h"
// Defined only where the header is there, so the page also builds without it; abrir_email_suporte
// then goes straight to the "mailto:" address.
#define TIVORE_TEM_PROGRAMA_THUNDERBIRD 1
#endif

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

// Build setting; empty: no support address (the button is then disabled).
static const QString EMAIL_SUPORTE = QStringLiteral(TIVORE_EMAIL_SUPORTE);

// The address is stored before the layout is built, because setup_suporte_tab reads it once for
// the button's text and enabled state. A later definir_email_suporte changes where a click writes
// to, not what the button shows.
PaginaSuporte::PaginaSuporte(JanelaDasPaginas &janela, QWidget *parent)
    : Pagina(janela, parent), _email_suporte(EMAIL_SUPORTE) {
    setup_suporte_tab(this);
}

void PaginaSuporte::setup_suporte_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(10);

    auto *titulo = new QLabel(QStringLiteral("🎧 Hello!"), tab);
    titulo->setStyleSheet(QStringLiteral("color: #2b5c8f; font-weight: bold; font-size: 26px;"));
    layout->addWidget(titulo);

    auto *texto = new QLabel(tab);
    // Plain text keeps the "\n" breaks as lines and stops Qt from guessing at rich text.
    texto->setTextFormat(Qt::PlainText);
    texto->setWordWrap(true);
    texto->setStyleSheet(QStringLiteral("color: #444; font-size: 20px;"));
    texto->setText(QStringLiteral("This app keeps being developed by people who use Thunderbird every day.\n"
                                  "We also use Tivoré Tool every day to manage thousands of emails.\n"
                                  "\n"
                                  "However, we know that no software is free of flaws.\n"
                                  "So feel free to send us your criticism and suggestions for improvement.\n"
                                  "\n"
                                  "Rest assured that our team will evaluate your suggestion,\n"
                                  "and who knows, even implement your ideas in the next update of the app."));
    layout->addWidget(texto);

    auto *convite = new QLabel(QStringLiteral("Send us an email by clicking the button below:"), tab);
    convite->setStyleSheet(QStringLiteral("color: #1a202c; font-weight: bold; font-size: 16px; margin-top: 12px;"));
    layout->addWidget(convite);

    auto *linha = new QHBoxLayout;
    auto *botao = new QPushButton(QStringLiteral("✉️  ") + _email_suporte, tab);
    botao->setObjectName(QStringLiteral("btnEmailSuporte"));
    botao->setCursor(Qt::PointingHandCursor);
    botao->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    botao->setStyleSheet(QStringLiteral("QPushButton { background-color: #2b5c8f; color: white; font-weight: bold; "
                                        "padding: 8px 14px; border-radius: 6px; text-align: left; }"
                                        "QPushButton:hover { background-color: #366fa8; }"));
    // A setting of only spaces counts as no address, the same test as in abrir_email_suporte.
    if (_email_suporte.trimmed().isEmpty()) {
        botao->setText(QStringLiteral("✉️  (no support address in this build)"));
        botao->setEnabled(false);
    }
    connect(botao, &QPushButton::clicked, this, [this] { abrir_email_suporte(); });
    linha->addWidget(botao);
    // The stretch takes the spare width, so the fixed-size button stays at the left.
    linha->addStretch();
    layout->addLayout(linha);
    layout->addSpacing(10);
    // Spare height gathers below the button instead of spreading the texts apart.
    layout->addStretch(1);
}

// Public, so it can be called without the button: a blank address ends it at once, before any
// program is started.
void PaginaSuporte::abrir_email_suporte() {
    if (_email_suporte.trimmed().isEmpty())
        return;
        // Thunderbird's own compose window avoids the system asking which program handles "mailto:".
#ifdef TIVORE_TEM_PROGRAMA_THUNDERBIRD
    if (const std::optional<QString> exe = encontrar_thunderbird_exe()) {
        // Only a successful start ends the method here; if no program is found or it fails to
        // start, control falls through to "mailto:".
        if (platform::start_detached(*exe, {QStringLiteral("-compose"), QStringLiteral("to=") + _email_suporte}))
            return;
    }
#endif
    platform::open_url(QUrl(QStringLiteral("mailto:") + _email_suporte));
}
