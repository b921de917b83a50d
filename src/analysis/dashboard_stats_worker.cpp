#include "analysis/dashboard_stats_worker.h"

#include "analysis/varredura_correio.h"
#include "mailstore/dates.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_scanner.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "platform/file_ops.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFile>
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

namespace {

// The message being read: where it starts and the header bytes gathered so far.
struct MensagemAtual {
    qint64 inicio = 0;
    QByteArray cabeca;
    bool cabeca_completa = false; // its blank line was seen, or its bytes are out of reach
};

} // namespace

bool contar_mensagens_por_ano(const QString& caminho, QMap<int, ContagemAno>& por_ano,
                              const std::function<bool()>& parar, qint64 tamanho_bloco) {
    static const QList<QByteArray> DATA = {"date"};
    QFile f(caminho);
    QString erro;
    bool permissao = false;
    if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro, &permissao))
        throw mailstore::ErroArquivoMbox(caminho, erro, permissao);

    mailstore::ScannerFronteirasMbox scanner;
    std::vector<qint64> inicios;
    MensagemAtual atual;
    bool primeira = true, primeira_branca = true;
    qint64 verificado_ate = 0; // bytes of the first range already seen to be blank
    // The bytes from a "From " line still waiting for the scanner's decision up to the end of
    // the last block: they may open the next message, whose header they then hold.
    QByteArray cauda;
    qint64 base = 0; // file offset of the next block
    QByteArray bloco(tamanho_bloco, Qt::Uninitialized);

    const auto fechar = [&](qint64 fim) {
        const bool em_branco = primeira && primeira_branca;
        primeira = false;
        if (em_branco)
            return; // a blank lead is no message
        const QByteArray cab = atual.cabeca.left(fim - atual.inicio);
        const std::optional<QString> data = mailstore::primeiros_campos_cabecalho(cab, DATA).first();
        ContagemAno& c = por_ano[data ? ano_da_data(*data) : 0];
        ++c.mensagens;
        c.bytes += fim - atual.inicio;
    };

    for (bool fim_do_arquivo = false; !fim_do_arquivo;) {
        if (parar && parar())
            return false;
        const qint64 n = platform::ler(f, bloco.data(), tamanho_bloco);
        if (n < 0)
            throw mailstore::ErroArquivoMbox(caminho, f.errorString());
        fim_do_arquivo = n == 0;
        inicios.clear();
        if (n > 0)
            scanner.alimentar(bloco.constData(), n, inicios);
        else
            scanner.finalizar(inicios);
        // The window: the waiting bytes, then this block.
        const qint64 jb = base - cauda.size();
        const QByteArray janela =
            cauda.isEmpty() ? QByteArray::fromRawData(bloco.constData(), n) : QByteArray(cauda).append(bloco.constData(), n);
        const qint64 fim_janela = base + n;
        const auto byte = [&](qint64 pos) { return uchar(janela.constData()[pos - jb]); };

        // Header bytes of the current message up to `ate`, in small steps up to its blank line.
        const auto juntar_cabecalho = [&](qint64 ate) {
            qint64 de = std::max(atual.inicio + atual.cabeca.size(), jb);
            while (!atual.cabeca_completa && de < ate) {
                const qint64 k = std::min<qint64>(ate - de, 4096);
                const qsizetype antes = atual.cabeca.size();
                atual.cabeca.append(janela.constData() + (de - jb), k);
                de += k;
                const qsizetype desde = antes > 0 ? std::max<qsizetype>(0, atual.cabeca.lastIndexOf('\n', antes - 1)) : 0;
                if (mailstore::contem_linha_em_branco(QByteArrayView(atual.cabeca).sliced(desde)) ||
                    atual.cabeca.size() >= mailstore::LIMITE_CABECALHO_MAXIMO)
                    atual.cabeca_completa = true;
            }
        };
        // Whether the first range so far holds only blanks.
        const auto olhar_branco = [&](qint64 ate) {
            if (!primeira || !primeira_branca)
                return;
            if (verificado_ate < jb) {
                primeira_branca = false; // bytes out of reach belonged to a long "From " line
                return;
            }
            for (qint64 i = verificado_ate; i < ate; ++i)
                if (!mailstore::eh_espaco_ascii(byte(i))) {
                    primeira_branca = false;
                    return;
                }
            verificado_ate = std::max(verificado_ate, ate);
        };

        for (qint64 s : inicios) {
            olhar_branco(s);
            juntar_cabecalho(s);
            fechar(s);
            atual = MensagemAtual{s, {}, s < jb}; // a header out of reach reads as no Date
        }
        const qint64 candidato = scanner.candidato_pendente();
        // Bytes from a waiting "From " line on may open the next message: they are judged later.
        olhar_branco(candidato >= 0 ? std::min(candidato, fim_janela) : fim_janela);
        juntar_cabecalho(fim_janela);
        base = fim_janela;
        if (candidato >= jb && fim_janela - candidato <= mailstore::LIMITE_CABECALHO_MAXIMO)
            cauda = QByteArray(janela.constData() + (candidato - jb), fim_janela - candidato);
        else
            cauda.clear();
    }
    if (base > 0)
        fechar(base);
    return true;
}

void DashboardStatsWorker::_ler_arquivo(const QString& caminho, QMap<int, ContagemAno>& por_ano) {
    contar_mensagens_por_ano(caminho, por_ano, [this] { return is_cancelled(); });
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
                visita.log = [this](const QString& linha) { Q_EMIT log_signal(linha); };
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
