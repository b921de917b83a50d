#pragma once
// The texts of the manual source pick: what the detection found, the details
// behind "Show Details...", the missing-structure question and the rich-text
// "Can we continue?" summary (every inserted name HTML-escaped there).
#include "organiser/diagnostico_deteccao.h"
#include "organiser/passada_transferencia.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// "Received" for "Received messages", otherwise "Sent".
QString _rotulo_categoria(const QString &cat);
// "received" for "Received messages", otherwise "sent".
QString _rotulo_categoria_confirm(const QString &cat);

// The counts sorted by category, then account, both in code-point order.
QList<std::pair<ChaveCategoriaConta, qint64>> contagens_ordenadas(const ContagensDeteccao &contagens);

// One "• Received / account: N email(s)" line per count, sorted.
QString linhas_detectadas(const ContagensDeteccao &contagens);
// The text of "What I figured out on my own"; `pasta_citada` is the quoted folder text.
QString texto_caixa_deteccao(const QString &pasta_citada, const ResultadoDeteccao &r);
// The text of "I couldn't identify on my own".
QString texto_caixa_nao_identificou(const QString &pasta_citada, qint64 nao_identificadas);
// The details text from the last detection's diagnostics and the prefs.js report.
QString texto_diagnostico_deteccao(const std::optional<DiagnosticoDeteccao> &diagnostico,
                                   const QString &texto_diagnostico_prefs);
// The question "Folder structure not found".
QString texto_estrutura_nao_encontrada(const QStringList &contas_sem_estrutura);
// The summary lines (rich text) of the passes, in list order.
QStringList linhas_resumo_lista(const QList<PassadaTransferencia> &passadas);
// The rich-text question "Can we continue?".
QString texto_confirmacao_transferencia(const QList<PassadaTransferencia> &passadas);
