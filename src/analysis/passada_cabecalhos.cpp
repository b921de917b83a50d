#include "analysis/passada_cabecalhos.h"

#include "mailstore/mbox_stream.h"

#include <QFile>

#include <cstring>
#include <vector>

namespace analysis {

namespace {

using mailstore::LIMITE_CABECALHO_BYTES;
using mailstore::LIMITE_CABECALHO_MAXIMO;

} // namespace

QByteArrayView leitura_de_cabecalho(QByteArrayView guardado, qint64 tamanho) {
    qint64 q = std::min(tamanho, LIMITE_CABECALHO_BYTES);
    for (;;) {
        const QByteArrayView v = guardado.first(qsizetype(std::min<qint64>(q, guardado.size())));
        if (q >= tamanho || q >= LIMITE_CABECALHO_MAXIMO || v.size() < q || mailstore::contem_linha_em_branco(v))
            return v;
        q = std::min({tamanho, q * 4, LIMITE_CABECALHO_MAXIMO});
    }
}

std::optional<platform::EstadoArquivo>
percorrer_cabecalhos_mbox(const QString &caminho, const std::function<void(const CabecalhoNaPassada &)> &fn,
                          const mailstore::DeveParar &parar, const mailstore::AoProgredir &progresso,
                          qint64 tamanho_bloco) {
    if (tamanho_bloco < 1)
        tamanho_bloco = mailstore::TAMANHO_BLOCO_PADRAO;
    const platform::EstadoArquivo estado = platform::estado_arquivo(caminho);
    if (!estado.existe)
        throw mailstore::ErroArquivoMbox(caminho, QStringLiteral("No such file or directory"));
    QFile f(caminho);
    {
        QString erro;
        bool permissao = false;
        if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro, &permissao))
            throw mailstore::ErroArquivoMbox(caminho, erro, permissao);
    }
    const qint64 total_esperado = std::max<qint64>(estado.tamanho, 1);

    mailstore::ScannerFronteirasMbox scanner;
    std::vector<qint64> inicios;
    // The bytes [base, base + buf.size()) of the file: from the current message's start
    // on, or, once that message is too long to keep, from where the next one may start.
    QByteArray buf;
    qint64 base = 0;
    qint64 lidos = 0;
    qint64 primeiro_nao_branco = -1;
    bool primeira = true;
    qsizetype numero = 0;
    // The current message: its start, and once it outgrew `limite` without the
    // header read being settled... its kept leading bytes.
    qint64 inicio = 0;
    qint64 limite = LIMITE_CABECALHO_BYTES;
    bool grande = false;
    QByteArray prefixo;

    const auto entregar = [&](qint64 fim) {
        const bool em_branco = primeira && (primeiro_nao_branco < 0 || primeiro_nao_branco >= fim);
        primeira = false;
        if (em_branco)
            return; // a blank lead is no message
        const QByteArrayView guardado =
            grande ? QByteArrayView(prefixo) : QByteArrayView(buf.constData() + (inicio - base), fim - inicio);
        fn(CabecalhoNaPassada{numero++, {inicio, fim}, leitura_de_cabecalho(guardado, fim - inicio)});
    };
    const auto comecar = [&](qint64 s) {
        inicio = s;
        limite = LIMITE_CABECALHO_BYTES;
        prefixo.clear();
        grande = s < base;
        // Its leading bytes were dropped with a "From " line too long to hold: such a
        // header read holds no field, as this envelope line alone does not.
        if (grande)
            prefixo = QByteArrayLiteral("From ");
    };

    for (;;) {
        if (parar && parar())
            return std::nullopt;
        const qsizetype antes = buf.size();
        buf.resize(antes + qsizetype(tamanho_bloco));
        const qint64 n = platform::ler(f, buf.data() + antes, tamanho_bloco);
        if (n < 0)
            throw mailstore::ErroArquivoMbox(caminho, f.errorString());
        buf.resize(antes + qsizetype(n));
        if (primeiro_nao_branco < 0)
            for (qint64 k = 0; k < n; ++k)
                if (!mailstore::eh_espaco_ascii(uchar(buf[antes + k]))) {
                    primeiro_nao_branco = lidos + k;
                    break;
                }
        inicios.clear();
        if (n > 0)
            scanner.alimentar(buf.constData() + antes, qsizetype(n), inicios);
        else
            scanner.finalizar(inicios);
        lidos += n;
        if (n > 0 && progresso)
            progresso(lidos, total_esperado);
        for (const qint64 s : inicios) {
            entregar(s);
            comecar(s);
        }
        if (n == 0)
            break;
        qint64 guardar_de = inicio;
        if (!grande) {
            // Settle the header read of a long message as soon as its bytes allow,
            // then keep only those bytes of it.
            while (lidos - inicio >= limite) {
                const QByteArrayView v(buf.constData() + (inicio - base), qsizetype(limite));
                if (limite >= LIMITE_CABECALHO_MAXIMO || mailstore::contem_linha_em_branco(v)) {
                    prefixo = v.toByteArray();
                    grande = true;
                    break;
                }
                limite = std::min(limite * 4, LIMITE_CABECALHO_MAXIMO);
            }
        }
        if (grande) {
            // Only a "From " line still waiting for its decision may open the next message.
            const qint64 candidato = scanner.candidato_pendente();
            guardar_de = candidato >= 0 && lidos - candidato <= LIMITE_CABECALHO_MAXIMO ? candidato : lidos;
            guardar_de = std::max(guardar_de, base);
        }
        if (guardar_de > base) {
            const qsizetype corte = qsizetype(guardar_de - base);
            std::memmove(buf.data(), buf.constData() + corte, size_t(buf.size() - corte));
            buf.resize(buf.size() - corte);
            base = guardar_de;
        }
    }
    if (lidos != estado.tamanho)
        throw mailstore::ErroArquivoMbox(caminho, QStringLiteral("The file changed while it was being read."));
    if (lidos > 0)
        entregar(lidos);
    return estado;
}

} // namespace analysis
