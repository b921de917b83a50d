#pragma once
#include "mailstore/raw_message.h"
#include "search/found_email.h"
#include "viewer/documento_email.h"
#include "viewer/renderizacao.h"
#include <functional>

#include <QDialog>
#include <QImage>
#include <QList>
#include <memory>
#include <optional>

class QPushButton;
class QLabel;
class OnlineImageTextEdit;
namespace viewer {
class CarregadorConteudoEmailThread;
}

// The one message viewer: header, body view and the EML / PDF / JPG saves.
// The body is prepared on its own thread; closing the viewer stops that thread
// and every image fetch and waits for them, so nothing outlives the window's use.
class EmailViewerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MARGEM_LATERAL_PX = viewer::MARGEM_LATERAL_PX;
    static constexpr int MARGEM_SUPERIOR_PX = viewer::MARGEM_SUPERIOR_PX;
    static constexpr int MARGEM_INFERIOR_PX = viewer::MARGEM_INFERIOR_PX;

    EmailViewerDialog(const EmailData &email_data, const RawMessage &raw_msg, QWidget *parent = nullptr);
    ~EmailViewerDialog() override;

    EmailData email_data;
    RawMessage raw_msg;
    OnlineImageTextEdit *text_view = nullptr;
    QPushButton *btn_save_eml = nullptr;
    QPushButton *btn_save_pdf = nullptr;
    QPushButton *btn_save_jpg = nullptr;
    QPushButton *btn_close = nullptr;
    QLabel *lbl_cabecalho = nullptr;
    viewer::CarregadorConteudoEmailThread *_thread_corpo_email = nullptr;
    std::optional<QString> _corpo_email_html;

    void _exibir_corpo_email(const QString &body_html);

    void save_as_eml();
    void save_as_pdf();
    void save_as_jpg();

    static QString process_email_html_content(const RawMessage *raw_msg, const QString &raw_body);

    // Printed form of header and body at text width `largura` (images only from this viewer's loader).
    std::unique_ptr<viewer::DocumentoMensagem> _montar_documento_email(int largura = 800) const;
    // One save: asks for the file, writes it under the wait cursor, reports the outcome.
    void _salvar_com_pergunta(const QString &titulo, const QString &extensao, const QString &filtro,
                              const std::function<ResultadoSimples(const QString &)> &gravar,
                              const QString &prefixo_erro, const QString &texto_sucesso);
    // The message rendered at the standard width, handed to `gravar` (a JPG or PDF writer).
    ResultadoSimples
    _gravar_renderizado(const std::function<ResultadoSimples(const viewer::RenderizadorConteudo &)> &gravar) const;
    Resultado<QImage> _renderizar_conteudo_email(int largura = 800) const;
    Resultado<QImage> _renderizar_email_como_imagem(int largura = 800) const;

    static bool _linha_e_vazia(const QImage &imagem, int y, int amostras = 40, int tolerancia = 6) {
        return viewer::linha_e_vazia(imagem, y, amostras, tolerancia);
    }
    static QList<viewer::Bloco> _detectar_blocos_de_conteudo(const QImage &imagem) {
        return viewer::detectar_blocos_de_conteudo(imagem);
    }
    static QList<QImage> _fatiar_imagem_em_paginas(const QImage &imagem, int altura_pagina_px) {
        return viewer::fatiar_imagem_em_paginas(imagem, altura_pagina_px);
    }

    // Stops the body thread and the image fetches and waits for the thread.
    void parar_trabalhos();

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    viewer::CamposCabecalho campos() const;
    QString assunto_para_nome() const;
};
