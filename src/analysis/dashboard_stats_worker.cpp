#include "analysis/dashboard_stats_worker.h"

#include "analysis/varredura_correio.h"
#include "mailstore/dates.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "platform/file_ops.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

int ano_da_data(const QString& date_str) {
    if (date_str.trimmed().isEmpty())
        return 0;
    const std::optional<DataEmail> d = analisar_data_rfc2822(date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX});
    return d ? d->data.year() : 0;
}

QString DashboardStatsWorker::_nome_da_conta(const QString& mbox_path, const QString& mail_dir) {
    const QString rel = QDir(mail_dir).relativeFilePath(mbox_path);
    if (rel.isEmpty() || rel == QLatin1String("..") || rel.startsWith(QStringLiteral("../")) ||
        QDir::isAbsolutePath(rel))
        return QStringLiteral("Unknown account");
    const QStringList partes = winpath::componentes(rel, winpath::estilo_host());
    if (partes.isEmpty() || partes.first().isEmpty())
        return QStringLiteral("Unknown account");
    return partes.first();
}

void DashboardStatsWorker::_ler_arquivo(const QString& caminho, QMap<int, ContagemAno>& por_ano) {
    static const QList<QByteArray> DATA = {"date"};
    mailstore::SequenciaCabecalhosMbox seq = mailstore::iterar_cabecalhos_mbox(caminho, [this] { return is_cancelled(); });
    mailstore::ItemCabecalhoMbox item;
    while (seq.proxima(item)) {
        if (is_cancelled())
            break;
        const std::optional<QString> data = mailstore::primeiros_campos_cabecalho(item.cabeca, DATA).first();
        ContagemAno& c = por_ano[data ? ano_da_data(*data) : 0];
        ++c.mensagens;
        c.bytes += item.faixa.tamanho();
    }
}

void DashboardStatsWorker::run() {
    // Accounts in the order first met; each name once over all targets.
    QList<EstatisticaConta> contas;
    QHash<QString, qsizetype> posicao;
    analysis::ArquivosJaLidos ja_lidos;
    static const QStringList SUFIXOS = {QStringLiteral(".msf"), QStringLiteral(".dat"), QStringLiteral(".json"),
                                        QStringLiteral(".html"), QStringLiteral(".toc")};
    try {
        for (const QString& alvo : target_profiles) {
            if (is_cancelled())
                break;
            const QFileInfo fi(alvo);
            if (!fi.isDir())
                continue;
            for (const QString& mail_dir : analysis::pastas_de_correio(alvo)) {
                analysis::VisitaCorreio visita;
                visita.parar = [this] { return is_cancelled(); };
                visita.ilegivel = [&](const QString& c, const QString& motivo) {
                    if (motivo != analysis::MOTIVO_NAO_REGULAR)
                        ++_nao_lidos;
                    Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + c + QStringLiteral(": ") + motivo);
                };
                visita.arquivo = [&](const QString& c) {
                    const QString nome = QFileInfo(c).fileName();
                    for (const QString& s : SUFIXOS)
                        if (nome.endsWith(s))
                            return;
                    const platform::EstadoArquivo estado = platform::estado_arquivo(c);
                    if (!estado.existe) {
                        ++_nao_lidos;
                        Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") +
                                          analysis::MOTIVO_TAMANHO_ILEGIVEL);
                        return;
                    }
                    if (estado.tamanho == 0 || !ja_lidos.primeira_vez(c))
                        return;
                    const QString conta = _nome_da_conta(c, mail_dir);
                    const QString mostrado = traduzir_nome_padrao(conta) + QStringLiteral(" / ") + nome;
                    Q_EMIT progress_signal(mostrado);
                    Q_EMIT log_signal(QStringLiteral("📊 Analyzing: ") + mostrado + QStringLiteral("..."));
                    auto it = posicao.find(conta);
                    if (it == posicao.end()) {
                        it = posicao.insert(conta, contas.size());
                        contas.append({conta, {}});
                    }
                    try {
                        _ler_arquivo(c, contas[*it].por_ano);
                    } catch (const mailstore::ErroArquivoMbox& e) {
                        ++_nao_lidos;
                        Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") + e.motivo());
                    } catch (const std::exception& e) {
                        ++_nao_lidos;
                        Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") +
                                          QString::fromStdString(e.what()));
                    }
                };
                analysis::percorrer_pasta_de_correio(mail_dir, visita);
            }
        }
    } catch (const std::exception& e) {
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the size analysis: ") +
                          QString::fromStdString(e.what()));
    } catch (...) {
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the size analysis."));
    }
    for (const EstatisticaConta& c : std::as_const(contas))
        Q_EMIT conta_stats_signal(c);
    Q_EMIT finished_signal();
}
