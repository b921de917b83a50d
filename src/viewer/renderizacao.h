#pragma once
#include "base/resultado.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

class QTextDocument;
class QIODevice;

namespace viewer {

// Frame of the JPG and of every PDF page, in pixels.
constexpr int MARGEM_LATERAL_PX = 60;
constexpr int MARGEM_SUPERIOR_PX = 50;
constexpr int MARGEM_INFERIOR_PX = 50;
constexpr int LARGURA_PADRAO_PX = 800;
constexpr int RESOLUCAO_DPI = 96;
// The JPEG format cannot describe a side longer than this.
constexpr int LADO_MAXIMO_JPG = 65535;

// "<h2>subject</h2><p><b>From:</b> ...</p><hr>" followed by the body, header values escaped.
QString montar_html_documento(const QString &assunto, const QString &de, const QString &para, const QString &data,
                              const QString &corpo_html);

// Paints a laid-out document into pixel rows without ever holding the whole
// picture: any band of rows can be drawn on its own, so a very long message
// costs one band of memory at a time.
class RenderizadorConteudo {
public:
    // `doc` must already be laid out at its text width (`largura`).
    RenderizadorConteudo(QTextDocument *doc, int largura);

    int largura() const { return _w; }
    int altura() const { return _h; }

    // Rows [y0, y0 + linhas) as a 32-bit ARGB image on white; null when it cannot be allocated.
    QImage faixa(int y0, int linhas) const;
    // Rows per band for this width (bounded in bytes).
    int linhas_por_faixa() const;
    // The whole content image; an error when it is too large to allocate.
    Resultado<QImage> imagem_inteira() const;

private:
    QTextDocument *_doc;
    int _w;
    int _h;
};

// Row emptiness: every sampled pixel within `tolerancia` of the row's first pixel (alpha ignored).
bool linha_e_vazia(const QImage &imagem, int y, int amostras = 40, int tolerancia = 6);

using Bloco = QPair<int, int>; // [top, bottom)
QList<Bloco> blocos_de_linhas(const std::vector<bool> &vazia);
QList<Bloco> detectar_blocos_de_conteudo(const QImage &imagem);
// Emptiness of every row, computed band by band.
Resultado<std::vector<bool>> linhas_vazias(const RenderizadorConteudo &r);

// Cut rows 0 .. altura for pages of `altura_pagina_px` usable rows: never through a block;
// a block taller than a page gets a page of its own size.
QList<int> calcular_cortes(const QList<Bloco> &blocos, int altura, int altura_pagina_px);
QList<QImage> fatiar_imagem_em_paginas(const QImage &imagem, int altura_pagina_px);

// Page geometry at 96 dpi.
int largura_pagina_px(int largura_conteudo);
double largura_pagina_mm(int largura_conteudo);
int altura_util_px(int largura_conteudo);
double altura_pagina_mm(int altura_fatia);

// The content image drawn inside the white margins (the JPG); an error when too large.
Resultado<QImage> imagem_emoldurada(const RenderizadorConteudo &r);

// Result of a PDF write, for the caller and for tests.
struct ResumoPdf {
    int paginas = 0;
    QList<int> alturas_fatias;
};

// Writes the paginated PDF of the content to `destino` (already open for writing).
Resultado<ResumoPdf> gravar_pdf(const RenderizadorConteudo &r, QIODevice *destino);
// Writes the framed image (content inside the margins) as JPEG to `destino`.
ResultadoSimples gravar_jpg(const RenderizadorConteudo &r, QIODevice *destino);

// Saves to `caminho` through a temporary file that replaces it only when everything was written.
ResultadoSimples salvar_pdf_em(const RenderizadorConteudo &r, const QString &caminho, ResumoPdf *resumo = nullptr);
ResultadoSimples salvar_jpg_em(const RenderizadorConteudo &r, const QString &caminho);
ResultadoSimples salvar_bytes_em(const QByteArray &bytes, const QString &caminho);

} // namespace viewer
