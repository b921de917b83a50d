/*
 * Adds up messages and bytes per account and year over the mail folders of the target profiles.
 * The run walks each folder, drops files that are ignored, empty or already read, and finds the
 * account's entry from the file's path. The file then goes through a header pass that takes a year
 * from each message, trying a quick date reader before the full parser. Entries gather in one list
 * and are sent only after the walk, one signal per account, with the finish signal last.
 */
#include "analysis/dashboard_stats_worker.h"

#include "analysis/data_forma_usual.h"
#include "analysis/passada_cabecalhos.h"
#include "analysis/varredura_correio.h"
#include "mailstore/dates.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "platform/file_ops.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>
#include <vector>

// A date that parses but fails data_representavel counts as year 0, just like a blank or
// unreadable one.
int ano_da_data(const QString &date_str) {
    if (date_str.trimmed().isEmpty())
        return 0;
    const std::optional<DataEmail> d = analisar_data_rfc2822(date_str, OpcoesDataRfc2822{PIVO_ANO_POSIX});
    return d && data_representavel(d->data) ? d->data.year() : 0;
}

// The account is the first component of the path relative to mail_dir: with /p/Mail, the file
// /p/Mail/conta/Inbox.sbd/Work gives "conta". A path outside mail_dir gives "Unknown account".
QString DashboardStatsWorker::_nome_da_conta(const QString &mbox_path, const QString &mail_dir) {
    const QString rel = QDir(mail_dir).relativeFilePath(mbox_path);
    // The slash in "../" matters: a folder whose own name merely begins with two dots still counts
    // as an account.
    if (rel.isEmpty() || rel == QLatin1String("..") || rel.startsWith(QStringLiteral("../")) ||
        QDir::isAbsolutePath(rel))
        return QStringLiteral("Unknown account");
    const QStringList partes = winpath::componentes(rel, winpath::estilo_host());
    if (partes.isEmpty() || partes.first().isEmpty())
        return QStringLiteral("Unknown account");
    return partes.first();
}

int ano_da_data_bruta(QByteArrayView date) {
    const analysis::LeituraDataUsual usual = analysis::ler_data_usual(date);
    // Once the quick reader has decided, its answer is final, even when it holds no date. The full
    // parser runs only for forms it leaves undecided.
    if (usual.data_decidida)
        return usual.data ? usual.data->data.year() : 0;
    return ano_da_data(QString::fromLatin1(date));
}

bool contar_mensagens_por_ano(const QString &caminho, QMap<int, ContagemAno> &por_ano,
                              const std::function<bool()> &parar, qint64 tamanho_bloco) {
    static const QByteArrayView DATA[1] = {"date"};
    // Counted apart, so that a file that fails adds nothing; a stop keeps what was counted.
    std::map<int, ContagemAno> contagem;
    // Neighbouring messages with the same year reuse the last entry without a map lookup. The
    // pointer stays valid because std::map does not move its entries on insertion.
    int ultimo_ano = -1;
    ContagemAno *ultima = nullptr;
    const std::optional<platform::EstadoArquivo> estado = analysis::percorrer_cabecalhos_mbox(
        caminho,
        [&](const analysis::CabecalhoNaPassada &m) {
            QByteArrayView data;
            analysis::primeiros_campos_brutos(m.cabeca, DATA, &data, 1);
            // A null view means no Date was found in this header; the message still counts, under
            // year 0.
            const int ano = data.isNull() ? 0 : ano_da_data_bruta(data);
            if (ano != ultimo_ano || !ultima) {
                ultima = &contagem[ano];
                ultimo_ano = ano;
            }
            ++ultima->mensagens;
            ultima->bytes += m.faixa.tamanho();
        },
        parar, {}, tamanho_bloco);
    // Not reached when the pass throws, which leaves por_ano untouched. Adds rather than assigns,
    // as por_ano may hold earlier files of the account: 10 messages already there and 3 here give
    // 13.
    for (const auto &[ano, c] : contagem) {
        ContagemAno &t = por_ano[ano];
        t.mensagens += c.mensagens;
        t.bytes += c.bytes;
    }
    return estado.has_value();
}

void DashboardStatsWorker::_ler_arquivo(const QString &caminho, QMap<int, ContagemAno> &por_ano) {
    contar_mensagens_por_ano(caminho, por_ano, [this] { return is_cancelled(); });
}

void DashboardStatsWorker::run() {
    // Accounts in the order first met; each name once over all targets.
    QList<EstatisticaConta> contas;
    // Maps an account name to its index in contas. An index survives the list growing, where a
    // pointer to an element might not.
    QHash<QString, qsizetype> posicao;
    // Lives across all targets, so a file reached again through another target is not counted
    // twice.
    analysis::ArquivosJaLidos ja_lidos;
    executar_protegido([&] {
        for (const QString &alvo : target_profiles) {
            if (is_cancelled())
                break;
            const QFileInfo fi(alvo);
            if (!fi.isDir())
                continue;
            for (const QString &mail_dir : analysis::pastas_de_correio(alvo)) {
                analysis::VisitaCorreio visita;
                visita.parar = [this] { return is_cancelled(); };
                visita.log = [this](const QString &linha) { Q_EMIT log_signal(linha); };
                visita.ilegivel = [&](const QString &c, const QString &motivo) {
                    // Files that are not regular are logged but left out of the unread count.
                    if (motivo != analysis::MOTIVO_NAO_REGULAR)
                        ++_nao_lidos;
                    Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + c + QStringLiteral(": ") + motivo);
                };
                visita.arquivo = [&](const QString &c) {
                    const QString nome = QFileInfo(c).fileName();
                    for (const QString &s : SUFIXOS_IGNORADOS_VARREDURA)
                        if (nome.endsWith(s))
                            return;
                    const platform::EstadoArquivo estado = platform::estado_arquivo(c);
                    if (!estado.existe) {
                        ++_nao_lidos;
                        Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") +
                                          analysis::MOTIVO_TAMANHO_ILEGIVEL);
                        return;
                    }
                    // Tested before the account's entry is made, so an account with nothing but
                    // empty files gets none.
                    if (estado.tamanho == 0 || !ja_lidos.primeira_vez(c))
                        return;
                    const QString conta = _nome_da_conta(c, mail_dir);
                    const QString mostrado = traduzir_nome_padrao(conta) + QStringLiteral(" / ") + nome;
                    Q_EMIT progress_signal(mostrado);
                    Q_EMIT log_signal(QStringLiteral("📊 Analyzing: ") + mostrado + QStringLiteral("..."));
                    auto it = posicao.find(conta);
                    // The same folder name under two profiles shares one entry. It is made before
                    // reading, so an account whose files all fail is still reported, with no
                    // years.
                    if (it == posicao.end()) {
                        it = posicao.insert(conta, contas.size());
                        contas.append({conta, {}});
                    }
                    // Caught per file, so one that fails is logged and counted as unread while the
                    // walk goes on to the next.
                    try {
                        _ler_arquivo(c, contas[*it].por_ano);
                    } catch (const mailstore::ErroArquivoMbox &e) {
                        ++_nao_lidos;
                        Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") +
                                          e.motivo());
                    } catch (const std::exception &e) {
                        ++_nao_lidos;
                        Q_EMIT log_signal(QStringLiteral("⚠️ Error reading ") + nome + QStringLiteral(": ") +
                                          QString::fromStdString(e.what()));
                    }
                };
                analysis::percorrer_pasta_de_correio(mail_dir, visita);
            }
        }
    });
    // Sent outside the protected block, so accounts gathered before a failure or a cancel still go
    // out, followed by the finish signal.
    if (_fim.falhou())
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the size analysis: ") + _fim.causa);
    for (const EstatisticaConta &c : std::as_const(contas))
        Q_EMIT conta_stats_signal(c);
    Q_EMIT finished_signal();
}
