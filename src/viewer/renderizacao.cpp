/*
 * Turns a laid-out text document into a paginated PDF or one framed JPG, and saves either through
 * a temporary file. The renderer draws the document in bands of rows, and both outputs are built
 * from those bands, so the PDF path holds no full picture. For the PDF the rows are first sorted
 * into blank and filled, filled runs become blocks, and page cuts are chosen around the blocks
 * before the rows are drawn again onto the pages. The JPG path pastes the bands into one image,
 * which must fit the byte limit and the side limit of the format. Failures travel back as results
 * carrying a message.
 */
#include "viewer/renderizacao.h"

#include "platform/arquivo_inteiro.h"
#include "viewer/texto_html.h"

#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace viewer {

namespace {
// One band of rows at most this many bytes.
constexpr qint64 BYTES_POR_FAIXA = 32ll * 1024 * 1024;
// Largest single image the viewer agrees to allocate.
constexpr qint64 BYTES_MAXIMOS_IMAGEM = 1024ll * 1024 * 1024;

QString descricao_tamanho(qint64 w, qint64 h) {
    return QStringLiteral("%1 x %2 pixels").arg(w).arg(h);
}
} // namespace

// `corpo_html` goes in as it is, so it must already be HTML fit for the document; the four header
// values are plain text and are escaped here.
QString montar_html_documento(const QString &assunto, const QString &de, const QString &para, const QString &data,
                              const QString &corpo_html) {
    // Cut first, then escaped: the other order could cut a character reference such as "&amp;" in
    // half.
    const auto campo = [](const QString &t) { return escapar_html(cortar_para_exibicao(t)); };
    return QLatin1String("<h2>") + campo(assunto) + QLatin1String("</h2><p><b>From:</b> ") + campo(de) +
           QLatin1String("<br><b>To:</b> ") + campo(para) + QLatin1String("<br><b>Date:</b> ") + campo(data) +
           QLatin1String("</p><hr>") + corpo_html;
}

// The size is read once, so the document must keep this layout and outlive the renderer, which
// does not own it. Content wider than `largura`, such as a broad table, widens the picture: 800
// with an ideal width of 912.4 gives 913. Adding 1 after the floor keeps a fractional last row or
// column, and keeps both sides at 1 or more.
RenderizadorConteudo::RenderizadorConteudo(QTextDocument *doc, int largura) : _doc(doc) {
    const double ideal = doc->idealWidth();
    const double alto = doc->size().height();
    _w = std::max(largura, static_cast<int>(std::floor(ideal)) + 1);
    _h = static_cast<int>(std::floor(alto)) + 1;
}

// At 4 bytes a pixel, a width of 920 gives 33554432 / 3680 = 9118 rows. The floor of 16 keeps the
// band loops advancing however wide the content is.
int RenderizadorConteudo::linhas_por_faixa() const {
    return static_cast<int>(std::max<qint64>(16, BYTES_POR_FAIXA / (qint64(_w) * 4)));
}

// The byte count is done in 64 bits, since width times rows times 4 can pass the range of int.
// Callers test for a null image, which stands for a refused size as well as a failed allocation.
QImage RenderizadorConteudo::faixa(int y0, int linhas) const {
    if (linhas <= 0 || qint64(_w) * linhas * 4 > BYTES_MAXIMOS_IMAGEM)
        return {};
    QImage img(_w, linhas, QImage::Format_ARGB32);
    if (img.isNull())
        return {};
    img.fill(Qt::white);
    QPainter p(&img);
    // Moves document row `y0` to image row 0; the rectangle given to drawContents stays in
    // document coordinates.
    p.translate(0, -y0);
    _doc->drawContents(&p, QRectF(0, y0, _w, linhas));
    p.end();
    return img;
}

Resultado<QImage> RenderizadorConteudo::imagem_inteira() const {
    QImage img = faixa(0, _h);
    if (img.isNull())
        return Resultado<QImage>::falha(
            QStringLiteral("the message is too large to be drawn as one image (%1)").arg(descricao_tamanho(_w, _h)));
    return Resultado<QImage>::sucesso(std::move(img));
}

bool linha_e_vazia(const QImage &imagem, int y, int amostras, int tolerancia) {
    const int w = imagem.width();
    if (w <= 0)
        return true;
    // A width of 920 with 40 samples looks at every 23rd pixel. A row narrower than `amostras`
    // would give a step of 0 and an endless loop, hence the minimum of 1.
    const int passo = std::max(1, w / amostras);
    // Comparing with the row's own first pixel, not with white, lets a row of one even colour
    // count as empty, so a page may be cut inside a coloured background.
    const QRgb ref = imagem.pixel(0, y);
    for (int x = 0; x < w; x += passo) {
        const QRgb c = imagem.pixel(x, y);
        if (std::abs(qRed(c) - qRed(ref)) > tolerancia || std::abs(qGreen(c) - qGreen(ref)) > tolerancia ||
            std::abs(qBlue(c) - qBlue(ref)) > tolerancia)
            return false;
    }
    return true;
}

// Turns the row flags into half-open runs of filled rows: empty, filled, filled, empty, filled
// gives [1, 3) and [4, 5). The blocks come out in order, never touching and never of zero height,
// which calcular_cortes relies on.
QList<Bloco> blocos_de_linhas(const std::vector<bool> &vazia) {
    QList<Bloco> blocos;
    const int h = static_cast<int>(vazia.size());
    int y = 0;
    while (y < h) {
        while (y < h && vazia[y])
            ++y;
        if (y >= h)
            break;
        const int topo = y;
        while (y < h && !vazia[y])
            ++y;
        blocos.append({topo, y});
    }
    return blocos;
}

QList<Bloco> detectar_blocos_de_conteudo(const QImage &imagem) {
    std::vector<bool> vazia(static_cast<size_t>(std::max(0, imagem.height())));
    for (int y = 0; y < imagem.height(); ++y)
        vazia[y] = linha_e_vazia(imagem, y);
    return blocos_de_linhas(vazia);
}

// Row `y` of a band is document row `y0 + y`. With 20000 rows and bands of 9118, the last band has
// 1764.
Resultado<std::vector<bool>> linhas_vazias(const RenderizadorConteudo &r) {
    std::vector<bool> vazia(static_cast<size_t>(r.altura()));
    const int passo = r.linhas_por_faixa();
    for (int y0 = 0; y0 < r.altura(); y0 += passo) {
        const int n = std::min(passo, r.altura() - y0);
        const QImage f = r.faixa(y0, n);
        if (f.isNull())
            return Resultado<std::vector<bool>>::falha(QStringLiteral("not enough memory to draw the message"));
        for (int y = 0; y < n; ++y)
            vazia[y0 + y] = linha_e_vazia(f, y);
    }
    return Resultado<std::vector<bool>>::sucesso(std::move(vazia));
}

// Each cut aims one page below the last and moves if it would split a block. With pages of 100, a
// height of 500 and blocks [0, 40), [50, 120) and [130, 400), the cuts are 0, 50, 130, 400, 500:
// two pages end early before a block, and the third grows to 270 rows to hold one. A height of 0
// gives the single cut 0, hence no page.
QList<int> calcular_cortes(const QList<Bloco> &blocos, int altura, int altura_pagina_px) {
    QList<int> cortes{0};
    const int h = std::max(1, altura_pagina_px);
    int y = 0;
    qsizetype primeiro = 0; // blocks ending at or above y can never cross a later line
    while (y < altura) {
        const int alvo = std::min(y + h, altura);
        int corte;
        if (alvo >= altura) {
            corte = altura;
        } else {
            while (primeiro < blocos.size() && blocos[primeiro].second <= y)
                ++primeiro;
            const Bloco *cruzando = nullptr;
            for (qsizetype i = primeiro; i < blocos.size(); ++i) {
                if (blocos[i].first >= alvo)
                    break;
                // Strict on both sides: a cut exactly at a block's top or bottom splits nothing.
                if (blocos[i].first < alvo && alvo < blocos[i].second) {
                    cruzando = &blocos[i];
                    break;
                }
            }
            // A crossing block that starts below `y` moves whole to the next page. One that starts
            // at `y` has no earlier place to cut, so the page is stretched to its end.
            if (!cruzando)
                corte = alvo;
            else if (cruzando->first > y)
                corte = cruzando->first;
            else
                corte = cruzando->second;
        }
        // `alvo` is always beyond `y` because `h` is at least 1, so falling back to it guarantees
        // progress whatever blocks the caller passes.
        if (corte <= y)
            corte = alvo;
        cortes.append(corte);
        y = corte;
    }
    return cortes;
}

QList<QImage> fatiar_imagem_em_paginas(const QImage &imagem, int altura_pagina_px) {
    const QList<int> cortes = calcular_cortes(detectar_blocos_de_conteudo(imagem), imagem.height(), altura_pagina_px);
    QList<QImage> fatias;
    for (qsizetype i = 0; i + 1 < cortes.size(); ++i)
        fatias.append(imagem.copy(0, cortes[i], imagem.width(), cortes[i + 1] - cortes[i]));
    return fatias;
}

int largura_pagina_px(int largura_conteudo) {
    return largura_conteudo + 2 * MARGEM_LATERAL_PX;
}

double largura_pagina_mm(int largura_conteudo) {
    return largura_pagina_px(largura_conteudo) / 96.0 * 25.4;
}

// Height of an A4-shaped page (210 by 297) of this width, less the margins. Content of 800 makes a
// page of 920, then 920 * 297 / 210 = 1301 after rounding, and 1201 usable rows.
int altura_util_px(int largura_conteudo) {
    const qint64 produto = qint64(largura_pagina_px(largura_conteudo)) * 297;
    // std::nearbyint rounds an exact half to the even neighbour.
    return static_cast<int>(std::nearbyint(produto / 210.0)) - MARGEM_SUPERIOR_PX - MARGEM_INFERIOR_PX;
}

// Takes the height of a slice, not of a full page, so a short last slice gets a short page.
double altura_pagina_mm(int altura_fatia) {
    return (altura_fatia + MARGEM_SUPERIOR_PX + MARGEM_INFERIOR_PX) / 96.0 * 25.4;
}

namespace {
// ExactMatch keeps Qt from swapping the size for a standard one that is merely close.
QPageSize tamanho_exato(double largura_mm, double altura_mm) {
    return QPageSize(QSizeF(largura_mm, altura_mm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
}
} // namespace

// Draws the content twice, band by band: once to find the blank rows, once to paint the pages.
// This trades time for memory, and the cuts hold only if the document is unchanged between the
// passes.
Resultado<ResumoPdf> gravar_pdf(const RenderizadorConteudo &r, QIODevice *destino) {
    using R = Resultado<ResumoPdf>;
    auto vazias = linhas_vazias(r);
    if (!vazias)
        return R::falha(vazias.erro);
    const QList<int> cortes = calcular_cortes(blocos_de_linhas(vazias.valor), r.altura(), altura_util_px(r.largura()));

    QPdfWriter writer(destino);
    // At this resolution one painter unit is one content pixel, so the offsets below need no
    // scaling.
    writer.setResolution(RESOLUCAO_DPI);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    const double largura_mm = largura_pagina_mm(r.largura());

    ResumoPdf resumo;
    // Declared after the writer so that it is destroyed first; an early return then ends the
    // painting while the writer still exists.
    QPainter painter;
    const int passo = r.linhas_por_faixa();
    for (qsizetype i = 0; i + 1 < cortes.size(); ++i) {
        const int topo = cortes[i];
        const int fundo = cortes[i + 1];
        const QPageSize tamanho = tamanho_exato(largura_mm, altura_pagina_mm(fundo - topo));
        // The size must be set before the page opens: begin() opens the first page itself, and
        // newPage() the later ones.
        if (i == 0) {
            if (!writer.setPageSize(tamanho))
                return R::falha(QStringLiteral("the page size was refused"));
            if (!painter.begin(&writer))
                return R::falha(QStringLiteral("the PDF file could not be started"));
        } else {
            if (!writer.setPageSize(tamanho) || !writer.newPage())
                return R::falha(QStringLiteral("a new page could not be started"));
        }
        // A page stretched for a tall block may exceed one band, so each band is placed by its
        // distance from the page's top.
        for (int y0 = topo; y0 < fundo; y0 += passo) {
            const int n = std::min(passo, fundo - y0);
            QImage f = r.faixa(y0, n);
            if (f.isNull())
                return R::falha(QStringLiteral("not enough memory to draw the message"));
            // The bands are opaque: no alpha mask in the file.
            painter.drawImage(QPointF(MARGEM_LATERAL_PX, MARGEM_SUPERIOR_PX + (y0 - topo)),
                              f.convertToFormat(QImage::Format_RGB32));
        }
        resumo.alturas_fatias.append(fundo - topo);
        ++resumo.paginas;
    }
    // Ending the painter finishes the PDF, so a failure can still show up here after all pages
    // were painted.
    if (!painter.end())
        return R::falha(QStringLiteral("the PDF file could not be completed"));
    return R::sucesso(resumo);
}

// Unlike the PDF, this needs the whole picture in memory, plus one band at a time.
Resultado<QImage> imagem_emoldurada(const RenderizadorConteudo &r) {
    const qint64 w = qint64(r.largura()) + 2 * MARGEM_LATERAL_PX;
    const qint64 h = qint64(r.altura()) + MARGEM_SUPERIOR_PX + MARGEM_INFERIOR_PX;
    // Tested before the casts to int below: within this limit both sides fit.
    if (w * h * 4 > BYTES_MAXIMOS_IMAGEM)
        return Resultado<QImage>::falha(
            QStringLiteral("the message is too large to be drawn as one image (%1)").arg(descricao_tamanho(w, h)));
    QImage img(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32);
    if (img.isNull())
        return Resultado<QImage>::falha(
            QStringLiteral("not enough memory for an image of %1").arg(descricao_tamanho(w, h)));
    img.fill(Qt::white);
    QPainter p(&img);
    const int passo = r.linhas_por_faixa();
    for (int y0 = 0; y0 < r.altura(); y0 += passo) {
        const int n = std::min(passo, r.altura() - y0);
        const QImage f = r.faixa(y0, n);
        if (f.isNull())
            return Resultado<QImage>::falha(QStringLiteral("not enough memory to draw the message"));
        p.drawImage(MARGEM_LATERAL_PX, MARGEM_SUPERIOR_PX + y0, f);
    }
    p.end();
    return Resultado<QImage>::sucesso(std::move(img));
}

ResultadoSimples gravar_jpg(const RenderizadorConteudo &r, QIODevice *destino) {
    const qint64 w = qint64(r.largura()) + 2 * MARGEM_LATERAL_PX;
    const qint64 h = qint64(r.altura()) + MARGEM_SUPERIOR_PX + MARGEM_INFERIOR_PX;
    // Checked before any drawing, so a message that is too long fails at once. With the margins,
    // the tallest content that passes is 65435 rows.
    if (w > LADO_MAXIMO_JPG || h > LADO_MAXIMO_JPG)
        return ResultadoSimples::falha(QStringLiteral("the message is too long for one JPG image (%1; the JPG format "
                                                      "allows at most %2 pixels per side). Save it as PDF instead.")
                                           .arg(descricao_tamanho(w, h))
                                           .arg(LADO_MAXIMO_JPG));
    auto img = imagem_emoldurada(r);
    if (!img)
        return ResultadoSimples::falha(img.erro);
    QImageWriter writer(destino, "JPG");
    if (!writer.write(img.valor))
        return ResultadoSimples::falha(writer.errorString());
    return ResultadoSimples::sucesso({});
}

namespace {
// The file helper takes an empty string as success, so a failure that brings no text is given one;
// otherwise it would pass for a finished write.
template <typename F> ResultadoSimples gravar_com_arquivo_temporario(const QString &caminho, F &&escrever) {
    const QString erro = platform::gravar_arquivo_inteiro(caminho, [&](QFileDevice &arquivo) {
        const ResultadoSimples r = escrever(arquivo);
        return r ? QString() : (r.erro.isEmpty() ? QStringLiteral("the file could not be written") : r.erro);
    });
    return erro.isEmpty() ? ResultadoSimples::sucesso({}) : ResultadoSimples::falha(erro);
}
} // namespace

ResultadoSimples salvar_pdf_em(const RenderizadorConteudo &r, const QString &caminho, ResumoPdf *resumo) {
    return gravar_com_arquivo_temporario(caminho, [&](QIODevice &d) {
        auto res = gravar_pdf(r, &d);
        if (!res)
            return ResultadoSimples::falha(res.erro);
        // Filled as soon as the PDF is written, before the file helper returns; only the returned
        // result tells whether the save succeeded.
        if (resumo)
            *resumo = res.valor;
        return ResultadoSimples::sucesso({});
    });
}

ResultadoSimples salvar_jpg_em(const RenderizadorConteudo &r, const QString &caminho) {
    return gravar_com_arquivo_temporario(caminho, [&](QIODevice &d) { return gravar_jpg(r, &d); });
}

ResultadoSimples salvar_bytes_em(const QByteArray &bytes, const QString &caminho) {
    return gravar_com_arquivo_temporario(caminho, [&](QIODevice &d) {
        // A short write counts as a failure, just like the -1 of an error. An empty array writes 0
        // bytes and succeeds.
        if (d.write(bytes) != bytes.size())
            return ResultadoSimples::falha(d.errorString());
        return ResultadoSimples::sucesso({});
    });
}

} // namespace viewer
