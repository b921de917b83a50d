/*
 * Shows a table of profiles copied from the caller's table and returns the paths that are ticked.
 * A background scan can append profiles not yet listed; its result comes back by signal, goes into
 * the table and is then passed on to an optional callback. The scan can outlast the modal run, so
 * the caller ends with liberar_quando_livre instead of deleting the dialog, and the deletion waits
 * until no scan is running.
 */
#include "analysis/ui/selecionar_perfis_dialog.h"

#include "base/ui/colunas_tabela.h"
#include "profiles/global_profiles_worker.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

SelecionarPerfisDialog::SelecionarPerfisDialog(QWidget *parent, QTableWidget *origem) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Select Profiles to Search for Duplicates"));
    // At least 970 wide, or as wide as a larger parent: a 1200 pixel parent gives 1200 by 420.
    resize(qMax(970, parent ? parent->width() : 970), 420);

    auto *layout = new QVBoxLayout(this);
    auto *rotulo =
        new QLabel(QStringLiteral("Check the Thunderbird profiles where you want to look for duplicate emails:"));
    rotulo->setWordWrap(true);
    layout->addWidget(rotulo);

    tabela = new QTableWidget(0, 3);
    tabela->setHorizontalHeaderLabels(
        {QStringLiteral("Search?"), QStringLiteral("Profile Path"), QStringLiteral("Last Access")});
    tabela->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tabela->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tabela->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    colunas::ajustar_ao_conteudo(tabela);
    layout->addWidget(tabela);

    auto *linha = new QHBoxLayout;
    lbl_status_expandir = new QLabel;
    lbl_status_expandir->setStyleSheet(QStringLiteral("color: #555; font-style: italic;"));
    linha->addWidget(lbl_status_expandir, 1);
    btn_expandir = new QPushButton(QStringLiteral("🌐 Expand the Search (whole computer)"));
    btn_expandir->setStyleSheet(QStringLiteral("padding: 8px; font-weight: bold;"));
    connect(btn_expandir, &QPushButton::clicked, this, &SelecionarPerfisDialog::expandir_busca_no_dialogo);
    linha->addWidget(btn_expandir);
    layout->addLayout(linha);

    auto *botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    botoes->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Confirm"));
    botoes->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
    connect(botoes, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(botoes);

    // The last access is column 3 in the source table but column 2 here. A missing item becomes
    // empty text, and a null source leaves the table empty.
    if (origem) {
        for (int r = 0; r < origem->rowCount(); ++r) {
            const QTableWidgetItem *caminho = origem->item(r, 1);
            const QTableWidgetItem *acesso = origem->item(r, 3);
            _adicionar_linha(caminho ? caminho->text() : QString(), acesso ? acesso->text() : QString(),
                             _checkbox_marcado(origem, r));
        }
    }
}

// The tick box sits inside a container widget, so it is searched for among the cell's children. A
// null table, an empty cell or a cell without a box counts as unticked.
bool SelecionarPerfisDialog::_checkbox_marcado(QTableWidget *tabela_origem, int r) {
    QWidget *celula = tabela_origem ? tabela_origem->cellWidget(r, 0) : nullptr;
    if (!celula)
        return false;
    const auto *caixa = celula->findChild<QCheckBox *>();
    return caixa && caixa->isChecked();
}

// The row count before the insertion is the index of the new last row. The box is wrapped in a
// widget with a layout to centre it, and perfis_marcados relies on finding it as a child of that
// widget. The table takes ownership of the cell widget and the items.
void SelecionarPerfisDialog::_adicionar_linha(const QString &caminho, const QString &data_texto, bool marcado) {
    const int r = tabela->rowCount();
    tabela->insertRow(r);
    auto *celula = new QWidget;
    auto *l = new QHBoxLayout(celula);
    l->setContentsMargins(0, 0, 0, 0);
    l->setAlignment(Qt::AlignCenter);
    auto *caixa = new QCheckBox;
    caixa->setChecked(marcado);
    l->addWidget(caixa);
    tabela->setCellWidget(r, 0, celula);
    tabela->setItem(r, 1, new QTableWidgetItem(caminho));
    tabela->setItem(r, 2, new QTableWidgetItem(data_texto));
}

void SelecionarPerfisDialog::expandir_busca_no_dialogo() {
    // Stays disabled until on_expandir_resultado, so a second scan cannot be started from the
    // button while the first is still searching.
    btn_expandir->setEnabled(false);
    lbl_status_expandir->setText(QStringLiteral("Searching the whole computer... this may take a little while."));
    // The window owns the scan, so closing the window waits for it; the dialog only hears its result.
    auto *w = new GlobalProfilesWorker(parentWidget());
    // A QPointer, so it turns null once the finished worker is deleted; that is why the checks
    // test the pointer before calling isRunning.
    expand_worker = w;
    connect(w, &GlobalProfilesWorker::profiles_found_signal, this, &SelecionarPerfisDialog::on_expandir_resultado);
    connect(w, &QThread::finished, w, &QObject::deleteLater);
    // Completes a release that had to wait for the scan. Without the _liberar test a dialog still
    // open would delete itself. The running test covers a newer scan: the result enables the
    // button before the old thread has finished, so expand_worker may already point to another
    // worker.
    connect(w, &QThread::finished, this, [this] {
        if (_liberar && !(expand_worker && expand_worker->isRunning()))
            deleteLater();
    });
    w->start();
}

void SelecionarPerfisDialog::on_expandir_resultado(const QList<PerfilEncontrado> &profiles) {
    btn_expandir->setEnabled(true);
    // Paths are compared as exact text, so a profile already listed keeps its row and its tick,
    // while another spelling of the same path counts as new.
    QSet<QString> listados;
    for (int r = 0; r < tabela->rowCount(); ++r)
        if (const QTableWidgetItem *it = tabela->item(r, 1))
            listados.insert(it->text());
    int novos = 0;
    for (const PerfilEncontrado &p : profiles) {
        if (listados.contains(p.path))
            continue;
        // Also drops a path repeated within the same result.
        listados.insert(p.path);
        // mtime is in seconds with a fraction, and Qt wants milliseconds: 1700000000.5 becomes
        // 1700000000500.
        const QDateTime quando = QDateTime::fromMSecsSinceEpoch(qint64(p.mtime * 1000.0));
        _adicionar_linha(p.path, quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")), true);
        ++novos;
    }
    if (novos > 0)
        lbl_status_expandir->setText(QStringLiteral("✅ %1 new profile(s) found.\nUncheck the one(s) you don't want to "
                                                    "search for duplicates")
                                         .arg(novos));
    else
        lbl_status_expandir->setText(QStringLiteral("No additional profile found on the computer."));
    // The callback gets the whole result, including profiles already listed here, and even when
    // nothing new was added.
    if (entregar_perfis_expandidos)
        entregar_perfis_expandidos(profiles);
}

// Returns paths in table order; the list is empty when nothing is ticked.
QStringList SelecionarPerfisDialog::perfis_marcados() const {
    QStringList r;
    for (int i = 0; i < tabela->rowCount(); ++i) {
        QWidget *celula = tabela->cellWidget(i, 0);
        const auto *caixa = celula ? celula->findChild<QCheckBox *>() : nullptr;
        const QTableWidgetItem *item = tabela->item(i, 1);
        if (caixa && caixa->isChecked() && item)
            r << item->text();
    }
    return r;
}

// The flag is set before the test so that, if a scan is running, its finished handler sees it and
// does the deletion.
void SelecionarPerfisDialog::liberar_quando_livre() {
    _liberar = true;
    if (!(expand_worker && expand_worker->isRunning()))
        deleteLater();
}
