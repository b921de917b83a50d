#pragma once
// The texts that end a transfer: the manual summary with its listing of where
// the messages went, the automatic report and its details grouped by category,
// account, year and month, and the text of a run that stopped on an error.
// Plain strings only; the boxes are built by the window code.
#include "mailstore/transfer_journal.h"
#include "organiser/arquivamento.h"
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <set>

// "  • a\n  • b" (nothing after the last item).
QString lista_com_marcadores(const QStringList &itens);

// The key's non-empty parts joined by " / ".
QString nome_destino(const ChaveDestino &chave);

// Sources that could not be read, each with its reason, for both summaries.
QString texto_origens_ilegiveis(const QList<OrigemIlegivel> &origens);

// Messages a move could not take out of their source, whose new copies were taken
// back out of the month files: "N message(s) could NOT be moved: ...".
QString texto_movimento_desfeito(qint64 n);

// The writes that failed, each destination with its cause (the first 10, then
// how many more), for both summaries; empty when none failed.
QString texto_falhas_escrita(const QList<FalhaEscritaTransferencia> &falhas);

struct DadosResumoManual {
    QString modo;
    bool manter_48h = false;
    QStringList descricoes_destino;
    EstatisticasTransferencia estatisticas;
    bool thunderbird_reaberto_no_fim = false;
    QStringList indices_falha;
    QList<OrigemIlegivel> origens_ilegiveis;
    QList<FalhaEscritaTransferencia> falhas_escrita;
};
QString montar_resumo_manual(const DadosResumoManual &d);
// "📍 Where they went:" and one line per destination in key order; empty for an empty tally.
QStringList linhas_detalhe_destino_manual(const ContagemDestino &contagem);

struct DadosRelatorioAutomatico {
    QString modo;
    bool manter_48h = false;
    EstatisticasTransferencia recebidos;
    EstatisticasTransferencia enviados;
    QStringList contas_sem_estrutura_previa;
    QStringList contas_sem_pasta_fisica;
    QStringList pastas_pop3_sem_conta; // folder names, in the map's order
    bool tem_imap = false;
    std::set<QString> contas_puladas_thunderbird_abriu;
    int indices_removidos = 0;
    QStringList indices_falha;
    bool arquivos_tocados = false; // the run changed at least one file
    bool thunderbird_reaberto_no_fim = false;
    QList<OrigemIlegivel> origens_ilegiveis;
    QList<FalhaEscritaTransferencia> falhas_escrita;
};
QString montar_relatorio_automatico(const DadosRelatorioAutomatico &d);
inline qint64 total_ja_no_lugar_certo(const DadosRelatorioAutomatico &d) {
    return d.recebidos.ja_no_lugar() + d.enviados.ja_no_lugar();
}

inline qint64 total_ja_arquivadas(const DadosRelatorioAutomatico &d) {
    return d.recebidos.ja_arquivadas + d.enviados.ja_arquivadas;
}
// The blinking notice of messages a move took out of the source because an identical copy was already filed.
QString texto_aviso_ja_arquivadas(qint64 n);

// Category, then account ("  "), year ("    ") and months ("      ", December first).
QString montar_detalhe_destino_automatico(const ContagemDestino &contagem);
// The details text of the result box: a title and the grouping, or the "nothing written" sentence.
QString texto_detalhado_automatico(const ContagemDestino &contagem);

// The text of a run that an error ended: the error, what was written where, and the failure counters.
QString montar_texto_erro_transferencia(const QString &modo, const QString &erro, const ContagemDestino &contagem,
                                        const QList<EstatisticasTransferencia> &estatisticas);

// The refusal text when task files are held before the start (the first 10 listed).
QString texto_arquivos_travados(const QStringList &arquivos_travados);

// Percentage of tasks done before task `indice` (1-based) of `total`, truncated.
int percentual_tarefa(int indice, int total);
