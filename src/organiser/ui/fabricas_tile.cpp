/*
 * Builds the clickable tiles and the header band of a start panel, and supplies their icons. Icons
 * are stored as Base64 text, decoded on demand, scaled to the device pixels of a screen ratio and
 * kept in a cache shared by the whole program. Both widget builders take their icon through that
 * path and then lay transparent labels over a styled container. The cache has no lock and holds
 * QPixmap objects, so all of this belongs to the GUI thread, after the application object exists.
 */
#include "organiser/ui/fabricas_tile.h"
#include "base/ui/clique_inteiro.h"
#include "viewer/texto_html.h"

#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <tuple>

namespace {

// Icon key to Base64 text of an image file. The table is built on the first call and does not
// change afterwards.
const QMap<QString, QString> &icones_tile_b64() {
    static const QMap<QString, QString> tabela = {
#include "organiser/ui/icones_tile_b64.inc"
    };
    return tabela;
}

using ChaveCache = std::tuple<QString, int, double>;
// Built on first use. Entries are never removed, so the cache grows by one for each new
// combination of key, logical size and ratio.
QMap<ChaveCache, QPixmap> &cache_pixmaps() {
    static QMap<ChaveCache, QPixmap> cache;
    return cache;
}

// The labels lie on top of a styled parent; with no background or border of their own, the
// parent's colours, hover included, show through.
const QString ESTILO_ROTULO_TRANSPARENTE = QStringLiteral("background: transparent; border: none;");

// Falls back to 1.0 when there is no screen.
double razao_tela_principal() {
    const QScreen *tela = QGuiApplication::primaryScreen();
    return tela ? tela->devicePixelRatio() : 1.0;
}

} // namespace

const QString ESTILO_TILE_ACAO = QStringLiteral("QPushButton {"
                                                " background-color: #ffffff;"
                                                " border: 1px solid #d5dde8;"
                                                " border-radius: 10px;"
                                                " text-align: left;"
                                                "}"
                                                "QPushButton:hover {"
                                                " background-color: #f1f7ff;"
                                                " border: 1px solid #63a4e8;"
                                                "}"
                                                "QPushButton:pressed {"
                                                " background-color: #e3efff;"
                                                "}");

QPixmap pixmap_icone_tile(const QString &chave, int tamanho_logico) {
    return pixmap_icone_tile_na_razao(chave, tamanho_logico, razao_tela_principal());
}

QPixmap pixmap_icone_tile_na_razao(const QString &chave, int tamanho_logico, double razao_tela) {
    // Clamped before the key is made, so ratios of 0.5 and 1.0 share one cache entry.
    const double dpr = std::max(1.0, razao_tela);
    const ChaveCache chave_cache{chave, tamanho_logico, dpr};
    auto &cache = cache_pixmaps();
    // The iterator decides, not the pixmap: a cached null pixmap is a valid hit too.
    if (auto it = cache.constFind(chave_cache); it != cache.constEnd())
        return *it;

    QPixmap pixmap;
    const QString b64 = icones_tile_b64().value(chave);
    if (!b64.isEmpty())
        pixmap.loadFromData(QByteArray::fromBase64(b64.toLatin1()));
    // Reached for an unknown key and for data that does not decode. The null result is stored as
    // well, so the lookup and decoding are not repeated each time the same icon is asked for.
    if (pixmap.isNull()) {
        cache.insert(chave_cache, pixmap);
        return pixmap;
    }
    // Scaling the large source straight to device pixels keeps the icon sharp at 125 % and 150 %;
    // a half rounds to the even neighbour.
    const int lado = int(std::nearbyint(double(tamanho_logico) * dpr));
    // 48 logical pixels at a ratio of 1.25 give a side of 60, and 50 at 1.25 give 62.5, which
    // becomes 62. The side is a bounding box: a source that is not square keeps its proportions
    // and comes out smaller in one direction.
    QPixmap escalado = pixmap.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Tells Qt that the 60 device pixels stand for 48 logical ones. Without it the icon would be
    // laid out 60 wide and be cut off in its 48-pixel label.
    escalado.setDevicePixelRatio(dpr);
    cache.insert(chave_cache, escalado);
    return escalado;
}

qsizetype tamanho_cache_pixmaps_tile() {
    return cache_pixmaps().size();
}

// The button itself has no text; everything visible is made of labels in a layout on top of it. It
// is returned without a parent, so the caller owns it until it is placed in one.
QPushButton *criar_tile_acao(const QString &chave_icone, const QString &titulo, const QString &descricao) {
    clique_inteiro::instalar(); // a tile starts work: only a click that began on it counts
    auto *tile = new QPushButton;
    tile->setCursor(Qt::PointingHandCursor);
    // A push button takes its size hint from its own text, which is empty here, and not from the
    // labels laid over it, so the height has to be set.
    tile->setMinimumHeight(84);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tile->setStyleSheet(ESTILO_TILE_ACAO);

    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(16, 10, 14, 10);
    layout->setSpacing(14);

    auto *lbl_icone = new QLabel(tile);
    lbl_icone->setObjectName(QStringLiteral("lbl_icone"));
    lbl_icone->setFixedSize(48, 48);
    lbl_icone->setPixmap(pixmap_icone_tile(chave_icone, 48));
    lbl_icone->setStyleSheet(ESTILO_ROTULO_TRANSPARENTE);

    // The label shows rich text, so title and description are escaped: a "<" or "&" in them
    // appears as typed instead of being read as markup.
    QString texto = QStringLiteral("<span style=\"font-size:14px; font-weight:bold; color:#1a202c;\">") +
                    viewer::escapar_html(titulo) + QStringLiteral("</span>");
    if (!descricao.isEmpty())
        texto += QStringLiteral("<br><span style=\"font-size:13px; color:#4a5568;\">") +
                 viewer::escapar_html(descricao) + QStringLiteral("</span>");
    auto *lbl_texto = new QLabel(tile);
    lbl_texto->setObjectName(QStringLiteral("lbl_texto"));
    lbl_texto->setTextFormat(Qt::RichText);
    lbl_texto->setText(texto);
    lbl_texto->setWordWrap(true);
    lbl_texto->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lbl_texto->setStyleSheet(ESTILO_ROTULO_TRANSPARENTE);

    auto *lbl_seta = new QLabel(QStringLiteral("›"), tile);
    lbl_seta->setObjectName(QStringLiteral("lbl_seta"));
    lbl_seta->setStyleSheet(QStringLiteral("background: transparent; border: none; color: #718096; font-size: 26px;"));

    // Only the text has a stretch factor and takes the spare width; icon and arrow keep their own.
    layout->addWidget(lbl_icone, 0);
    layout->addWidget(lbl_texto, 1);
    layout->addWidget(lbl_seta, 0);
    // A press on any label reaches the button, with its hover and pressed looks.
    for (QLabel *l : {lbl_icone, lbl_texto, lbl_seta})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *sombra = new QGraphicsDropShadowEffect(tile);
    sombra->setBlurRadius(14);
    sombra->setOffset(0, 2);
    sombra->setColor(QColor(0, 0, 0, 45));
    // The tile takes ownership of the effect, and a widget holds just one: setting another deletes
    // this shadow.
    tile->setGraphicsEffect(sombra);
    return tile;
}

QFrame *criar_cabecalho_painel_organizacao() {
    auto *frame = new QFrame;
    // The style sheet selects by this name. QLabel derives from QFrame, so a plain QFrame rule
    // would paint the gradient and rounded corners on each label too.
    frame->setObjectName(QStringLiteral("cabecalhoOrganizacao"));
    frame->setStyleSheet(QStringLiteral("QFrame#cabecalhoOrganizacao {"
                                        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                        " stop:0 #1a365d, stop:1 #2b6cb0);"
                                        " border-radius: 10px;"
                                        "}"));
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(14);

    auto *lbl_icone = new QLabel(frame);
    lbl_icone->setObjectName(QStringLiteral("lbl_icone"));
    lbl_icone->setFixedSize(40, 40);
    lbl_icone->setPixmap(pixmap_icone_tile(QStringLiteral("cabecalho_email"), 40));
    lbl_icone->setStyleSheet(ESTILO_ROTULO_TRANSPARENTE);
    layout->addWidget(lbl_icone);

    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    auto *lbl_titulo = new QLabel(QStringLiteral("THIS IS THE ORGANIZATION PANEL FOR YOUR EMAIL ACCOUNTS"), frame);
    lbl_titulo->setObjectName(QStringLiteral("lbl_titulo"));
    lbl_titulo->setStyleSheet(
        QStringLiteral("background: transparent; border: none; color: #ffffff; font-size: 15px; font-weight: bold;"));
    auto *lbl_sub = new QLabel(QStringLiteral("WHAT WOULD YOU LIKE TO DO NOW?"), frame);
    lbl_sub->setObjectName(QStringLiteral("lbl_sub"));
    lbl_sub->setStyleSheet(
        QStringLiteral("background: transparent; border: none; color: #bee3f8; font-size: 12px; font-weight: bold;"));
    textos->addWidget(lbl_titulo);
    textos->addWidget(lbl_sub);
    layout->addLayout(textos, 1);
    return frame;
}
