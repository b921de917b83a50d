// The Export Results sub-tab: the export list, the CSV table, the PDF report,
// the loose ".eml" files and the new folder in Local Folders.
#include "export/ui/pagina_exportar.h"

#include "app/caminhos.h"
#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "base/ui/falha_execucao.h"
#include "export/csv_resultados.h"
#include "export/eml_export_worker.h"
#include "export/exportar_pasta_local_worker.h"
#include "export/nomes_export.h"
#include "export/relatorio_pdf.h"
#include "export/ui/rotulo_check_clicavel.h"
#include "mailstore/naming.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "profiles/ui/perfil_em_uso.h"
#include "profiles/ui/recusa_thunderbird_aberto.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// The link target is not looked at: setup_export_tab sends a click on a link in these labels to
// the search, whatever its href says.
const QString TEXTO_EXPLICACAO_EXPORTAR = QStringLiteral(
    "This function depends on what you've already done in the other tab of this app called <a "
    "href=\"abrir_busca\">\"Find Emails\"</a>.<br>So if you haven't searched for any emails today, I won't be able "
    "to export anything, ok?<br>The files we will export (CSV or PDF) can be opened in any compatible program ( "
    "Excel, Acrobat Reader, etc).");

const QString TEXTO_RESUMO_INICIAL = QStringLiteral(
    "No email search has been done yet in the \"Find Emails\" tab ( <a href=\"abrir_busca\">Click here to run the "
    "search</a> ).");

const QString TEXTO_ROTULO_SELECIONADOS =
    QStringLiteral("<b>👈Click this little box to export only the emails you checked in the table of <a "
                   "href=\"abrir_busca\">\"Find Emails\"</a></b> <br>");

// The %1 stands directly after "ordinary" because the word put there brings its own leading blank;
// an empty one then leaves a single space. setup_export_tab fills it in, so another percent sign
// followed by a digit in this text would be taken as a placeholder too.
const QString TEXTO_AJUDA_EXPORTAR = QStringLiteral(
    "💡<b> UNDERSTANDING THE BUTTONS ABOVE.<br><br><b>Export to CSV (Excel):</b> <br> </b>The CSV has one row per "
    "email (Date, From, To, Subject, Has Attachment?, Email body)<br> It's a great format to open in Excel and "
    "filter/organize as you like. <br><br><b>Export to PDF:</b><br> Exports the same email content, already "
    "formatted as a report ready to print or attach to a case file.<br><br><b>Export as .EML (loose files):</b><br> "
    "</b> Creates a folder outside Thunderbird. It will be one separate file per email, in an ordinary%1 "
    "folder. Good for keeping/attaching/sending to someone.<br><br><b>Create Real Folder in Thunderbird (some emails "
    "that were HIDDEN may show up here):</b><br> Creates a NEW folder inside \"Local Folders\" and writes the emails "
    "into it in the same format Thunderbird uses.<br> Open Thunderbird afterwards and the folder (with the emails) "
    "will be there, like any other folder. Requires Thunderbird to be closed during the write.");

// The name serves as a folder name, so the time is written with a literal "h" and not a colon: 5
// February 2024 at 14:30 gives "Exported_Emails_05-02-2024_14h30". Two exports within the same
// minute are offered the same name, and the callers handle a folder that already exists.
QString sugestao_nome_exportacao() {
    return QStringLiteral("Exported_Emails_") +
           QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy_HH'h'mm"));
}

// The button has no parent yet; it gets one when setup_export_tab puts it into a layout of the
// page.
QPushButton *botao_exportar(const QString &texto, const QString &cor) {
    auto *b = new QPushButton(texto);
    b->setStyleSheet(QStringLiteral("background-color: %1; color: white; font-weight: bold; padding: 8px;").arg(cor));
    return b;
}

} // namespace

// The search callbacks are stored before the widgets are built. The link handlers read them
// through the page at the moment of a click.
PaginaExportar::PaginaExportar(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, BuscaParaExportar busca,
                               QWidget *parent)
    : Pagina(janela, parent), _perfil_em_uso(perfil_em_uso), _busca(std::move(busca)) {
    setup_export_tab(this);
}

// Asks the search for its results at each call and keeps no copy in the page, so callers take the
// list once and work on that. Without the callback the list is empty, which the exports report as
// "No results".
QList<FoundEmail> PaginaExportar::resultados() const {
    return _busca.resultados ? _busca.resultados() : QList<FoundEmail>();
}

// Progress may still arrive after the busy state has been taken down; the test keeps such a late
// value from bringing the bar back.
void PaginaExportar::mostrar_valor_progresso(int feito) {
    if (janela().ocupado_visivel())
        janela().mostrar_progresso(feito, _total_progresso);
}

QList<WorkerThread *> PaginaExportar::trabalhos() const {
    QList<WorkerThread *> lista;
    // The casts give the list one element type. A worker that has ended is still listed as long as
    // its pointer is set, so being in the list does not mean that it is running.
    for (WorkerThread *w : {_attachment_worker, static_cast<WorkerThread *>(_eml_export_worker),
                            static_cast<WorkerThread *>(_exportar_pasta_local_worker)})
        if (w)
            lista << w;
    return lista;
}

// Builds the page from top to bottom: explanation, summary, out-of-date warning, the "only
// checked" box, the four buttons and the help text. The widgets are made without a parent and
// belong to the tab once its layout takes them.
void PaginaExportar::setup_export_tab(QWidget *tab) {
    auto *layout = new QVBoxLayout(tab);
    layout->setSpacing(6);
    // The link text is ignored because these labels have a single destination. The callback is
    // tested at the click, so a page without a search does nothing.
    auto ir_para_busca = [this](const QString &) {
        if (_busca.mostrar_busca)
            _busca.mostrar_busca();
    };

    _lbl_explicacao_exportar = new QLabel(TEXTO_EXPLICACAO_EXPORTAR);
    _lbl_explicacao_exportar->setWordWrap(true);
    _lbl_explicacao_exportar->setTextFormat(Qt::RichText);
    // With external links on, QLabel would hand the address to the desktop and not emit
    // linkActivated, and the click would never reach the search.
    _lbl_explicacao_exportar->setOpenExternalLinks(false);
    connect(_lbl_explicacao_exportar, &QLabel::linkActivated, this, ir_para_busca);
    layout->addWidget(_lbl_explicacao_exportar);

    _lbl_resumo_exportar = new QLabel(TEXTO_RESUMO_INICIAL);
    _lbl_resumo_exportar->setWordWrap(true);
    _lbl_resumo_exportar->setTextFormat(Qt::RichText);
    _lbl_resumo_exportar->setOpenExternalLinks(false);
    _lbl_resumo_exportar->setStyleSheet(QStringLiteral("font-weight: bold; padding: 4px 0;"));
    connect(_lbl_resumo_exportar, &QLabel::linkActivated, this, ir_para_busca);
    layout->addWidget(_lbl_resumo_exportar);

    _lbl_desatualizado_exportar = new QLabel;
    _lbl_desatualizado_exportar->setWordWrap(true);
    // The reason passed to marcar_resultados_desatualizados goes into this label, so it is shown
    // as plain text and markup characters in it are not interpreted.
    _lbl_desatualizado_exportar->setTextFormat(Qt::PlainText);
    _lbl_desatualizado_exportar->setStyleSheet(
        QStringLiteral("color: #922b21; font-weight: bold; background-color: #fdedec; padding: 6px;"));
    // Hidden until results are marked as out of date.
    _lbl_desatualizado_exportar->hide();
    layout->addWidget(_lbl_desatualizado_exportar);

    auto *linha_check = new QHBoxLayout;
    linha_check->setSpacing(6);
    _chk_exportar_somente_selecionados = new QCheckBox;
    // The label is a widget of its own because the text of a QCheckBox can't hold rich text or
    // links. It receives the box so that the two can work together.
    _rotulo_exportar_somente_selecionados =
        new RotuloCheckClicavel(TEXTO_ROTULO_SELECIONADOS, _chk_exportar_somente_selecionados);
    connect(_rotulo_exportar_somente_selecionados, &QLabel::linkActivated, this, ir_para_busca);
    linha_check->addWidget(_chk_exportar_somente_selecionados, 0, Qt::AlignTop);
    linha_check->addWidget(_rotulo_exportar_somente_selecionados, 1);
    layout->addLayout(linha_check);

    auto *linha_botoes = new QHBoxLayout;
    _btn_exportar_csv = botao_exportar(QStringLiteral("📊 Export to CSV (Excel)"), QStringLiteral("#1e8449"));
    _btn_exportar_pdf = botao_exportar(QStringLiteral("📄 Export to PDF"), QStringLiteral("#922b21"));
    _btn_exportar_eml = botao_exportar(QStringLiteral("📧 Export as .EML (loose files)"), QStringLiteral("#2980b9"));
    _btn_exportar_pasta_local =
        botao_exportar(QStringLiteral("📁 Create Real Folder in Thunderbird"), QStringLiteral("#6c3483"));
    // The lambdas drop the checked flag that clicked() carries and pass the format instead.
    // exportar_resultados_busca compares that text, so "csv" must be written the same in both
    // places.
    connect(_btn_exportar_csv, &QPushButton::clicked, this,
            [this] { exportar_resultados_busca(QStringLiteral("csv")); });
    connect(_btn_exportar_pdf, &QPushButton::clicked, this,
            [this] { exportar_resultados_busca(QStringLiteral("pdf")); });
    connect(_btn_exportar_eml, &QPushButton::clicked, this, [this] { exportar_eml_resultados_busca(); });
    connect(_btn_exportar_pasta_local, &QPushButton::clicked, this, [this] { exportar_para_pasta_local_busca(); });
    for (QPushButton *b : {_btn_exportar_csv, _btn_exportar_pdf, _btn_exportar_eml, _btn_exportar_pasta_local})
        linha_botoes->addWidget(b);
    layout->addLayout(linha_botoes);

    _lbl_ajuda_exportar =
        new QLabel(TEXTO_AJUDA_EXPORTAR.arg(platform::texto_do_sistema(QStringLiteral(" Windows"), QString())));
    _lbl_ajuda_exportar->setWordWrap(true);
    _lbl_ajuda_exportar->setTextFormat(Qt::RichText);
    _lbl_ajuda_exportar->setStyleSheet(QStringLiteral("color: #555; font-style: italic; padding-top: 2px;"));
    layout->addWidget(_lbl_ajuda_exportar);
    // The stretch takes the spare height, which keeps the widgets together at the top.
    layout->addStretch();
}

// These are row numbers in the results table, used as indexes into resultados(). Callers check
// them against the list, since the two come from separate callbacks.
QList<int> PaginaExportar::_linhas_selecionadas_resultados() const {
    return _busca.linhas_selecionadas ? _busca.linhas_selecionadas() : QList<int>();
}

// Blocks the list exports until a new search. The reason must be a clause that reads well before
// "after the search", because both this label and the box in _obter_lista_export put it there: "a
// folder was compacted" becomes "a folder was compacted after the search".
void PaginaExportar::marcar_resultados_desatualizados(const QString &motivo) {
    if (resultados().isEmpty())
        return; // nothing shown that could be stale
    // A reason that is not empty is the mark itself; there is no separate flag.
    _motivo_resultados_desatualizados = motivo;
    if (_lbl_desatualizado_exportar) {
        _lbl_desatualizado_exportar->setText(
            QStringLiteral(
                "⚠️ The search results are out of date: %1 after the search. Search again in the \"🔍 Find "
                "Emails\" tab before exporting.")
                .arg(motivo));
        _lbl_desatualizado_exportar->show();
    }
}

// Clears the reason and hides the label together: the reason is what blocks the export, the label
// only shows it.
void PaginaExportar::_limpar_resultados_desatualizados() {
    _motivo_resultados_desatualizados.clear();
    if (_lbl_desatualizado_exportar)
        _lbl_desatualizado_exportar->hide();
}

// Gives the e-mails to export, or nothing after telling the user why. Callers then simply return,
// without a message of their own. The list that is returned is never empty, so the writers and
// workers started from it have at least one e-mail.
std::optional<QList<FoundEmail>> PaginaExportar::_obter_lista_export(bool somente_selecionados) {
    const QList<FoundEmail> found_emails_store = resultados();
    // Tested before the selection, since rows picked from an outdated list are outdated too. An
    // empty list falls through to the "No results" box, which fits better than a warning about old
    // results.
    if (!_motivo_resultados_desatualizados.isEmpty() && !found_emails_store.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Results out of date"),
                        QStringLiteral("The search results no longer match the mail files: ") +
                            _motivo_resultados_desatualizados +
                            QStringLiteral(" after the search.\n\nSearch again in the \"🔍 Find Emails\" tab, then "
                                           "export."));
        return std::nullopt;
    }
    if (found_emails_store.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("No results"),
                        QStringLiteral("Run an email search first in the \"🔍 Find Emails\" tab -- the export uses the "
                                       "emails that show up in the results table there."));
        return std::nullopt;
    }
    if (!somente_selecionados)
        return found_emails_store;
    QList<FoundEmail> lista;
    // The e-mails keep the order in which the callback gives the rows. Indexes outside the list
    // are skipped, and if that leaves nothing the user gets the same message as for no selection.
    for (int linha : _linhas_selecionadas_resultados())
        if (linha >= 0 && linha < found_emails_store.size())
            lista.append(found_emails_store.at(linha));
    if (lista.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Nothing selected"),
                        QStringLiteral("In the \"Find Emails\" table, check (click, or Ctrl/Shift+click to select "
                                       "several) the emails you want to export before clicking here -- or uncheck the "
                                       "\"Export only the emails I check\" box to export everything at once."));
        return std::nullopt;
    }
    return lista;
}

// Shared start of the two table formats. A format other than "csv" goes to the PDF.
void PaginaExportar::exportar_resultados_busca(const QString &formato) {
    const bool somente = _chk_exportar_somente_selecionados && _chk_exportar_somente_selecionados->isChecked();
    const std::optional<QList<FoundEmail>> lista = _obter_lista_export(somente);
    if (!lista)
        return;
    if (formato == QLatin1String("csv"))
        _exportar_resultados_csv(*lista);
    else
        _exportar_resultados_pdf(*lista);
}

void PaginaExportar::_exportar_resultados_csv(const QList<FoundEmail> &lista_emails) {
    const QString caminho = dialogos::escolher_arquivo_salvar(
        this, QStringLiteral("Save Results as CSV"), caminho_padrao_salvar(QStringLiteral("resultados_busca.csv")),
        QStringLiteral("CSV Files (*.csv)"));
    if (caminho.isEmpty())
        return;
    // Counts rows written without their body. They don't make the export fail; the closing report
    // mentions them.
    int sem_corpo = 0;
    const ResultadoSimples r = exportacao::gravar_csv_resultados(caminho, lista_emails, &sem_corpo);
    if (!r) {
        dialogos::critico(this, QStringLiteral("Error"), QStringLiteral("Failed to generate the CSV: ") + r.erro);
        return;
    }
    _relatar_exportacao_tabela(QStringLiteral("CSV"), lista_emails.size(), caminho, sem_corpo);
}

// Used by both table formats once their file is written. The number n includes the rows with an
// empty body: 10 e-mails of which 2 could not be read are reported as 10 exported, with a warning
// about the 2.
void PaginaExportar::_relatar_exportacao_tabela(const QString &formato, qsizetype n, const QString &caminho,
                                                int sem_corpo) {
    QString linha = QStringLiteral("\n[EXPORT] ") + QString::number(n) + QStringLiteral(" email(s) exported to ") +
                    formato + QStringLiteral(": ") + caminho;
    QString texto = QString::number(n) + QStringLiteral(" email(s) successfully exported to:\n") + caminho;
    if (sem_corpo > 0) {
        // Their folder changed since the search: the rows are there, their bodies are not.
        linha += QStringLiteral(" (") + QString::number(sem_corpo) +
                 QStringLiteral(" email(s) could no longer be read, so their body is empty)");
        texto += QStringLiteral("\n\n⚠️ ") + QString::number(sem_corpo) +
                 QStringLiteral(" email(s) could no longer be read from their folder (it changed since the search), "
                                "so their body is empty. Run the search again to export them whole.");
    }
    janela().adicionar_log(linha);
    dialogos::informacao(this, QStringLiteral("Export Complete"), texto);
}

QString PaginaExportar::_gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails) const {
    return _gerar_html_relatorio_busca(lista_emails, nullptr);
}

// The report's generation time is taken here, at the moment the HTML is built, and not when the
// user pressed the button or chose the file.
QString PaginaExportar::_gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails, int *sem_corpo) const {
    return exportacao::gerar_html_relatorio_busca(lista_emails, QDateTime::currentDateTime(), sem_corpo);
}

void PaginaExportar::_exportar_resultados_pdf(const QList<FoundEmail> &lista_emails) {
    const QString caminho = dialogos::escolher_arquivo_salvar(
        this, QStringLiteral("Save Report as PDF"), caminho_padrao_salvar(QStringLiteral("relatorio_emails.pdf")),
        QStringLiteral("PDF Files (*.pdf)"));
    if (caminho.isEmpty())
        return;
    // The report is built and printed in this same call, so the window does not respond until it
    // is done; the wait cursor shows that. It is set after the file dialog, which needs the normal
    // one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ResultadoSimples r;
    int sem_corpo = 0;
    // An exception must not skip the restore below: override cursors are stacked, and one left
    // behind would keep the wait cursor over the whole application. It becomes an ordinary error
    // result and is shown like the others.
    try {
        r = exportacao::gravar_pdf_relatorio(caminho, _gerar_html_relatorio_busca(lista_emails, &sem_corpo));
    } catch (const std::exception &e) {
        r = ResultadoSimples::falha(QString::fromUtf8(e.what()));
    }
    // Restored before the boxes open, so the user does not face them with a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!r) {
        dialogos::critico(this, QStringLiteral("Error"), QStringLiteral("Failed to generate the PDF: ") + r.erro);
        return;
    }
    _relatar_exportacao_tabela(QStringLiteral("PDF"), lista_emails.size(), caminho, sem_corpo);
}

// Locks or unlocks the four export buttons as one, together with the search, so that a new search
// is not started from its controls while an export runs. Each call with false needs a later one
// with true, which the two finished handlers make.
void PaginaExportar::_habilitar_botoes_exportar(bool sim) {
    for (QPushButton *b : {_btn_exportar_csv, _btn_exportar_pdf, _btn_exportar_eml, _btn_exportar_pasta_local})
        if (b)
            b->setEnabled(sim);
    if (_busca.habilitar_busca)
        _busca.habilitar_busca(sim);
}

// Call this only after the last question was answered: it locks the buttons, and a return between
// here and the worker's start would leave them locked. The total is stored first because
// mostrar_valor_progresso reads it for each update.
void PaginaExportar::_comecar_exportacao(int total, const QString &linha_log) {
    _habilitar_botoes_exportar(false);
    _total_progresso = total;
    janela().mostrar_progresso(0, total);
    janela().adicionar_log(linha_log);
}

void PaginaExportar::_caixa_relatorio_com_abrir_pasta(const QString &titulo, const QString &texto,
                                                      const QString &pasta) {
    dialogos::CaixaPersonalizada caixa;
    caixa.parent = this;
    caixa.icone = QMessageBox::Information;
    caixa.titulo = titulo;
    caixa.texto = texto;
    caixa.botoes = {{QStringLiteral(" Open Folder "), QMessageBox::YesRole},
                    {QStringLiteral(" Close "), QMessageBox::NoRole}};
    // The result is the position of the button in the list above, so 0 is Open Folder. Changing
    // the order of the buttons changes what this test means.
    if (dialogos::caixa_personalizada(caixa) != 0)
        return;
    QString erro;
    // The folder may have been moved or deleted while the box was open. Testing that first gives a
    // clearer message than a failed attempt to open it.
    if (!QFileInfo(pasta).isDir())
        erro = QStringLiteral("The folder does not exist (any more): ") + pasta;
    else if (!platform::open_url(QUrl::fromLocalFile(pasta)))
        erro = QStringLiteral("No program of this computer opened the folder: ") + pasta;
    if (!erro.isEmpty())
        dialogos::aviso(this, QStringLiteral("Couldn't open"), erro);
}

// Exports each e-mail as a loose file through a worker. The list, the folder, the subfolder name
// and, if needed, the consent to add to a filled folder are all settled before _comecar_exportacao
// locks the page; a cancel before that leaves nothing to undo.
void PaginaExportar::exportar_eml_resultados_busca() {
    const bool somente = _chk_exportar_somente_selecionados && _chk_exportar_somente_selecionados->isChecked();
    const std::optional<QList<FoundEmail>> lista = _obter_lista_export(somente);
    if (!lista)
        return;
    const QString pasta_base = dialogos::escolher_pasta(
        this, QStringLiteral("Choose where to create the subfolder with the exported emails"), PASTA_PADRAO_SALVAR());
    if (pasta_base.isEmpty())
        return;
    const QString sugestao_nome = sugestao_nome_exportacao();
    const std::optional<QString> nome_subpasta = dialogos::obter_texto(
        this, QStringLiteral("Subfolder Name"),
        QStringLiteral("Name of the subfolder that will hold the exported emails (.eml):"), sugestao_nome);
    // A cancelled dialog gives no value and a blank name gives one that trims to nothing; both end
    // the export quietly.
    if (!nome_subpasta || nome_subpasta->trimmed().isEmpty())
        return;
    // Cut to what a folder name may hold in bytes (an 80-character name in emoji is longer).
    const QString nome_subpasta_seguro =
        exportacao::nome_que_cabe(sanitizar_nome_para_pasta_ou_arquivo(nome_subpasta->trimmed(), sugestao_nome));
    const QString pasta_destino = QDir(pasta_base).filePath(nome_subpasta_seguro);
    const QFileInfo info(pasta_destino);
    // Only a folder that is already there needs a question. The folder is not created here; its
    // path goes to the worker.
    if (info.isDir()) {
        QDir dir(pasta_destino);
        if (!dir.isReadable())
            return;
        // Hidden and system entries count as content, so a folder that merely looks empty is still
        // asked about. The "." and ".." entries are left out, or no folder would ever be empty.
        if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty()) {
            const QString texto =
                QStringLiteral("The subfolder \"") + nome_subpasta_seguro +
                QStringLiteral("\" already exists and is not empty.\n\nThe emails exported now will go in together "
                               "with whatever is already there (repeated names get a number at the end, nothing is "
                               "overwritten). Do you want to continue?");
            if (caixa_pergunta_sim_nao(this, QStringLiteral("Subfolder already exists"), texto) != QMessageBox::Yes)
                return;
        }
    }

    _comecar_exportacao(int(lista->size()), QStringLiteral("\n--- Starting export of ") +
                                                QString::number(lista->size()) +
                                                QStringLiteral(" email(s) to .EML ---"));

    // A worker that ended is kept until the next run replaces it, because the finished handler
    // still reads how it ended. deleteLater leaves the deletion to the event loop.
    if (_eml_export_worker && !_eml_export_worker->isRunning())
        _eml_export_worker->deleteLater();
    auto *w = new EmlExportWorker(*lista, pasta_destino, this);
    _eml_export_worker = w;
    // The connections come before start, otherwise early progress or log lines could be missed.
    // The page is the receiver, so they end with it.
    connect(w, &EmlExportWorker::progress_signal, this, &PaginaExportar::on_eml_export_progress);
    connect(w, &EmlExportWorker::log_signal, this, [this](const QString &linha) { janela().adicionar_log(linha); });
    connect(w, &EmlExportWorker::finished_signal, this, &PaginaExportar::on_eml_export_finished);
    w->start();
}

// Serves both the loose-file export and the one to Local Folders; the worker's own total is
// ignored in favour of the stored one.
void PaginaExportar::on_eml_export_progress(int processados, int /*total*/) {
    mostrar_valor_progresso(processados);
}

void PaginaExportar::on_eml_export_finished(int total_exportados, int total_falhas, const QString &pasta_destino) {
    // The page is unlocked before a box is opened, so it is usable again on the failure path as
    // well, which returns early.
    janela().mostrar_ocupado(false);
    _habilitar_botoes_exportar(true);
    // A run that broke off gets its own message with the number exported up to then. Single
    // e-mails that failed in a completed run don't count as this; they are added to the normal
    // report below.
    if (mostrar_se_falhou(this, janela(), fim_do_worker(_eml_export_worker), QStringLiteral("The .EML export"),
                          QString::number(total_exportados) + QStringLiteral(" email(s) were exported to ") +
                              pasta_destino + QStringLiteral(" before it stopped.")))
        return;
    QString linha = QStringLiteral("\n[EXPORT EML] ") + QString::number(total_exportados) +
                    QStringLiteral(" email(s) exported to: ") + pasta_destino;
    if (total_falhas != 0)
        linha += QStringLiteral(" (") + QString::number(total_falhas) + QStringLiteral(" failure(s) -- see above)");
    janela().adicionar_log(linha);
    QString texto =
        QString::number(total_exportados) + QStringLiteral(" email(s) exported in .EML format to:\n") + pasta_destino;
    if (total_falhas != 0)
        texto += QStringLiteral("\n\n⚠️ ") + QString::number(total_falhas) +
                 QStringLiteral(" email(s) could not be exported (see log).");
    _caixa_relatorio_com_abrir_pasta(QStringLiteral("Export Complete"), texto, pasta_destino);
}

// Writes the e-mails into a folder under Local Folders. Thunderbird must be closed, so that is
// tested first, before the user types a name in vain, and again just before the worker starts. As
// in the loose-file export, nothing is locked until the last check has passed.
void PaginaExportar::exportar_para_pasta_local_busca() {
    const bool somente = _chk_exportar_somente_selecionados && _chk_exportar_somente_selecionados->isChecked();
    const std::optional<QList<FoundEmail>> lista = _obter_lista_export(somente);
    if (!lista)
        return;
    if (recusa_thunderbird::_recusar_com_thunderbird_aberto(this))
        return;
    const std::optional<QString> nome_subpasta = dialogos::obter_texto(
        this, QStringLiteral("Folder Name"),
        QStringLiteral("Name of the new folder that will appear inside \"Local Folders\" in Thunderbird:"),
        sugestao_nome_exportacao());
    if (!nome_subpasta || nome_subpasta->trimmed().isEmpty())
        return;
    const QString nome_subpasta_seguro = sanitizar_nome_para_pasta_ou_arquivo(nome_subpasta->trimmed());
    // The name is checked after it was made fit for a folder, since that is the form the worker
    // receives. An empty text means it is accepted; otherwise the user sees the reason and has to
    // start again.
    const QString erro_nome = ExportarParaPastaLocalWorker::erro_nome_subpasta(nome_subpasta_seguro);
    if (!erro_nome.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Folder Name"), erro_nome);
        return;
    }
    // Filled in while the confirmation text is built, then used below to word the log line for a
    // new or an existing folder.
    bool existe = false;
    if (caixa_pergunta_sim_nao(this, QStringLiteral("Confirm"),
                               _texto_confirmacao_pasta_local(*lista, nome_subpasta_seguro, &existe)) !=
        QMessageBox::Yes)
        return;
    // Thunderbird may have been started while the questions were open.
    if (recusa_thunderbird::_recusar_com_thunderbird_aberto(this))
        return;

    _comecar_exportacao(int(lista->size()),
                        QStringLiteral("\n--- Writing ") + QString::number(lista->size()) +
                            (existe ? QStringLiteral(" email(s) to the folder \"") + nome_subpasta_seguro +
                                          QStringLiteral("\" that already exists in \"Local Folders\" (only those it "
                                                         "doesn't hold yet) ---")
                                    : QStringLiteral(" email(s) to a new folder in \"Local Folders\" ---")));

    // The previous worker is released only if it is not running, and only now, because its result
    // is read after it ends.
    if (_exportar_pasta_local_worker && !_exportar_pasta_local_worker->isRunning())
        _exportar_pasta_local_worker->deleteLater();
    auto *w = new ExportarParaPastaLocalWorker(*lista, nome_subpasta_seguro, false, this);
    _exportar_pasta_local_worker = w;
    connect(w, &ExportarParaPastaLocalWorker::progress_signal, this, &PaginaExportar::on_eml_export_progress);
    connect(w, &ExportarParaPastaLocalWorker::log_signal, this,
            [this](const QString &linha) { janela().adicionar_log(linha); });
    connect(w, &ExportarParaPastaLocalWorker::finished_signal, this, &PaginaExportar::on_exportar_pasta_local_finished);
    w->start();
}

// Looks at each Local Folders the e-mails go to and words the question for what is there: a new
// folder, or an addition to one that exists. It writes nothing itself; *existe is set on both
// paths, so the pointer must not be null.
QString PaginaExportar::_texto_confirmacao_pasta_local(const QList<FoundEmail> &lista, const QString &nome,
                                                       bool *existe) {
    // A folder of that name that is already there is said so, with what it holds.
    const QStringList locais = local_folders_de_destino(lista);
    qsizetype existentes = 0;
    qint64 mensagens = 0;
    bool contadas = true;
    for (const QString &local : locais)
        if (const PastaJaExistente p = pasta_ja_existente(local, nome); !p.arquivos.isEmpty()) {
            ++existentes;
            // A negative count means the messages of that folder could not be counted. One such
            // folder makes the total unknown: with counts of 3 and -1 the sum stays 3, but the
            // text says that the e-mails could not be counted.
            contadas = contadas && p.mensagens >= 0;
            mensagens += std::max<qint64>(p.mensagens, 0);
        }
    *existe = existentes > 0;
    if (existentes == 0)
        return QStringLiteral("I'll create the folder \"") + nome +
               QStringLiteral("\" inside \"Local Folders\" and write ") + QString::number(lista.size()) +
               QStringLiteral(" email(s) into it, in the format Thunderbird itself uses (not as loose .eml "
                              "files).\n\nWhen it finishes, open Thunderbird normally to see the new "
                              "folder. Do you want to continue?");
    QString texto =
        QStringLiteral("The folder \"") + nome + QStringLiteral("\" already exists inside \"Local Folders\"");
    // Said only when the folder exists in some of the places and not in others, for example " in 1
    // of the 2 profiles the emails go to".
    if (existentes < locais.size())
        texto += QStringLiteral(" in ") + QString::number(existentes) + QStringLiteral(" of the ") +
                 QString::number(locais.size()) + QStringLiteral(" profiles the emails go to");
    texto += contadas ? QStringLiteral(" and holds ") + QString::number(mensagens) + QStringLiteral(" email(s).")
                      : QStringLiteral(" (its emails could not be counted).");
    return texto + QStringLiteral(" Of the ") + QString::number(lista.size()) +
           QStringLiteral(
               " email(s), I'll write only those it doesn't hold yet (an email already in it, byte for byte, "
               "is not written again), in the format Thunderbird itself uses (not as loose .eml "
               "files).\n\nWhen it finishes, open Thunderbird normally to see the folder. Do you want to "
               "continue?");
}

void PaginaExportar::on_exportar_pasta_local_finished(int total_exportados, int total_falhas,
                                                      const QStringList &pastas_criadas) {
    janela().mostrar_ocupado(false);
    _habilitar_botoes_exportar(true);
    // Done before the failure check, because a run that stopped halfway may already have created
    // folders, and the views should show them.
    _perfil_em_uso.atualizar_telas_de_pastas();
    const QString pastas = QString::number(pastas_criadas.size());
    if (mostrar_se_falhou(this, janela(), fim_do_worker(_exportar_pasta_local_worker),
                          QStringLiteral("The export to Local Folders"),
                          QString::number(total_exportados) + QStringLiteral(" email(s) were written to ") + pastas +
                              QStringLiteral(" folder(s) before it stopped.")))
        return;
    QString linha = QStringLiteral("\n[EXPORT TO LOCAL FOLDERS] ") + QString::number(total_exportados) +
                    QStringLiteral(" email(s) written to ") + pastas + QStringLiteral(" folder(s).");
    // The details beyond the signal's three values are read from the worker that sent it. On a
    // direct call there is no sender: the count of e-mails already present is then 0 and the
    // causes are empty.
    const auto *w = qobject_cast<const ExportarParaPastaLocalWorker *>(sender());
    const int ja_presentes = w ? w->ja_presentes() : 0;
    if (total_falhas != 0)
        linha += QStringLiteral(" ") + QString::number(total_falhas) + QStringLiteral(" failure(s) -- see log above.");
    if (ja_presentes > 0)
        linha += QStringLiteral(" ") + QString::number(ja_presentes) +
                 QStringLiteral(" email(s) were already in the folder and were not written again.");
    janela().adicionar_log(linha);
    const QString causas = w ? texto_causas_exportacao(w->causas_falha()) : QString();
    // Every message already in its folder is no failure: the folder holds them all.
    if (total_exportados > 0 || (ja_presentes > 0 && total_falhas == 0)) {
        // Three outcomes are told apart. With 4 written and 1 failed, the success text carries a
        // warning. With 0 written, 5 present and no failure, the text says they were all there.
        // With 0 written, 5 present and 1 failed, the other branch warns that nothing was written
        // and still mentions the 5.
        QString texto = (total_exportados > 0
                             ? texto_gravados_pasta_local(total_exportados, pastas_criadas,
                                                          w ? w->pastas_que_ja_existiam() : QStringList(), ja_presentes)
                             : texto_todos_ja_na_pasta(ja_presentes)) +
                        QStringLiteral("\n\nOpen Thunderbird now to see the folder.");
        if (total_falhas != 0)
            texto += QStringLiteral("\n\n⚠️ ") + QString::number(total_falhas) +
                     QStringLiteral(" email(s) could not be written (see log).") + causas;
        dialogos::informacao(this, QStringLiteral("Export Complete"), texto);
    } else {
        dialogos::aviso(this, QStringLiteral("Nothing was written"),
                        QStringLiteral("No email could be written. Check the log above -- the most common reason is "
                                       "Thunderbird still being open, or the emails found not having their source "
                                       "path saved (run the search again and try once more).") +
                            (ja_presentes > 0
                                 ? QStringLiteral("\n\n") + QString::number(ja_presentes) +
                                       QStringLiteral(" email(s) were already in the folder, byte for byte.")
                                 : QString()) +
                            causas);
    }
}

// Brings this page to the front through the window that holds the pages; the list and the warning
// stay as they are.
void PaginaExportar::_abrir_aba_exportar_resultados() {
    janela().mostrar_pagina(this);
}
