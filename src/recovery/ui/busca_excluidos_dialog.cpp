/*
 * Runs one search at a time over the vault folder in a worker thread and shows its matches in a
 * table as they arrive. _buscar reads the fields into filters, empties the earlier results and
 * starts a new worker, whose signals feed _achou for each match and _terminou at the end. Table
 * rows and the `encontrados` list grow and are emptied together, because _abrir uses the row
 * number as the index into that list. The Search button stays disabled from the start of a run
 * until _terminou, which keeps runs from overlapping. Closing, destroying or deleting the dialog
 * has to allow for a worker that is still running.
 */
#include "recovery/ui/busca_excluidos_dialog.h"

#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "recovery/ui/recuperacao_comum.h"
#include "search/email_search_worker.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// `criar_tabela` is called once, here, and must be set. `abrir_email` is copied into the dialog,
// so the `ajudas` struct itself need not outlive the constructor.
BuscaExcluidosDialog::BuscaExcluidosDialog(const AjudasBuscaExcluidos &ajudas, QWidget *parent)
    : QDialog(parent), _abrir_email(ajudas.abrir_email) {
    setWindowTitle(QStringLiteral("Detailed search in deleted emails"));
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);

    // The label is read as rich text, so the path is escaped first; a folder named "A&B" or
    // holding "<" would otherwise be taken as markup.
    lbl_info =
        new QLabel(QStringLiteral("I'll search only the folder <b>") +
                   escapar_html(QDir::toNativeSeparators(pasta_cofre_para_mostrar())) +
                   QStringLiteral("</b>.<br>Leave blank whatever you don't want to filter. <b>Double-click</b> an "
                                  "email to open it, read it and export it (EML, PDF or JPG)."));
    lbl_info->setTextFormat(Qt::RichText);
    lbl_info->setWordWrap(true);
    layout->addWidget(lbl_info);

    auto *grade = new QGridLayout;
    txt_assunto = new QLineEdit;
    txt_de = new QLineEdit;
    txt_para = new QLineEdit;
    txt_corpo = new QLineEdit;
    grade->addWidget(new QLabel(QStringLiteral("Subject contains:")), 0, 0);
    grade->addWidget(txt_assunto, 0, 1);
    grade->addWidget(new QLabel(QStringLiteral("From (sender):")), 0, 2);
    grade->addWidget(txt_de, 0, 3);
    grade->addWidget(new QLabel(QStringLiteral("To (recipient):")), 1, 0);
    grade->addWidget(txt_para, 1, 1);
    grade->addWidget(new QLabel(QStringLiteral("Words in the text:")), 1, 2);
    grade->addWidget(txt_corpo, 1, 3);
    layout->addLayout(grade);

    auto *linha_datas = new QHBoxLayout;
    chk_data_excluidos = new QCheckBox(QStringLiteral("Filter by Date:"));
    // Read once so that both fields start from the same day: the default range runs from one year
    // ago until today.
    const QDate hoje = QDate::currentDate();
    data_ini_excluidos = novo_campo_data(hoje.addYears(-1));
    data_fim_excluidos = novo_campo_data(hoje);
    // The box starts unchecked and `toggled` fires only on a change, so the initial disabled state
    // has to be set by hand.
    data_ini_excluidos->setEnabled(false);
    data_fim_excluidos->setEnabled(false);
    linha_datas->addWidget(chk_data_excluidos);
    linha_datas->addWidget(new QLabel(QStringLiteral("From:")));
    linha_datas->addWidget(data_ini_excluidos);
    linha_datas->addWidget(new QLabel(QStringLiteral("Until:")));
    linha_datas->addWidget(data_fim_excluidos);
    linha_datas->addStretch();
    layout->addLayout(linha_datas);

    auto *linha_botoes = new QHBoxLayout;
    btn_buscar = new QPushButton(QStringLiteral("🔍 Search"));
    btn_buscar->setStyleSheet(
        QStringLiteral("background-color: #2b5c8f; color: white; font-weight: bold; padding: 6px;"));
    btn_parar = new QPushButton(QStringLiteral("⏹️ Stop"));
    btn_parar->setEnabled(false);
    lbl_status = new QLabel;
    linha_botoes->addWidget(btn_buscar);
    linha_botoes->addWidget(btn_parar);
    linha_botoes->addWidget(lbl_status, 1);
    layout->addLayout(linha_botoes);

    tabela = ajudas.criar_tabela();
    layout->addWidget(tabela);

    connect(chk_data_excluidos, &QCheckBox::toggled, this, &BuscaExcluidosDialog::_alternar_filtro_data);
    connect(btn_buscar, &QPushButton::clicked, this, &BuscaExcluidosDialog::_buscar);
    connect(btn_parar, &QPushButton::clicked, this, &BuscaExcluidosDialog::_parar);
    connect(tabela, &QTableWidget::cellDoubleClicked, this, &BuscaExcluidosDialog::_abrir);
}

BuscaExcluidosDialog::~BuscaExcluidosDialog() {
    if (worker && worker->isRunning()) {
        // Destroying a running thread would abort the program: it ends on its own and then goes.
        worker->stop();
        // Order matters: the worker is cut off from this dialog, then taken out of its children,
        // which QObject's destructor would delete along with it. From then on the worker's own
        // `finished` signal is what frees it.
        worker->disconnect(this);
        worker->setParent(nullptr);
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    }
}

void BuscaExcluidosDialog::_alternar_filtro_data(bool marcado) {
    data_ini_excluidos->setEnabled(marcado);
    data_fim_excluidos->setEnabled(marcado);
}

// Text fields go in exactly as typed. With the date box unchecked, both date limits keep their
// default value and whatever the date fields show is ignored.
SearchFilters BuscaExcluidosDialog::_filtros() const {
    SearchFilters f;
    f.subject = txt_assunto->text();
    f.from = txt_de->text();
    f.to = txt_para->text();
    f.body = txt_corpo->text();
    if (chk_data_excluidos->isChecked()) {
        // The range includes both days whole: the same day in both fields covers 00:00:00 to
        // 23:59:59 of that day.
        f.date_start = QDateTime(data_ini_excluidos->date(), QTime(0, 0, 0));
        f.date_end = QDateTime(data_fim_excluidos->date(), QTime(23, 59, 59));
    }
    return f;
}

void BuscaExcluidosDialog::_buscar() {
    const QString pasta = pasta_cofre_para_mostrar();
    if (!QFileInfo(pasta).isDir()) {
        dialogos::informacao(this, QStringLiteral("Nothing stored yet"),
                             QStringLiteral("The folder ") + QDir::toNativeSeparators(pasta) +
                                 QStringLiteral(" doesn't exist yet -- no deleted email has been stored so far."));
        return;
    }
    // Search stays disabled until the last search's end arrived, so that worker has ended its run.
    if (worker && worker->isRunning() && !worker->isFinished())
        return;
    const SearchFilters filtros = _filtros();
    // Rows and list are emptied together, since row i must stay the message at index i.
    tabela->setRowCount(0);
    encontrados.clear();
    btn_buscar->setEnabled(false);
    btn_parar->setEnabled(true);
    lbl_status->setText(QStringLiteral("Searching..."));
    if (worker) {
        // The earlier worker has given its end signal but its thread may still be winding down. If
        // so, `finished` deletes it later; if it had already ended, that signal will not come
        // again, so deletion is requested directly.
        EmailSearchWorker *anterior = worker;
        anterior->disconnect(this);
        connect(anterior, &QThread::finished, anterior, &QObject::deleteLater);
        if (!anterior->isRunning())
            anterior->deleteLater();
    }
    worker = new EmailSearchWorker({pasta}, filtros);
    worker->setParent(this); // the window's shutdown finds it among its children, stops it and waits
    // Connected before start(), so that a match found at once is not missed.
    connect(worker, &EmailSearchWorker::email_found_signal, this, &BuscaExcluidosDialog::_achou);
    connect(worker, &EmailSearchWorker::finished_signal, this, &BuscaExcluidosDialog::_terminou);
    worker->start();
}

// Only asks the worker to stop. The buttons change back in _terminou, when the end of the run is
// reported.
void BuscaExcluidosDialog::_parar() {
    if (worker && worker->isRunning())
        worker->stop();
}

void BuscaExcluidosDialog::_achou(const FoundEmail &encontrado) {
    const EmailData &d = encontrado.email_data;
    const int linha = tabela->rowCount();
    tabela->insertRow(linha);
    const QString assunto = d.has_attachment ? QStringLiteral("📎 ") + d.subject : d.subject;
    // The order here is the column order the table from `criar_tabela` must have: subject, sender,
    // recipient, date.
    const QStringList textos{assunto, d.from, d.to, d.date};
    for (int c = 0; c < textos.size(); ++c)
        tabela->setItem(linha, c, new QTableWidgetItem(textos.at(c)));
    // Appended in the same call as the row, which keeps list index and row number equal.
    encontrados << encontrado;
}

void BuscaExcluidosDialog::_terminou(int total) {
    // Done before looking at how the run ended, so a failed search can also be followed by a new
    // one. Rows found before a failure stay in the table and can still be opened.
    btn_buscar->setEnabled(true);
    btn_parar->setEnabled(false);
    if (const FimExecucao fim = fim_do_worker(worker); fim.falhou()) {
        lbl_status->setText(QStringLiteral("The search failed: ") + fim.causa);
        mostrar_se_falhou(this, nullptr, fim, QStringLiteral("The search in the vault"),
                          QString::number(total) + QStringLiteral(" matching email(s) were found before it stopped."));
        return;
    }
    lbl_status->setText(total > 0 ? QString::number(total) + QStringLiteral(" email(s) found.")
                                  : QStringLiteral("No emails found."));
}

void BuscaExcluidosDialog::_abrir(int linha, int /*coluna*/) {
    // Guards the list access: a row with no stored match is ignored.
    if (linha < 0 || linha >= encontrados.size())
        return;
    _abrir_email(this, encontrados.at(linha));
}

// QDialog comes through here when it is accepted or rejected, Escape included. The wait blocks the
// window for at most 3 seconds; a search that takes longer does not hold up the closing and is
// left to apagar_quando_terminar or the destructor.
void BuscaExcluidosDialog::done(int resultado) {
    if (worker && worker->isRunning()) {
        worker->stop();
        worker->wait(3000);
    }
    QDialog::done(resultado);
}

void BuscaExcluidosDialog::apagar_quando_terminar() {
    if (worker) {
        // Connected before the check: if the search ended between a check and a later connect, the
        // signal would be missed and the dialog never deleted. When both paths ask for deletion,
        // the second deleteLater does no harm.
        connect(worker, &QThread::finished, this, &QObject::deleteLater);
        if (worker->isRunning())
            return;
    }
    deleteLater();
}
