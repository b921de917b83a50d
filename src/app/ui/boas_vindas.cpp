/*
 * Builds the welcome dialog and decides what closing it means. OK runs accept(), which goes
 * through done() and simply closes the dialog, while Esc and the title-bar button arrive at
 * _encerrar_programa() through reject() or closeEvent(). The flag _concluindo, set in done()
 * before the base class closes the window, tells the two cases apart. A function given to
 * definir_encerramento() replaces the process exit; it may return, and the dialog then finishes as
 * rejected.
 */
#include "app/ui/boas_vindas.h"

#include "app/caminhos.h"
#include "app/ui/tarvelin_app.h"
#include "platform/environment.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

// One function shared by all dialogs, created on first use so that it is ready whenever it is
// asked for. While it is empty, _encerrar_programa() really ends the process.
std::function<void(int)> &encerramento() {
    static std::function<void(int)> f;
    return f;
}

// Ends the process now: no return to the caller, no event loop, no clean-up of objects.
[[noreturn]] void encerrar_processo_ja(int codigo) {
    // _Exit() need not write out buffered streams, so they are flushed first or the last output
    // could be lost.
    std::fflush(nullptr);
    std::_Exit(codigo);
}

// The layout and its widgets are created without a parent. They get one when the caller adds the
// result to a layout that already belongs to a widget, so a result that is not added would leak.
QLayout *_linha_aviso(const QString &emoji, const QString &cor_bolinha, const QString &titulo, const QString &corpo) {
    auto *linha = new QHBoxLayout;
    linha->setSpacing(14);
    linha->addWidget(new _IconBadge(emoji, cor_bolinha, 40, 20), 0, Qt::AlignTop);
    auto *coluna = new QVBoxLayout;
    coluna->setSpacing(2);
    auto *lbl_titulo = new QLabel(titulo);
    lbl_titulo->setWordWrap(true);
    lbl_titulo->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: #0f2440;"));
    auto *lbl_corpo = new QLabel(corpo);
    lbl_corpo->setWordWrap(true);
    lbl_corpo->setStyleSheet(QStringLiteral("font-size: 13px; color: #33465e;"));
    coluna->addWidget(lbl_titulo);
    coluna->addWidget(lbl_corpo);
    linha->addLayout(coluna, 1);
    return linha;
}

} // namespace

_IconBadge::_IconBadge(const QString &emoji, const QString &bg_color, int size, int font_size, QWidget *parent)
    : QLabel(emoji, parent) {
    setFixedSize(size, size);
    setAlignment(Qt::AlignCenter);
    // A radius of half the side turns the square label into a circle: size 56 gives 28px, size 40
    // gives 20px.
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: %2px; font-size: %3px; }")
                      .arg(bg_color)
                      .arg(size / 2)
                      .arg(font_size));
}

// The second name is returned without a test that it exists; the constructor checks the chosen
// file again and shows a text when it is missing.
QString WelcomeDialog::imagem_escolhida() {
    return QFileInfo::exists(resource_path(QStringLiteral("papagaio1_en.png"))) ? QStringLiteral("papagaio1_en.png")
                                                                                : QStringLiteral("papagaio1.png");
}

// Passing an empty function brings the default ending back, because _encerrar_programa() tests for
// one before calling it.
void WelcomeDialog::definir_encerramento(std::function<void(int)> encerrar) {
    encerramento() = std::move(encerrar);
}

WelcomeDialog::WelcomeDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Welcome"));
    setFixedSize(540, 800);
    // CustomizeWindowHint drops the default title-bar buttons, so just the title and the close
    // button named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Without a selector this sheet also reaches the child widgets, so parts that need another
    // background, such as the band and the buttons, set their own.
    setStyleSheet(QStringLiteral("background-color: #f5f7fa; font-family: 'Segoe UI', Arial, sans-serif;"));

    auto *externo = new QVBoxLayout(this);
    externo->setContentsMargins(0, 0, 0, 0);
    externo->setSpacing(0);

    auto *faixa = new QLabel(this);
    faixa->setObjectName(QStringLiteral("faixaImagem"));
    faixa->setAlignment(Qt::AlignCenter);
    faixa->setStyleSheet(QStringLiteral("background-color: #0b1f33;"));
    const QString caminho = resource_path(imagem_escolhida());
    if (QFileInfo::exists(caminho)) {
        // The picture takes the full dialog width and keeps its proportions: 1080x600 becomes
        // 540x300. The band is then fixed at that height, and the body below gets the rest of the
        // 800 pixels. A wider dialog needs both 540s changed.
        const QPixmap imagem = QPixmap(caminho).scaledToWidth(540, Qt::SmoothTransformation);
        faixa->setPixmap(imagem);
        faixa->setFixedHeight(imagem.height());
    } else {
        faixa->setText(QStringLiteral("🦜 [Image papagaio1.png not found]"));
        faixa->setFixedHeight(220);
        faixa->setStyleSheet(QStringLiteral("color: #ffffff; font-style: italic; background-color: #0b1f33;"));
    }
    externo->addWidget(faixa);

    auto *corpo = new QWidget(this);
    auto *corpo_layout = new QVBoxLayout(corpo);
    corpo_layout->setContentsMargins(24, 22, 24, 22);
    corpo_layout->setSpacing(16);

    auto *linha_titulo = new QWidget(corpo);
    auto *titulo_layout = new QHBoxLayout(linha_titulo);
    titulo_layout->setContentsMargins(0, 0, 0, 0);
    titulo_layout->setSpacing(14);
    titulo_layout->addWidget(new _IconBadge(QStringLiteral("🪶"), QStringLiteral("#1f7aec"), 56, 26), 0,
                             Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *titulo = new QLabel(QStringLiteral("Tivoré Tool"));
    titulo->setStyleSheet(QStringLiteral("font-size: 34px; font-weight: bold; color: #0f2440;"));
    auto *subtitulo = new QLabel(QStringLiteral("Built by people who use Thunderbird\nevery single day."));
    subtitulo->setWordWrap(true);
    subtitulo->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: bold; font-style: italic; color: #5b6b82;"));
    textos->addWidget(titulo);
    textos->addWidget(subtitulo);
    titulo_layout->addLayout(textos, 1);
    corpo_layout->addWidget(linha_titulo);

    auto *cartao = new QFrame(corpo);
    cartao->setStyleSheet(
        QStringLiteral("QFrame { background-color: #eaf1fb; border: 1px solid #d7e3f4; border-radius: 10px; }"));
    auto *cartao_layout = new QVBoxLayout(cartao);
    cartao_layout->setContentsMargins(18, 16, 18, 16);
    cartao_layout->setSpacing(14);
    cartao_layout->addLayout(_linha_aviso(QStringLiteral("👤"), QStringLiteral("#cfe3fb"),
                                          QStringLiteral("Please read carefully."),
                                          QStringLiteral("This app will work on the last profile\nthat was opened in "
                                                         "Thunderbird.")));
    cartao_layout->addLayout(_linha_aviso(QStringLiteral("✅"), QStringLiteral("#33c481"),
                                          QStringLiteral("Before clicking OK, open Thunderbird\nin the profile you "
                                                         "want to organize."),
                                          QStringLiteral("If you only use one profile,\nopen Thunderbird normally.")));
    corpo_layout->addWidget(cartao);

    // A button holds a single left-aligned text, so 36 blanks push the arrow away from the words
    // towards the right edge.
    auto *btn_instrucoes =
        new QPushButton(QStringLiteral("👉    See how to switch profiles in Thunderbird if you need to") +
                            QString(36, QLatin1Char(' ')) + QStringLiteral("›"),
                        corpo);
    btn_instrucoes->setObjectName(QStringLiteral("btnInstrucoesPerfil"));
    btn_instrucoes->setCursor(Qt::PointingHandCursor);
    btn_instrucoes->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #fdf1d6; border: 1px solid #f4dfa6; border-radius: 10px; "
                       "text-align: left; padding: 12px 16px; font-size: 13px; font-weight: bold; color: #0f2440; }"
                       "QPushButton:hover { background-color: #fbe8bb; }"));
    connect(btn_instrucoes, &QPushButton::clicked, this, &WelcomeDialog::show_profile_instructions);
    corpo_layout->addWidget(btn_instrucoes);

    // Takes up the spare height, which keeps the OK button at the bottom whatever the height of
    // the picture.
    corpo_layout->addStretch();

    auto *btn_ok = new QPushButton(QStringLiteral("✓    |    OK, I opened Thunderbird a moment ago."), corpo);
    btn_ok->setObjectName(QStringLiteral("btnOkBoasVindas"));
    btn_ok->setCursor(Qt::PointingHandCursor);
    btn_ok->setFixedHeight(56);
    btn_ok->setStyleSheet(QStringLiteral("QPushButton { background-color: #1f7aec; color: #ffffff; font-size: 14px; "
                                         "font-weight: bold; border: none; border-radius: 10px; padding: 0px 18px; }"
                                         "QPushButton:hover { background-color: #1a68cc; }"));
    // accept() calls the virtual done(), so _concluindo is set before the window closes and the
    // program goes on.
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    // Enter confirms, as the dialog's one answer; the help button has focus first and would
    // otherwise take Enter as Qt's auto-default.
    btn_instrucoes->setAutoDefault(false);
    btn_ok->setDefault(true);
    corpo_layout->addWidget(btn_ok);

    externo->addWidget(corpo, 1);
}

// Runs its own modal loop on top of the welcome dialog and returns to it. The inner window is a
// plain QDialog, so Esc or its close button ends just the instructions and not the program.
void WelcomeDialog::show_profile_instructions() {
    QDialog sub(this);
    sub.setObjectName(QStringLiteral("dialogoInstrucoesPerfil"));
    sub.setWindowTitle(QStringLiteral("How to switch profiles"));
    sub.setMinimumWidth(450);
    sub.setStyleSheet(QStringLiteral("background-color: #ffffff; font-family: 'Segoe UI', Arial, sans-serif;"));
    auto *layout = new QVBoxLayout(&sub);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(15);
    // Steps 2 and 3 are given in two wordings, Windows first and the other systems second; keep
    // that order when editing them. The remaining steps are the same everywhere.
    const QStringList paragrafos = {
        QStringLiteral("<b>1.</b> Close Thunderbird."),
        platform::texto_do_sistema(
            QStringLiteral("<b>2.</b> Press and hold <b>Windows + R</b> on your computer's keyboard."),
            QStringLiteral("<b>2.</b> Open a terminal (or your desktop's Run command, often <b>Alt + F2</b>).")),
        platform::texto_do_sistema(
            QStringLiteral("<b>3.</b> When the Run box opens, type exactly this: <b>Thunderbird -P</b> <i>(note "
                           "that there is a space before the minus sign)</i>."),
            QStringLiteral("<b>3.</b> Type exactly this and press Enter: <b>thunderbird -P</b> <i>(note that there "
                           "is a space before the minus sign)</i>.")),
        QStringLiteral("<b>4.</b> When the Thunderbird profile window opens, click the name of the profile you want "
                       "on the right side of the screen, then click <b>\"Start Thunderbird\"</b>."),
        QStringLiteral("<b>Note:</b> If your goal right now is just to look at old profiles, it's better to click "
                       "<b>\"Work Offline\"</b>, because that stops Thunderbird from downloading new messages or "
                       "showing server errors and old password prompts."),
    };
    // The paragraphs become one rich-text label, so a literal "<" or "&" in them has to be written
    // as an HTML entity.
    auto *texto = new QLabel(paragrafos.join(QStringLiteral("<br><br>")), &sub);
    texto->setTextFormat(Qt::RichText);
    texto->setWordWrap(true);
    // Lets the user select and copy the command instead of typing it.
    texto->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texto->setStyleSheet(QStringLiteral("font-size: 13px; color: #2c3e50; line-height: 1.5;"));
    layout->addWidget(texto);
    auto *linha = new QHBoxLayout;
    linha->addStretch();
    auto *ok = new QPushButton(QStringLiteral("OK"), &sub);
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(
        QStringLiteral("QPushButton { background-color: #00a2e8; color: #000000; font-size: 13px; "
                       "font-weight: bold; border: 1px solid #000000; padding: 8px 20px; border-radius: 3px; }"
                       "QPushButton:hover { background-color: #008ccb; }"));
    connect(ok, &QPushButton::clicked, &sub, &QDialog::accept);
    linha->addWidget(ok);
    layout->addLayout(linha);
    sub.exec();
}

// The shared way out for every close that is not OK. An installed function is called with code 0
// and takes the place of both the worker stop and the process exit.
void WelcomeDialog::_encerrar_programa() {
    if (encerramento()) {
        encerramento()(0);
        // A test's hook returns: leave the dialog's event loop so the test goes on.
        done(QDialog::Rejected);
        return;
    }
    // Workers never outlive a running thread object: stop them (bounded) before the process ends.
    if (auto *janela = qobject_cast<TarvelinApp *>(parentWidget()))
        janela->parar_workers_e_esperar(3000);
    encerrar_processo_ja(0);
}

// Qt calls this for Esc. The base version is left out on purpose of the flow, since it would
// merely close the dialog with Rejected and leave the program running.
void WelcomeDialog::reject() {
    _encerrar_programa();
}

// The flag must be set before the base call, which can itself send a close event; closeEvent()
// would otherwise take that for a request to end the program, and an installed function would run
// twice. It is not cleared again, so use a new dialog for each showing.
void WelcomeDialog::done(int r) {
    _concluindo = true;
    QDialog::done(r);
}

// Handles the title-bar button and Alt+F4. QDialog's own handler is not called, as it would go
// through reject(); the ending starts directly from here, unless done() is already closing the
// window.
void WelcomeDialog::closeEvent(QCloseEvent *event) {
    event->accept();
    if (!_concluindo)
        _encerrar_programa();
}
