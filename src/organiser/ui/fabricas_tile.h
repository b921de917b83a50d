#pragma once
// The look of the organisation panel's start screen: the nine built-in icons,
// the action tiles and the blue header band. They know nothing of the
// organiser's work and, apart from the pixmap cache, keep no state.
#include <QPixmap>
#include <QString>

class QFrame;
class QPushButton;

// Style sheet of every action tile.
extern const QString ESTILO_TILE_ACAO;

// Icon `chave` at `tamanho_logico` logical pixels for the primary screen's
// pixel ratio (at least 1.0); a null pixmap for an unknown key. Cached per
// key, size and ratio.
QPixmap pixmap_icone_tile(const QString &chave, int tamanho_logico = 48);
// The same for a given screen ratio (below 1.0 counts as 1.0).
QPixmap pixmap_icone_tile_na_razao(const QString &chave, int tamanho_logico, double razao_tela);
// How many pixmaps the cache holds (null ones included).
qsizetype tamanho_cache_pixmaps_tile();

// One action tile (no parent): icon, bold title, description, arrow. The
// caller connects its `clicked`.
QPushButton *criar_tile_acao(const QString &chave_icone, const QString &titulo, const QString &descricao = QString());
// The header band above the tiles (no parent).
QFrame *criar_cabecalho_painel_organizacao();
