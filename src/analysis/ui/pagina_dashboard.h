#pragma once
// The Size Analysis sub-tab: per account, messages, size and the share older
// than a cut-off year, redrawn from memory whenever the year moves.
#include "analysis/dashboard_stats_worker.h"
#include "analysis/ui/analise_comum.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;

class PaginaDashboard : public PaginaAnalise {
    Q_OBJECT
public:
    PaginaDashboard(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, PerfisDaBusca perfis,
                    QWidget *parent = nullptr);

    bool parar_operacao() override;
    QList<WorkerThread *> trabalhos() const override;

    // Worker slot: the last analysis (nullptr until the first). Tests put stand-ins in it.
    WorkerThread *&dashboard_worker() { return _dashboard_worker; }

    QPushButton *btn_analisar_dashboard() const { return _btn_analisar_dashboard; }
    QSpinBox *spin_ano_corte_dashboard() const { return _spin_ano_corte_dashboard; }
    QLabel *lbl_resumo_dashboard() const { return _lbl_resumo_dashboard; }
    QTableWidget *table_dashboard() const { return _table_dashboard; }
    // The picks for the next analysis (none until the user picks).
    const std::optional<QStringList> &perfis_extras_selecionados_dashboard() const {
        return _perfis_extras_selecionados_dashboard;
    }
    // Lower-cased account folder name -> the account's display name (filled by each start; tests fill it).
    QHash<QString, QString> &mapa_nomes_contas_dashboard() { return _mapa_nomes_contas_dashboard; }

    void abrir_selecao_perfis_dashboard();
    void start_dashboard_analysis();
    void on_dashboard_conta_stats(const EstatisticaConta &info);
    void on_dashboard_finished();

protected:
    void mudar_forma(bool compacta) override;

private:
    WorkerThread *_dashboard_worker = nullptr;
    void setup_dashboard_tab(QWidget *tab);
    void _recalcular_dashboard();

    QPushButton *_btn_analisar_dashboard = nullptr;
    QSpinBox *_spin_ano_corte_dashboard = nullptr;
    QLabel *_lbl_resumo_dashboard = nullptr;
    QTableWidget *_table_dashboard = nullptr;
    QVBoxLayout *_layout_dashboard = nullptr;
    std::optional<QStringList> _perfis_extras_selecionados_dashboard;
    // Account folder name -> its per-year counters, in arrival order.
    QList<std::pair<QString, QMap<int, ContagemAno>>> _dashboard_dados_por_conta;
    QHash<QString, QString> _mapa_nomes_contas_dashboard;
};
