#pragma once
// The "🔎 Missing?" sub-tab: recognises the profile Thunderbird opened last, searches one
// chosen folder of it and writes the found messages, made visible again, into a new folder
// of its Local Folders.
#include "base/ui/pagina.h"
#include "profiles/found_profile.h"
#include "search/found_email.h"

#include <QDateTime>
#include <QList>
#include <QMargins>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

class EmailSearchWorker;
class ExportarParaPastaLocalWorker;
class GlobalProfilesWorker;
class PerfilEmUso;
class QAbstractButton;
class QBoxLayout;
class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;
class TextoRolavel;
class QVBoxLayout;
class WorkerThread;

// What the page asks of the rest of the window.
struct VizinhosSumiu {
    // The search page's table of known profiles (their folders in column 1), or nullptr.
    std::function<QTableWidget *()> tabela_perfis;
    // The profile Thunderbird's profiles.ini names as used last, within `horas`.
    std::function<std::optional<PerfilEncontrado>(double horas)> buscar_perfil_recente_via_ini;
    // The search page's folder picker: the targets of one place of `perfil`.
    std::function<std::optional<QStringList>(const QString &perfil)> perguntar_alvos_da_pasta;
};

class PaginaSumiu : public Pagina {
    Q_OBJECT
public:
    PaginaSumiu(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, VizinhosSumiu vizinhos,
                QWidget *parent = nullptr);

    // CANCEL's stop: the page's search and export (they come first of every stoppable run).
    bool parar_operacao() override;
    QList<WorkerThread *> trabalhos() const override;

    // Page and control rules.
    void setup_sumiu_tab(QWidget *tab);
    static QString _sumiu_texto_explicativo();
    template <typename... Ignorados> void _sumiu_atualizar_botoes(Ignorados &&...) { _sumiu_aplicar_regras(); }
    void _sumiu_busy(bool ocupado);

    // Recognising the last opened profile; the window calls the two tab reactions.
    void _sumiu_reconhecer_rapido();
    void _sumiu_iniciar_varredura_perfil();
    void _sumiu_varredura_concluida(const QList<PerfilEncontrado> &perfis);
    void _sumiu_ao_mudar_aba_principal(int _indice);
    void _sumiu_ao_mudar_subaba(); // this sub-tab became the current one
    void _sumiu_ao_mudar_estado_app(Qt::ApplicationState estado);

    // The folder search.
    void sumiu_pesquisar();
    void _sumiu_on_found(const FoundEmail &encontrado);
    void _sumiu_on_search_finished(int total_found);
    void _sumiu_abrir_email();

    // The export into Local Folders, and the cancel of both workers.
    void sumiu_exportar(bool somente_selecionados);
    // `ja_presentes`: messages their folder already held (not written again); `ja_existiam`:
    // the folder files that were there before the run.
    void _sumiu_on_export_finished(int total_exportados, int total_falhas, const QStringList &pastas_criadas,
                                   const QStringList &causas = {}, int ja_presentes = 0,
                                   const QStringList &ja_existiam = {});
    void sumiu_cancelar();

    // State.
    const QList<FoundEmail> &sumiu_store() const { return _sumiu_store; }
    GlobalProfilesWorker *sumiu_scan_worker() const { return _sumiu_scan_worker; }
    const std::optional<QString> &sumiu_perfil_atual() const { return _sumiu_perfil_atual; }
    void definir_perfil_atual(const std::optional<QString> &perfil) { _sumiu_perfil_atual = perfil; }
    bool _sumiu_ocupado() const { return _ocupado; }
    bool _sumiu_varredura_em_andamento() const { return _varredura_em_andamento; }
    bool _sumiu_ja_varreu() const { return _ja_varreu; }
    // The two worker slots; a test may put a worker of its own in one.
    WorkerThread *&sumiu_worker() { return _sumiu_worker; }
    WorkerThread *&sumiu_export_worker() { return _sumiu_export_worker; }

    // Widgets.
    QLabel *sumiu_lbl_perfil() const { return _sumiu_lbl_perfil; }
    QPushButton *sumiu_btn_reconhecer() const { return _sumiu_btn_reconhecer; }
    QLineEdit *sumiu_txt_subject() const { return _sumiu_txt_subject; }
    QLineEdit *sumiu_txt_from() const { return _sumiu_txt_from; }
    QLineEdit *sumiu_txt_to() const { return _sumiu_txt_to; }
    QLineEdit *sumiu_txt_body() const { return _sumiu_txt_body; }
    QCheckBox *sumiu_chk_dates() const { return _sumiu_chk_dates; }
    QDateEdit *sumiu_date_start() const { return _sumiu_date_start; }
    QDateEdit *sumiu_date_end() const { return _sumiu_date_end; }
    QLabel *sumiu_lbl_dica_filtro() const { return _sumiu_lbl_dica_filtro; }
    QPushButton *sumiu_btn_pesquisar() const { return _sumiu_btn_pesquisar; }
    QPushButton *sumiu_btn_exportar_todos() const { return _sumiu_btn_exportar_todos; }
    QPushButton *sumiu_btn_exportar_sel() const { return _sumiu_btn_exportar_sel; }
    QTableWidget *sumiu_table_emails() const { return _sumiu_table_emails; }
    QLabel *sumiu_lbl_resumo() const { return _sumiu_lbl_resumo; }
    QPushButton *sumiu_btn_cancelar() const { return _sumiu_btn_cancelar; }
    TextoRolavel *sumiu_caixa_explicacao() const { return _sumiu_caixa_explicacao; }

    // Test seams: the clock of the proposed folder name, and the makers of the two workers
    // (a maker may hand back nullptr, or a worker that will not start).
    std::function<QDateTime()> _sumiu_relogio;
    std::function<EmailSearchWorker *(const QStringList &, const SearchFilters &)> _sumiu_criar_busca;
    std::function<ExportarParaPastaLocalWorker *(const QList<FoundEmail> &, const QString &)> _sumiu_criar_exportacao;

Q_SIGNALS:
    // A found message was double-clicked: the window opens it in the viewer.
    void abrir_email_pedido(const FoundEmail &encontrado);

protected:
    void mudar_forma(bool compacta) override;

private:
    friend class TstSumiuTab; // takes the search button away to run the rules on a page not yet built

    bool _sumiu_tem_algum_filtro() const;
    void _sumiu_aplicar_regras();
    static bool _sumiu_eh_perfil_de_email(const QString &caminho);
    static double _sumiu_ultimo_acesso(const QString &caminho);
    QSet<QString> _sumiu_candidatos_rapidos() const;
    std::pair<std::optional<QString>, double> _sumiu_escolher_ultimo_perfil(const QSet<QString> &candidatos) const;
    void _sumiu_mostrar_perfil();
    bool _sumiu_na_subaba() const;
    // After a start: false (page idle again, reason logged) when the worker's thread did not start.
    bool _sumiu_worker_iniciou(QThread *w, const QString &o_que);

    PerfilEmUso &_perfil_em_uso;
    VizinhosSumiu _vizinhos;

    // State (set by setup_sumiu_tab before its widgets).
    QList<FoundEmail> _sumiu_store; // results of the last search; row i of the table is element i
    WorkerThread *_sumiu_worker = nullptr;
    WorkerThread *_sumiu_export_worker = nullptr;
    GlobalProfilesWorker *_sumiu_scan_worker = nullptr;
    std::optional<QString> _sumiu_perfil_atual; // the profile recognised as opened last: the only one searched
    QSet<QString> _sumiu_cache_perfis;          // every profile folder found by this sub-tab's drive scans
    bool _ocupado = false;                      // a search or export of the sub-tab runs (only through _sumiu_busy)
    bool _varredura_em_andamento = false;
    bool _ja_varreu = false;

    // Widgets.
    QLabel *_sumiu_lbl_perfil = nullptr;
    QPushButton *_sumiu_btn_reconhecer = nullptr;
    QLineEdit *_sumiu_txt_subject = nullptr;
    QLineEdit *_sumiu_txt_from = nullptr;
    QLineEdit *_sumiu_txt_to = nullptr;
    QLineEdit *_sumiu_txt_body = nullptr;
    QCheckBox *_sumiu_chk_dates = nullptr;
    QDateEdit *_sumiu_date_start = nullptr;
    QDateEdit *_sumiu_date_end = nullptr;
    QLabel *_sumiu_lbl_dica_filtro = nullptr;
    QPushButton *_sumiu_btn_pesquisar = nullptr;
    QPushButton *_sumiu_btn_exportar_todos = nullptr;
    QPushButton *_sumiu_btn_exportar_sel = nullptr;
    QTableWidget *_sumiu_table_emails = nullptr;
    QLabel *_sumiu_lbl_resumo = nullptr;
    QPushButton *_sumiu_btn_cancelar = nullptr;
    TextoRolavel *_sumiu_caixa_explicacao = nullptr;
    QLabel *_sumiu_lbl_instrucao = nullptr;
    QVBoxLayout *_sumiu_layout = nullptr;
    QBoxLayout *_sumiu_linha_perfil = nullptr;  // the profile and its button: side by side on a short window
    QBoxLayout *_sumiu_corpo_filtros = nullptr; // the filter fields and the big buttons: likewise
    QVBoxLayout *_sumiu_caixa_campos = nullptr; // the filter fields and, under the dates, the hint
    QHBoxLayout *_sumiu_linha_botoes = nullptr;
    QList<QVBoxLayout *> _sumiu_caixas_grupos; // the three boxes, slimmer on a short window
    QMargins _sumiu_margens_grupos;
};
