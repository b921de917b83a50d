#pragma once
// The Export Results sub-tab (CSV, PDF, loose ".eml" files, a new folder in
// Local Folders) and the attachment extraction of the footer, both working on
// the results of the Find Emails search, which the window hands in.
#include "base/desfecho.h"
#include "base/ui/pagina.h"
#include "search/found_email.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class EmlExportWorker;
class ExportarParaPastaLocalWorker;
class PerfilEmUso;
class QCheckBox;
class QLabel;
class QPushButton;
class RotuloCheckClicavel;
class WorkerThread;

// What the page needs of the Find Emails search and of the window's footer.
struct BuscaParaExportar {
    // The results of the last search, parallel to the rows of its table.
    std::function<QList<FoundEmail>()> resultados;
    // The rows of the results table with at least one selected cell, ascending, each once.
    std::function<QList<int>()> linhas_selecionadas;
    // Locks or frees the search's start while an export or extraction reads the results.
    std::function<void(bool)> habilitar_busca;
    // Brings the Find Emails tab to the front (the page's links).
    std::function<void()> mostrar_busca;
    // Locks or frees the footer's two "📎 Extract Attachments ..." buttons.
    std::function<void(bool)> habilitar_extracao;
};

class PaginaExportar : public Pagina {
    Q_OBJECT
public:
    PaginaExportar(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, BuscaParaExportar busca,
                   QWidget *parent = nullptr);

    bool parar_operacao() override;
    QList<WorkerThread *> trabalhos() const override;

    // Worker slots: each holds its run's last worker (nullptr until the first start). Only the
    // extraction is stopped by "STOP OPERATION"; tests put stand-ins here.
    WorkerThread *&attachment_worker() { return _attachment_worker; }
    EmlExportWorker *&eml_export_worker() { return _eml_export_worker; }
    ExportarParaPastaLocalWorker *&exportar_pasta_local_worker() { return _exportar_pasta_local_worker; }

    // Widgets.
    QLabel *lbl_explicacao_exportar() const { return _lbl_explicacao_exportar; }
    QLabel *lbl_resumo_exportar() const { return _lbl_resumo_exportar; }
    QLabel *lbl_desatualizado_exportar() const { return _lbl_desatualizado_exportar; }
    QCheckBox *chk_exportar_somente_selecionados() const { return _chk_exportar_somente_selecionados; }
    RotuloCheckClicavel *rotulo_exportar_somente_selecionados() const { return _rotulo_exportar_somente_selecionados; }
    QPushButton *btn_exportar_csv() const { return _btn_exportar_csv; }
    QPushButton *btn_exportar_pdf() const { return _btn_exportar_pdf; }
    QPushButton *btn_exportar_eml() const { return _btn_exportar_eml; }
    QPushButton *btn_exportar_pasta_local() const { return _btn_exportar_pasta_local; }
    QLabel *lbl_ajuda_exportar() const { return _lbl_ajuda_exportar; }

    // The results came from files that `motivo` says were changed: the export refuses them until a new search.
    void marcar_resultados_desatualizados(const QString &motivo);
    void _limpar_resultados_desatualizados();
    const QString &motivo_resultados_desatualizados() const { return _motivo_resultados_desatualizados; }

    // The export list: all results, or the selected rows of the results table in row
    // order; none (after a warning) when there is nothing to export.
    std::optional<QList<FoundEmail>> _obter_lista_export(bool somente_selecionados);

    void exportar_resultados_busca(const QString &formato);

    void exportar_eml_resultados_busca();
    void on_eml_export_finished(int total_exportados, int total_falhas, const QString &pasta_destino);

    void exportar_para_pasta_local_busca();
    void on_exportar_pasta_local_finished(int total_exportados, int total_falhas, const QStringList &pastas_criadas);
    // The question before the export into `nome`: a new folder, or one already there (`existe`) and what it holds.
    static QString _texto_confirmacao_pasta_local(const QList<FoundEmail> &lista, const QString &nome, bool *existe);

    // The footer's "📄 Export Results": brings this page to the front.
    void _abrir_aba_exportar_resultados();

    // --- Footer: attachment extraction ---
    void extract_attachments_from_results(bool somente_selecionados = false);
    void on_attachments_extracted(int total_anexos, int emails_com_anexo, const QString &pasta_destino);

private:
    WorkerThread *_attachment_worker = nullptr;
    EmlExportWorker *_eml_export_worker = nullptr;
    ExportarParaPastaLocalWorker *_exportar_pasta_local_worker = nullptr;
    void setup_export_tab(QWidget *tab);
    QList<int> _linhas_selecionadas_resultados() const;
    void _exportar_resultados_csv(const QList<FoundEmail> &lista_emails);
    QString _gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails) const;
    // The same, counting in `sem_corpo` the rows whose body could no longer be read.
    QString _gerar_html_relatorio_busca(const QList<FoundEmail> &lista_emails, int *sem_corpo) const;
    // The end log line and box of the CSV and PDF exports (with a note on bodies that could not be read).
    void _relatar_exportacao_tabela(const QString &formato, qsizetype n, const QString &caminho, int sem_corpo);
    void _exportar_resultados_pdf(const QList<FoundEmail> &lista_emails);
    void on_eml_export_progress(int processados, int total);
    void on_attachment_extract_progress(int processados, int total);
    void _habilitar_botoes_exportar(bool sim);
    // The start of a file export: buttons locked, the bar at 0 of `total`, `linha_log` in the log.
    void _comecar_exportacao(int total, const QString &linha_log);
    // The " Open Folder " / " Close " report box; opens the folder on the first.
    void _caixa_relatorio_com_abrir_pasta(const QString &titulo, const QString &texto, const QString &pasta);

    // The search's results as they are now (none when the window handed no search in).
    QList<FoundEmail> resultados() const;
    // A running export's or extraction's step on the bar set up at its start (left alone once hidden).
    void mostrar_valor_progresso(int feito);

    PerfilEmUso &_perfil_em_uso;
    BuscaParaExportar _busca;
    int _total_progresso = 0; // the bar's length for the running export or extraction

    QLabel *_lbl_explicacao_exportar = nullptr;
    QLabel *_lbl_resumo_exportar = nullptr;
    // Shown while the search results no longer match the mail files (an operation changed them).
    QLabel *_lbl_desatualizado_exportar = nullptr;
    QString _motivo_resultados_desatualizados;
    QCheckBox *_chk_exportar_somente_selecionados = nullptr;
    RotuloCheckClicavel *_rotulo_exportar_somente_selecionados = nullptr;
    QPushButton *_btn_exportar_csv = nullptr;
    QPushButton *_btn_exportar_pdf = nullptr;
    QPushButton *_btn_exportar_eml = nullptr;
    QPushButton *_btn_exportar_pasta_local = nullptr;
    QLabel *_lbl_ajuda_exportar = nullptr;
};
