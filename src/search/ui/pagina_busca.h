#pragma once
// The "🔍 Find Emails" page: the table of the profiles found on the computer,
// the filters, the two search buttons and the table of found messages.
#include "base/ui/pagina.h"
#include "search/found_email.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QStringList>

#include <functional>

class GlobalProfilesWorker;
class PerfilEmUso;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTimer;
class QVBoxLayout;
struct PerfilEncontrado;

// What the page asks of the other pages (any of them may be left empty).
struct ChamadasPaginaBusca {
    // True while the attachment extraction reads the results: no search starts nor clears meanwhile.
    std::function<bool()> extracao_anexos_em_curso;
    // The results were replaced: the export's notice of results that no longer match the files goes.
    std::function<void()> limpar_resultados_desatualizados;
    // The export sub-tab's summary of the last search (nullptr while there is none).
    std::function<QLabel *()> resumo_exportar;
    // The Make Backup page's profile line: the start-up scan is looking, has ended (the blinking
    // stops), found the profile in use (which becomes the backup's source) or found none.
    std::function<void()> procurando_perfil;
    std::function<void()> busca_perfil_terminou;
    std::function<void(const QString &caminho)> perfil_encontrado;
    std::function<void()> perfil_nao_encontrado;
    // The profiles of the default Thunderbird folder opened in the last `minutos` minutes.
    std::function<QList<PerfilEncontrado>(double minutos)> perfis_recentes_pasta_padrao;
};

class PaginaBusca : public Pagina {
    Q_OBJECT
public:
    PaginaBusca(JanelaDasPaginas &janela, PerfilEmUso &perfil, ChamadasPaginaBusca chamadas, QWidget *parent = nullptr);

    bool parar_operacao() override;
    QList<WorkerThread *> trabalhos() const override;

    // The worker of the running or last search (nullptr until the first). Tests may put a stand-in here.
    WorkerThread *&email_worker() { return _email_worker; }

    // --- Widgets (created by setup_search_tab, in this order) ---
    QTableWidget *table_profiles() const { return _table_profiles; } // tick box, path, size, last access
    QPushButton *btn_expand_search() const { return _btn_expand_search; }
    QLineEdit *txt_search_subject() const { return _txt_search_subject; }
    QLineEdit *txt_search_from() const { return _txt_search_from; }
    QLineEdit *txt_search_to() const { return _txt_search_to; }
    QLineEdit *txt_search_body() const { return _txt_search_body; }
    QCheckBox *chk_use_dates() const { return _chk_use_dates; }
    QDateEdit *date_start() const { return _date_start; }
    QDateEdit *date_end() const { return _date_end; }
    QPushButton *btn_start_email_search() const { return _btn_start_email_search; }
    QPushButton *btn_search_pasta_especifica() const { return _btn_search_pasta_especifica; }
    QTableWidget *table_emails() const { return _table_emails; } // row i shows found_emails_store()[i]

    // Results of the last search, in arrival order, parallel to the rows of table_emails.
    const QList<FoundEmail> &found_emails_store() const { return _found_emails_store; }
    // From a search start until its end has been handled here.
    bool busca_emails_ativa() const { return _busca_emails_ativa; }
    // Profile scans: the start-up drive scan and the latest whole-computer scan.
    GlobalProfilesWorker *global_prof_worker() const { return _global_prof_worker; }
    GlobalProfilesWorker *expand_prof_worker() const { return _expand_prof_worker; }

    void setup_search_tab(QWidget *tab);
    void toggle_date_inputs(bool ativo);

    // Launching and clearing.
    void start_email_search();
    void escolher_pasta_e_buscar();
    void limpar_busca_emails();
    // The ticked profile folders of table_profiles, in table order.
    QStringList _perfis_marcados() const;
    // The filters from the page's fields (dates only when "Filter by Date:" is ticked).
    SearchFilters _filtros_da_aba() const;
    // Empties the results, sets the controls, logs `texto_inicio` and starts the worker.
    void _iniciar_busca_emails(const QStringList &alvos, const SearchFilters &filtros, const QString &texto_inicio);

    // Results.
    void on_email_found(const FoundEmail &encontrado);
    void on_email_search_finished(int total_found);
    void exibir_caminho_email_selecionado();
    void open_selected_email();
    // Asks for result `row` of found_emails_store in the message viewer (email_para_abrir).
    void abrir_email_encontrado(int row);

    // Profile table (the duplicate, size and schedule pickers and Missing? read it too).
    void start_global_profile_search();
    void on_all_profiles_found(const QList<PerfilEncontrado> &profiles);
    void expandir_busca_perfis();
    // Adds the profiles not listed yet, unticked; also for the whole-computer scans of other pages.
    void on_expanded_profiles_found(const QList<PerfilEncontrado> &profiles);
    void _adicionar_linha_perfil(const PerfilEncontrado &perfil, bool marcado);

Q_SIGNALS:
    // A result is to be shown in the message viewer.
    void email_para_abrir(const FoundEmail &encontrado);
    // The start-up scan chose `caminho` as the profile in use.
    void perfil_recente_encontrado(const QString &caminho);
    // Rows were put in or added to the profile table.
    void perfis_atualizados();

protected:
    void mudar_forma(bool compacta) override;

private:
    WorkerThread *_email_worker = nullptr;
    PerfilEmUso &_perfil;
    ChamadasPaginaBusca _chamadas;

    QTableWidget *_table_profiles = nullptr;
    QPushButton *_btn_expand_search = nullptr;
    // The layout's parts that the compact form changes, and the design's values it gives back.
    QSplitter *_divisor = nullptr;
    QList<QVBoxLayout *> _caixas_grupos;
    QMargins _margens_grupos;
    int _altura_botoes_busca = 0;
    int _altura_linha_perfis = 0;
    bool _compacta = false; // the form the splitter has: the design's until the window first asks otherwise
    QLineEdit *_txt_search_subject = nullptr;
    QLineEdit *_txt_search_from = nullptr;
    QLineEdit *_txt_search_to = nullptr;
    QLineEdit *_txt_search_body = nullptr;
    QCheckBox *_chk_use_dates = nullptr;
    QDateEdit *_date_start = nullptr;
    QDateEdit *_date_end = nullptr;
    QPushButton *_btn_start_email_search = nullptr;
    QPushButton *_btn_search_pasta_especifica = nullptr;
    QTableWidget *_table_emails = nullptr;

    QList<FoundEmail> _found_emails_store;
    // The worker's thread may have ended while its last rows and its end still wait in the event queue.
    bool _busca_emails_ativa = false;

    GlobalProfilesWorker *_global_prof_worker = nullptr;
    GlobalProfilesWorker *_expand_prof_worker = nullptr;

    bool _extracao_anexos_em_curso() const;
    void _limpar_resultados_desatualizados();
    QLabel *_resumo_exportar() const;
};
