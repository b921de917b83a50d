/*
 * Shows one message in a window and saves it as EML, PDF or JPG. The constructor builds the
 * widgets with a loading notice in the body, then starts a thread whose signals hand over the
 * inline images and the finished HTML; that HTML is kept for the rendered saves, which stay
 * disabled until it arrives. Every save passes through one routine that asks for a path, runs a
 * writer and reports the result. Each way of closing stops the background work first, and so does
 * the destructor.
 */
#include "viewer/ui/email_viewer_dialog.h"

#include "app/caminhos.h"
#include "base/ui/dialogos.h"
#include "viewer/carregador_conteudo_email_thread.h"
#include "viewer/preparacao_corpo.h"
#include "viewer/texto_html.h"
#include "viewer/ui/online_image_text_edit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <new>

namespace {

// The wait cursor for the length of a save; gone before any message box.
class CursorEspera {
public:
    CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorEspera() { restaurar(); }
    // Qt keeps override cursors on a stack, so a second restore could remove one set by someone
    // else. The flag lets this be called early and again by the destructor with a single pop.
    void restaurar() {
        if (_ativo) {
            QApplication::restoreOverrideCursor();
            _ativo = false;
        }
    }

private:
    bool _ativo = true;
};

} // namespace

EmailViewerDialog::EmailViewerDialog(const EmailData &dados, const RawMessage &msg, QWidget *parent)
    : QDialog(parent), email_data(dados), raw_msg(msg) {
    setWindowTitle(QStringLiteral("Email: ") + viewer::cortar_para_exibicao(email_data.subject));
    resize(780, 620);
    if (QScreen *tela = QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        // An empty screen area would set a maximum size of zero and leave nothing to see.
        // Otherwise the cap is 95 % rounded down: 1920 x 1050 gives 1824 x 997.
        if (area.width() > 0 && area.height() > 0)
            setMaximumSize(static_cast<int>(area.width() * 0.95), static_cast<int>(area.height() * 0.95));
    }

    auto *layout = new QVBoxLayout(this);

    lbl_cabecalho = new QLabel(viewer::montar_cabecalho_visor(campos()));
    lbl_cabecalho->setTextFormat(Qt::RichText);
    lbl_cabecalho->setWordWrap(true);
    lbl_cabecalho->setStyleSheet(QStringLiteral("background-color: #f8f9fa; padding: 10px; font-size: 13px;"));
    auto *rolagem = new QScrollArea(this);
    // The label is created without a parent because the scroll area takes ownership of it here.
    rolagem->setWidget(lbl_cabecalho);
    // The label follows the width of the area, so long lines wrap and only the height beyond 160
    // pixels has to scroll.
    rolagem->setWidgetResizable(true);
    rolagem->setMaximumHeight(160);
    rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rolagem->setStyleSheet(QStringLiteral("QScrollArea { border: 1px solid #dee2e6; }"));
    layout->addWidget(rolagem);

    text_view = new OnlineImageTextEdit(this);
    text_view->setReadOnly(true);
    text_view->document()->setDocumentMargin(14);
    text_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_view->setHtml(viewer::aviso_carregando_html());
    layout->addWidget(text_view);

    auto *botoes = new QHBoxLayout;
    btn_save_eml = new QPushButton(QStringLiteral("Save as .EML"), this);
    btn_save_eml->setStyleSheet(
        QStringLiteral("background-color: #2b5c8f; color: white; font-weight: bold; padding: 8px;"));
    connect(btn_save_eml, &QPushButton::clicked, this, &EmailViewerDialog::save_as_eml);
    btn_save_pdf = new QPushButton(QStringLiteral("Save as PDF"), this);
    btn_save_pdf->setStyleSheet(
        QStringLiteral("background-color: #c0392b; color: white; font-weight: bold; padding: 8px;"));
    // Until the body arrives, a rendered save would print the loading notice, since the view's own
    // text is the fallback. _exibir_corpo_email enables this button and the JPG one.
    btn_save_pdf->setEnabled(false);
    connect(btn_save_pdf, &QPushButton::clicked, this, &EmailViewerDialog::save_as_pdf);
    btn_save_jpg = new QPushButton(QStringLiteral("Save as JPG"), this);
    btn_save_jpg->setStyleSheet(
        QStringLiteral("background-color: #27ae60; color: white; font-weight: bold; padding: 8px;"));
    btn_save_jpg->setEnabled(false);
    connect(btn_save_jpg, &QPushButton::clicked, this, &EmailViewerDialog::save_as_jpg);
    btn_close = new QPushButton(QStringLiteral("Close"), this);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    botoes->addWidget(btn_save_eml);
    botoes->addWidget(btn_save_pdf);
    botoes->addWidget(btn_save_jpg);
    botoes->addStretch();
    botoes->addWidget(btn_close);
    layout->addLayout(botoes);

    _thread_corpo_email = new viewer::CarregadorConteudoEmailThread(raw_msg, email_data.body, this);
    // Both signals are connected before start(), so a result that comes quickly can't be missed.
    connect(_thread_corpo_email, &viewer::CarregadorConteudoEmailThread::imagens_cid_prontas, this,
            [this](const QHash<QString, viewer::ImagemInline> &imagens) {
                text_view->carregador()->definir_imagens_cid(imagens);
            });
    connect(_thread_corpo_email, &viewer::CarregadorConteudoEmailThread::concluido, this,
            &EmailViewerDialog::_exibir_corpo_email);
    _thread_corpo_email->start();
}

// The thread and the view are children, deleted by the base destructor after raw_msg and
// email_data are gone. Stopping here ends the work while those members still exist, even if the
// dialog is destroyed without having been closed.
EmailViewerDialog::~EmailViewerDialog() {
    parar_trabalhos();
}

viewer::CamposCabecalho EmailViewerDialog::campos() const {
    // Filled by position: the order subject, from, to, date has to follow the fields of
    // CamposCabecalho.
    return {email_data.subject, email_data.from, email_data.to, email_data.date};
}

QString EmailViewerDialog::assunto_para_nome() const {
    return email_data.subject;
}

QString EmailViewerDialog::process_email_html_content(const RawMessage *msg, const QString &raw_body) {
    return viewer::process_email_html_content(msg, raw_body);
}

void EmailViewerDialog::_exibir_corpo_email(const QString &body_html) {
    if (!text_view)
        return;
    try {
        // The view is filled before the text is stored. If memory runs out at either step, the
        // handler replaces both, so the screen and a later save carry the same notice.
        text_view->setHtml(body_html);
        _corpo_email_html = body_html;
    } catch (const std::bad_alloc &) {
        // The document could not be built: a line instead of the end of the program.
        text_view->setHtml(viewer::aviso_sem_memoria_html());
        _corpo_email_html = viewer::aviso_sem_memoria_html();
    }
    btn_save_pdf->setEnabled(true);
    btn_save_jpg->setEnabled(true);
}

// Has to stand being repeated: closing by the window's button can run it from closeEvent, from
// done and again from the destructor. The thread is told to stop before the wait; without that the
// wait would last until the whole body was prepared.
void EmailViewerDialog::parar_trabalhos() {
    if (text_view)
        text_view->carregador()->parar();
    if (_thread_corpo_email) {
        _thread_corpo_email->stop();
        _thread_corpo_email->wait();
    }
}

void EmailViewerDialog::closeEvent(QCloseEvent *event) {
    parar_trabalhos();
    QDialog::closeEvent(event);
}

// The Close button and Escape arrive here without a close event, through accept and reject, so
// closeEvent alone would not cover them.
void EmailViewerDialog::done(int r) {
    parar_trabalhos();
    QDialog::done(r);
}

// Uses the HTML kept by _exibir_corpo_email; if none has come or it is empty, the text now in the
// view is taken instead.
std::unique_ptr<viewer::DocumentoMensagem> EmailViewerDialog::_montar_documento_email(int largura) const {
    const QString corpo =
        (_corpo_email_html && !_corpo_email_html->isEmpty()) ? *_corpo_email_html : text_view->toHtml();
    return viewer::montar_documento_email(campos(), corpo, text_view->carregador(), largura);
}

Resultado<QImage> EmailViewerDialog::_renderizar_conteudo_email(int largura) const {
    try {
        auto doc = _montar_documento_email(largura);
        // The renderer gets a bare pointer to the document, so `doc` has to live until the image
        // is made. The image is returned on its own and needs neither afterwards.
        return viewer::RenderizadorConteudo(doc.get(), largura).imagem_inteira();
    } catch (const std::bad_alloc &) {
        return Resultado<QImage>::falha(QStringLiteral("not enough memory"));
    }
}

// Differs from _renderizar_conteudo_email only in the last step, which returns the framed image
// instead of the bare content.
Resultado<QImage> EmailViewerDialog::_renderizar_email_como_imagem(int largura) const {
    try {
        auto doc = _montar_documento_email(largura);
        return viewer::imagem_emoldurada(viewer::RenderizadorConteudo(doc.get(), largura));
    } catch (const std::bad_alloc &) {
        return Resultado<QImage>::falha(QStringLiteral("not enough memory"));
    }
}

void EmailViewerDialog::_salvar_com_pergunta(const QString &titulo, const QString &extensao, const QString &filtro,
                                             const std::function<ResultadoSimples(const QString &)> &gravar,
                                             const QString &prefixo_erro, const QString &texto_sucesso) {
    const QString caminho =
        dialogos::escolher_arquivo_salvar(this, titulo, caminho_padrao_salvar(assunto_para_nome() + extensao), filtro);
    // An empty path means the question was cancelled: nothing is written and nothing is reported.
    if (caminho.isEmpty())
        return;
    CursorEspera cursor;
    const ResultadoSimples r = gravar(caminho);
    // Restored by hand because the boxes below run while `cursor` is still in scope. Its
    // destructor covers the case where `gravar` throws.
    cursor.restaurar();
    if (!r) {
        dialogos::critico(this, QStringLiteral("Error"), prefixo_erro + r.erro);
        return;
    }
    dialogos::informacao(this, QStringLiteral("Success"), texto_sucesso);
}

ResultadoSimples EmailViewerDialog::_gravar_renderizado(
    const std::function<ResultadoSimples(const viewer::RenderizadorConteudo &)> &gravar) const {
    try {
        auto doc = _montar_documento_email(viewer::LARGURA_PADRAO_PX);
        // The document and the renderer must be given the same width. The writer runs inside the
        // try as well, so running out of memory while encoding also becomes an error message
        // instead of an exception leaving a slot.
        return gravar(viewer::RenderizadorConteudo(doc.get(), viewer::LARGURA_PADRAO_PX));
    } catch (const std::bad_alloc &) {
        return ResultadoSimples::falha(QStringLiteral("not enough memory"));
    }
}

// Needs only raw_msg, not the prepared body, which is why its button works while the message is
// still loading.
void EmailViewerDialog::save_as_eml() {
    _salvar_com_pergunta(
        QStringLiteral("Save Email (.eml)"), QStringLiteral(".eml"), QStringLiteral("EML Files (*.eml)"),
        [this](const QString &caminho) { return viewer::salvar_bytes_em(raw_msg.to_bytes(), caminho); },
        QStringLiteral("Failed to save the email: "), QStringLiteral("Email successfully saved in .EML format!"));
}

void EmailViewerDialog::save_as_jpg() {
    _salvar_com_pergunta(
        QStringLiteral("Save as Image (JPG)"), QStringLiteral(".jpg"), QStringLiteral("JPG Images (*.jpg)"),
        [this](const QString &caminho) {
            // Two callbacks nest here: the outer one receives the chosen path, the inner one the
            // renderer. Capturing `caminho` by reference works because the inner one is called
            // before _gravar_renderizado returns.
            return _gravar_renderizado(
                [&](const viewer::RenderizadorConteudo &r) { return viewer::salvar_jpg_em(r, caminho); });
        },
        QStringLiteral("Failed to generate JPG image: "), QStringLiteral("JPG image saved successfully!"));
}

void EmailViewerDialog::save_as_pdf() {
    _salvar_com_pergunta(
        QStringLiteral("Save as PDF"), QStringLiteral(".pdf"), QStringLiteral("PDF Files (*.pdf)"),
        [this](const QString &caminho) {
            return _gravar_renderizado(
                [&](const viewer::RenderizadorConteudo &r) { return viewer::salvar_pdf_em(r, caminho); });
        },
        QStringLiteral("Failed to generate the PDF: "), QStringLiteral("PDF generated successfully!"));
}
