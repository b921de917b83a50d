#include "analysis/passada_cabecalhos.h"

#include "mailstore/mbox_stream.h"

#include <QFile>

#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace analysis {

namespace {

using mailstore::LIMITE_CABECALHO_BYTES;
using mailstore::LIMITE_CABECALHO_MAXIMO;

bool igual_sem_caixa(const char *a, const char *minusculas, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
        if (c != minusculas[i])
            return false;
    }
    return true;
}

// Where the line that holds byte `de` ends: just after its line feed, else `tam`.
// Header lines are short, so this looks at 16 bytes a step in place rather than
// paying a library call per line.
inline qsizetype depois_da_quebra(const char *p, qsizetype de, qsizetype tam) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    while (de + 16 <= tam) {
        const int bits =
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + de)), lf));
        if (bits != 0)
            return de + std::countr_zero(unsigned(bits)) + 1;
        de += 16;
    }
#endif
    const void *q = de < tam ? std::memchr(p + de, '\n', size_t(tam - de)) : nullptr;
    return q ? static_cast<const char *>(q) - p + 1 : tam;
}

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

qsizetype primeiros_campos_brutos(QByteArrayView cab, const QByteArrayView *nomes, QByteArrayView *valores, int n) {
    for (int k = 0; k < n; ++k)
        valores[k] = QByteArrayView();
    int faltam = n;
    const char *p = cab.data();
    const qsizetype tam = cab.size();
    const auto fim_da_linha = [&](qsizetype de) { return depois_da_quebra(p, de, tam); };
    qsizetype pos = 0;
    if (tam >= 5 && std::memcmp(p, "From ", 5) == 0)
        pos = fim_da_linha(0);
    while (pos < tam && faltam > 0) {
        qsizetype fim = fim_da_linha(pos);
        const qsizetype comp = fim - pos;
        const char *linha = p + pos;
        if ((comp == 1 && (linha[0] == '\n' || linha[0] == '\r')) ||
            (comp == 2 && linha[0] == '\r' && linha[1] == '\n'))
            break; // the empty line ends the header
        // A wanted name is letters and dashes: the text before the line's first colon, blanks
        // around it dropped, can only be one when the line opens with blanks, such a name,
        // blanks and the colon. Any other line is no wanted field, and its continuation
        // lines never are either.
        int k = -1;
        qsizetype dois_pontos = -1;
        if (linha[0] != ' ' && linha[0] != '\t') {
            qsizetype a = 0;
            while (a < comp && mailstore::eh_espaco_ascii(uchar(linha[a])))
                ++a;
            qsizetype b = a;
            while (b < comp &&
                   ((linha[b] >= 'a' && linha[b] <= 'z') || (linha[b] >= 'A' && linha[b] <= 'Z') || linha[b] == '-'))
                ++b;
            qsizetype c = b;
            while (c < comp && mailstore::eh_espaco_ascii(uchar(linha[c])))
                ++c;
            if (b > a && c < comp && linha[c] == ':') {
                dois_pontos = c;
                for (int j = 0; j < n; ++j)
                    if (valores[j].isNull() && nomes[j].size() == b - a &&
                        igual_sem_caixa(linha + a, nomes[j].data(), b - a)) {
                        k = j;
                        break;
                    }
            }
        }
        if (k >= 0) {
            // Continuation lines belong to the field.
            while (fim < tam && (p[fim] == ' ' || p[fim] == '\t'))
                fim = fim_da_linha(fim);
            qsizetype v = pos + dois_pontos + 1;
            while (v < fim && (p[v] == ' ' || p[v] == '\t'))
                ++v;
            qsizetype e = fim;
            while (e > v && (p[e - 1] == '\n' || p[e - 1] == '\r'))
                --e;
            valores[k] = QByteArrayView(p + v, e - v);
            --faltam;
        }
        pos = fim;
    }
    return std::min(pos, tam);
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
