#pragma once
// The Duplicate Emails sub-tab: its scope pickers, the search and its table, and
// the removal of the ticked copies into the vault.
#include "analysis/duplicate_finder_worker.h"
#include "analysis/duplicate_remover_worker.h"
#include "analysis/ui/analise_comum.h"
#include "platform/file_ops.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;
class QPushButton;
class QTableWidget;

// What the removal needs of one row of the duplicates table.
struct LinhaDuplicata {
    QString caminho;
    qsizetype indice = 0;
    platform::EstadoArquivo estado;
    std::optional<platform::IdentidadeArquivo> identidade;
    int grupo = 0;
};

class PaginaDuplicatas : public PaginaAnalise {
    Q_OBJECT
public:
    PaginaDuplicatas(JanelaDasPaginas &janela, PerfilEmUso &perfil_em_uso, PerfisDaBusca perfis,
                     QWidget *parent = nullptr);

    // The search stops on "STOP OPERATION"; the removal cannot be interrupted.
    bool parar_operacao() override;
    QList<WorkerThread *> trabalhos() const override;

    // Worker slots: the last search and the last removal (nullptr until the first). Tests put
    // stand-ins in them.
    WorkerThread *&duplicate_worker() { return _duplicate_worker; }
    WorkerThread *&duplicate_remover_worker() { return _duplicate_remover_worker; }

    QLabel *lbl_pasta_especifica_duplicatas() const { return _lbl_pasta_especifica_duplicatas; }
    QPushButton *btn_procurar_duplicatas() const { return _btn_procurar_duplicatas; }
    QLabel *lbl_resumo_duplicatas() const { return _lbl_resumo_duplicatas; }
    QTableWidget *table_duplicatas() const { return _table_duplicatas; }
    QPushButton *btn_remover_duplicatas() const { return _btn_remover_duplicatas; }
    const QList<LinhaDuplicata> &duplicatas_por_linha() const { return _duplicatas_por_linha; }

    // Picks for the next search (none until the user picks).
    const std::optional<QStringList> &perfis_extras_selecionados_duplicatas() const {
        return _perfis_extras_selecionados_duplicatas;
    }
    const std::optional<QString> &pasta_especifica_selecionada_duplicatas() const {
        return _pasta_especifica_selecionada_duplicatas;
    }
    const std::optional<QString> &pasta_especifica_arquivo_proprio_duplicatas() const {
        return _pasta_especifica_arquivo_proprio_duplicatas;
    }
    // Test seam: the folder the next search covers, as if picked (without its own mail file).
    void definir_pasta_especifica_duplicatas(const QString &pasta) { _pasta_especifica_selecionada_duplicatas = pasta; }

    void abrir_selecao_perfis_duplicatas();
    void abrir_selecao_pasta_duplicatas();
    void start_duplicate_search();

    // Removal of the ticked rows.
    void remover_duplicatas_marcadas();
    void on_duplicate_removal_finished(qint64 total_removidos, const QStringList &arquivos_com_falha,
                                       const QList<ResultadoRemocaoArquivo> &resultados_remocao);

Q_SIGNALS:
    // A removal put copies into the vault and wrote the journal: the Recovery page's view is stale.
    void cofre_alterado();
    // A removal rewrote mail files, for the reason in `motivo`: results read from them are stale.
    void correio_alterado(const QString &motivo);

private:
    WorkerThread *_duplicate_worker = nullptr;
    WorkerThread *_duplicate_remover_worker = nullptr;
    void setup_duplicates_tab(QWidget *tab);
    void _ao_clicar_link_duplicatas(const QString &href);
    void on_duplicate_group_found(const GrupoDuplicatas &grupo_info);
    void on_duplicate_search_finished(int total_grupos, int total_copias_extra);

    QLabel *_lbl_pasta_especifica_duplicatas = nullptr;
    QPushButton *_btn_procurar_duplicatas = nullptr;
    QLabel *_lbl_resumo_duplicatas = nullptr;
    QTableWidget *_table_duplicatas = nullptr; // 5 columns; never sorted, row i is _duplicatas_por_linha[i]
    QPushButton *_btn_remover_duplicatas = nullptr;
    QList<LinhaDuplicata> _duplicatas_por_linha;
    std::optional<QStringList> _perfis_extras_selecionados_duplicatas;
    std::optional<QString> _pasta_especifica_selecionada_duplicatas;
    // The own mbox file of a picked "📂" folder, searched with its ".sbd" folder.
    std::optional<QString> _pasta_especifica_arquivo_proprio_duplicatas;
};
