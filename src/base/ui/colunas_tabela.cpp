/*
 * Fits a table's columns to what their cells and headers need. One helper object per table, kept
 * as the table's child, listens to its model and its resize events and gathers bursts of changes
 * into one delayed refit. A refit measures the flexible columns, passes their needs and the free
 * room to the pure width calculation, then resizes the Interactive ones. The same helper answers
 * tooltip events for cut text, so both jobs last as long as the table does.
 */
#include "base/ui/colunas_tabela.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <numeric>

namespace colunas {

// With needs 50, 300 and 400 in a room of 500, 50 fits under 500 / 3 = 166 and leaves 450 for two
// columns; 300 does not fit under 225, so the level is 225 and the result is 50, 225, 225. The
// result keeps the order of the input; only the working copy is sorted.
QList<int> repartir(const QList<int> &necessario, int espaco, int minimo) {
    QList<int> r = necessario;
    // Summed in 64 bits so that many wide columns cannot overflow an int.
    const qint64 total = std::accumulate(necessario.begin(), necessario.end(), qint64(0));
    if (total <= espaco || necessario.isEmpty())
        return r;
    // Water filling: the level that, with each column capped at its need, uses the room exactly.
    QList<int> ordem = necessario;
    std::sort(ordem.begin(), ordem.end());
    // Fixed columns wider than the view make the room negative; it then counts as zero and the
    // level rises to `minimo`.
    qint64 resto = std::max(espaco, 0);
    qsizetype abertos = ordem.size();
    int nivel = 0;
    for (int n : std::as_const(ordem)) {
        const qint64 parte = resto / abertos;
        if (n <= parte) {
            resto -= n;
            --abertos;
            continue;
        }
        nivel = int(parte);
        break;
    }
    // The floor may push the sum past the room: 300 and 300 in 100 give a level of 50, raised to
    // 60, so the columns take 120.
    nivel = std::max(nivel, minimo);
    for (int &w : r)
        w = std::min(w, nivel);
    return r;
}

namespace {

// ajuste_de() finds a table's helper by this object name.
const char *const NOME_AJUSTE = "tivore_ajuste_colunas";

// What the cell's delegate asks for (text, margins, icon, check box) against what it got.
bool texto_cortado(const QTableView *t, const QModelIndex &i, int largura) {
    if (i.data(Qt::DisplayRole).toString().isEmpty())
        return false;
    const QAbstractItemDelegate *d = t->itemDelegateForIndex(i);
    if (!d)
        return false;
    QStyleOptionViewItem opcao;
    // The delegate measures with this option, so it has to carry the table's own font, icon size
    // and elide mode for the hint to match what is drawn.
    opcao.initFrom(t);
    opcao.font = t->font();
    opcao.decorationSize = t->iconSize().isValid() ? t->iconSize() : QSize(16, 16);
    opcao.textElideMode = t->textElideMode();
    return d->sizeHint(opcao, i).width() > largura + 1; // the delegate counts the grid line
}

// Owned by its table through the QObject parent, so it needs no deletion of its own.
class Ajuste : public QObject {
public:
    explicit Ajuste(QTableView *t) : QObject(t), _t(t) {
        setObjectName(QString::fromLatin1(NOME_AJUSTE));
        // Indexed by logical column. A column added later has no entry, and value() then gives 0,
        // so it never grows back beyond its need.
        for (int c = 0; c < t->horizontalHeader()->count(); ++c)
            _inicial.append(t->horizontalHeader()->sectionSize(c));
        _timer.setSingleShot(true);
        _timer.setInterval(100); // rows arriving from a search refit a few times a second, not per row
        connect(&_timer, &QTimer::timeout, this, [this] { reajustar(); });
        t->viewport()->installEventFilter(this);
        t->horizontalHeader()->viewport()->installEventFilter(this);
        t->installEventFilter(this);
        ligar_modelo();
    }

    // A running timer is not restarted: a steady stream of changes still gets a refit every
    // interval instead of postponing it until the stream ends.
    void agendar() {
        if (!_timer.isActive())
            _timer.start();
    }

    void reajustar() {
        QTableView *t = _t;
        if (!t || !t->model())
            return;
        // The view may have been given another model since the last refit; its signals are picked
        // up here.
        ligar_modelo();
        QHeaderView *h = t->horizontalHeader();
        const int colunas = t->model()->columnCount();
        QList<int> flex;
        QList<int> necessario;
        int fixo = 0;
        for (int c = 0; c < colunas; ++c) {
            if (t->isColumnHidden(c))
                continue;
            // These columns keep their current width, which is taken off the room before the
            // others share it.
            if (h->sectionResizeMode(c) == QHeaderView::ResizeToContents ||
                h->sectionResizeMode(c) == QHeaderView::Fixed) {
                fixo += h->sectionSize(c);
                continue;
            }
            flex.append(c);
            // Public on the base class; QTableView makes its override protected.
            const QAbstractItemView *vista = t;
            necessario.append(std::max(vista->sizeHintForColumn(c), h->sectionSizeHint(c)));
        }
        if (flex.isEmpty())
            return;
        const int espaco = t->viewport()->width() - fixo;
        QList<int> larguras = repartir(necessario, espaco);
        // Room to spare: an Interactive column grows back towards the width the page gave it, so
        // that an empty or short table keeps its look.
        int sobra = espaco - std::accumulate(larguras.begin(), larguras.end(), 0);
        // Leftover room is handed out from the first column on: with 100 to spare, a column at 120
        // that began at 200 takes 80 and leaves 20 for the next ones.
        for (qsizetype k = 0; k < flex.size() && sobra > 0; ++k)
            if (h->sectionResizeMode(flex[k]) == QHeaderView::Interactive && larguras[k] < _inicial.value(flex[k])) {
                const int mais = std::min(sobra, _inicial.value(flex[k]) - larguras[k]);
                larguras[k] += mais;
                sobra -= mais;
            }
        // Stretch columns count in the sharing, but the header sizes them itself.
        for (qsizetype k = 0; k < flex.size(); ++k)
            if (h->sectionResizeMode(flex[k]) == QHeaderView::Interactive)
                h->resizeSection(flex[k], larguras[k]);
    }

protected:
    // Returns true only after showing a tooltip itself; all other events go on to their widget.
    bool eventFilter(QObject *o, QEvent *e) override {
        QTableView *t = _t;
        if (!t)
            return false;
        if (e->type() == QEvent::Resize && (o == t->viewport() || o == t)) {
            agendar();
        } else if (e->type() == QEvent::ToolTip && o == t->viewport()) {
            auto *he = static_cast<QHelpEvent *>(e);
            const QModelIndex i = t->indexAt(he->pos());
            if (i.isValid() && i.data(Qt::ToolTipRole).toString().isEmpty() &&
                texto_cortado(t, i, t->visualRect(i).width())) {
                // Passing the cell's rectangle hides the tip once the cursor leaves that cell.
                QToolTip::showText(he->globalPos(), i.data(Qt::DisplayRole).toString(), t->viewport(),
                                   t->visualRect(i));
                return true;
            }
        } else if (e->type() == QEvent::ToolTip && o == t->horizontalHeader()->viewport()) {
            auto *he = static_cast<QHelpEvent *>(e);
            QHeaderView *h = t->horizontalHeader();
            const int c = h->logicalIndexAt(he->pos());
            if (c >= 0 && t->model() &&
                t->model()->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty()) {
                const QString texto = t->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                if (h->sectionSizeHint(c) > h->sectionSize(c) && !texto.isEmpty()) {
                    QToolTip::showText(he->globalPos(), texto, h->viewport());
                    return true;
                }
            }
        }
        return false;
    }

private:
    // Cheap to call again with the same model. On a change the old model's connections are cut
    // first, so that it no longer triggers refits here.
    void ligar_modelo() {
        QAbstractItemModel *m = _t ? _t->model() : nullptr;
        if (m == _modelo)
            return;
        if (_modelo)
            disconnect(_modelo, nullptr, this, nullptr);
        _modelo = m;
        if (!m)
            return;
        connect(m, &QAbstractItemModel::modelReset, this, &Ajuste::agendar);
        connect(m, &QAbstractItemModel::rowsInserted, this, &Ajuste::agendar);
        connect(m, &QAbstractItemModel::rowsRemoved, this, &Ajuste::agendar);
        connect(m, &QAbstractItemModel::dataChanged, this, &Ajuste::agendar);
        connect(m, &QAbstractItemModel::headerDataChanged, this, &Ajuste::agendar);
        connect(m, &QAbstractItemModel::layoutChanged, this, &Ajuste::agendar);
    }

    QPointer<QTableView> _t;
    QPointer<QAbstractItemModel> _modelo;
    QList<int> _inicial; // the widths the page gave before the first fit
    QTimer _timer;
};

// The cast is unchecked: no other direct child of the table may carry this name.
Ajuste *ajuste_de(QTableView *t) {
    QObject *o = t ? t->findChild<QObject *>(QString::fromLatin1(NOME_AJUSTE), Qt::FindDirectChildrenOnly) : nullptr;
    return static_cast<Ajuste *>(o);
}

} // namespace

// A second call returns early, so the widths remembered by the first one stay in force.
void ajustar_ao_conteudo(QTableView *tabela) {
    if (!tabela || ajuste_de(tabela))
        return;
    tabela->setTextElideMode(Qt::ElideRight);
    (new Ajuste(tabela))->agendar();
}

// Does nothing on a table without a helper. A refit already scheduled still runs later.
void reajustar_agora(QTableView *tabela) {
    if (Ajuste *a = ajuste_de(tabela))
        a->reajustar();
}

// With a header of 25, rows of 30 and a frame of 1, five rows give 25 + 150 + 2 = 177. A
// horizontal scroll bar is not counted.
int altura_para_linhas(const QTableView *tabela, int linhas) {
    return tabela->horizontalHeader()->sizeHint().height() + linhas * tabela->verticalHeader()->defaultSectionSize() +
           2 * tabela->frameWidth();
}

} // namespace colunas
