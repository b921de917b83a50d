#include "mailstore/mbox_append.h"

#include "mailstore/mbox_stream.h"
#include "platform/file_ops.h"

#include "mailstore/hash.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace mailstore {

namespace {

const QString TEXTO_ORIGEM_MUDOU = QStringLiteral("The source file changed while it was being read.");
const QString TEXTO_TAMANHO_FINAL = QStringLiteral("Final size of the destination differs from what was expected.");
const QString TEXTO_RELEITURA = QStringLiteral("Re-reading the destination didn't match what was written.");
constexpr qint64 LEITURA_AGRUPADA = 4194304;
constexpr qsizetype PEDACO_ESCRITA = 262144;
// The read-back digests a piece in this many sections at once (SHA-256 runs on one core per stream).
constexpr qint64 SECAO_RESUMO = TAMANHO_RELEITURA / 4;

bool eh_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned valor_hex(char c) {
    return c <= '9' ? unsigned(c - '0') : unsigned((c | 0x20) - 'a' + 10);
}

// End of the header block: one past the line feed that ends its last line (the
// first line feed of the first blank line), or the whole block.
qsizetype fim_do_cabecalho(QByteArrayView b) {
    const char *p = b.constData();
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const void *q = std::memchr(p + i, '\n', size_t(n - i));
        if (!q)
            return n;
        const qsizetype lf = static_cast<const char *>(q) - p;
        qsizetype j = lf + 1;
        while (j < n && eh_espaco_ascii(static_cast<unsigned char>(p[j]))) {
            if (p[j] == '\n')
                return lf + 1;
            ++j;
        }
        i = j;
    }
    return n;
}

// Size of the destination (0 when missing) and whether it lacks a final line feed.
struct EstadoDestino {
    qint64 tamanho = 0;
    bool precisa_quebra = false;
};

bool ler_estado_destino(const QString &destino, EstadoDestino &e, QString &erro) {
    const platform::EstadoArquivo st = platform::estado_arquivo(destino);
    e.tamanho = st.existe ? st.tamanho : 0;
    e.precisa_quebra = false;
    if (e.tamanho > 0) {
        QFile f(destino);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(e.tamanho - 1)) {
            erro = f.errorString();
            return false;
        }
        char c = 0;
        if (platform::ler(f, &c, 1) != 1) {
            erro = f.errorString();
            return false;
        }
        e.precisa_quebra = c != '\n';
    }
    return true;
}

// A header field line: a printable name without blanks, then a colon.
bool eh_linha_de_campo(QByteArrayView linha) {
    qsizetype k = 0;
    while (k < linha.size() && uchar(linha[k]) > 32 && uchar(linha[k]) < 127 && linha[k] != ':')
        ++k;
    return k > 0 && k < linha.size() && linha[k] == ':';
}

// The destination's junction test on its last bytes, read from disk.
bool ultima_mensagem_depende_do_fim(const QString &destino, qint64 tamanho, QString &erro, bool &falhou) {
    falhou = false;
    if (tamanho <= 0)
        return false;
    const qint64 n = std::min(tamanho, CAUDA_JUNCAO);
    QFile f(destino);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(tamanho - n)) {
        erro = f.errorString();
        falhou = true;
        return false;
    }
    QByteArray cauda(qsizetype(n), Qt::Uninitialized);
    if (platform::ler(f, cauda.data(), n) != n) {
        erro = f.errorString();
        falhou = true;
        return false;
    }
    return mailstore::ultima_mensagem_depende_do_fim(QByteArrayView(cauda));
}

// Cuts the destination back to its size before the append. Returns what the
// caller must add to its error when that fails: the mail file then still holds
// the bytes of a partial append, and the user must know.
QString cortar_de_volta(const QString &destino, qint64 tamanho_antes) {
    const platform::EstadoArquivo st = platform::estado_arquivo(destino);
    if (!st.existe || st.tamanho <= tamanho_antes)
        return {};
    if (const platform::ResultadoArquivo r = platform::truncar_arquivo(destino, tamanho_antes); !r)
        return QStringLiteral(" The partly written data could NOT be removed from \"%1\" (%2): its last %3 bytes "
                              "are not a complete copy.")
            .arg(QDir::toNativeSeparators(destino), r.erro, QString::number(st.tamanho - tamanho_antes));
    return {};
}

// Runs `ao_lado` on a helper thread while `aqui` runs on this one (the digest of
// bytes beside the disk work on them); one after the other when no thread can be
// had. Both have ended before this returns; an error of either then reaches the caller.
template <class A, class B> void lado_a_lado(A &&ao_lado, B &&aqui) {
    std::exception_ptr erro_lado;
    std::thread t;
    try {
        t = std::thread([&] {
            try {
                ao_lado();
            } catch (...) {
                erro_lado = std::current_exception();
            }
        });
    } catch (const std::system_error &) {
        aqui();
        ao_lado();
        return;
    }
    try {
        aqui();
    } catch (...) {
        t.join();
        throw;
    }
    t.join();
    if (erro_lado)
        std::rethrow_exception(erro_lado);
}

// Runs `f(0)` .. `f(n - 1)` at once, on helper threads and this one; one after the
// other when no thread can be had. All have ended before this returns.
template <class F> void em_paralelo(int n, F &&f) {
    std::vector<std::thread> ts;
    std::vector<std::exception_ptr> erros(size_t(std::max(n, 0)));
    int primeira_aqui = 1;
    for (int i = 1; i < n; ++i) {
        try {
            ts.emplace_back([&, i] {
                try {
                    f(i);
                } catch (...) {
                    erros[size_t(i)] = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            break;
        }
        primeira_aqui = i + 1;
    }
    try {
        if (n > 0)
            f(0);
        for (int i = primeira_aqui; i < n; ++i)
            f(i);
    } catch (...) {
        for (std::thread &t : ts)
            t.join();
        throw;
    }
    for (std::thread &t : ts)
        t.join();
    for (const std::exception_ptr &e : erros)
        if (e)
            std::rethrow_exception(e);
}

// The digests of an appended region, one per SECAO_RESUMO bytes (the last one
// shorter): the read-back digests several sections at once.
class ResumosPorSecao {
public:
    void adicionar(QByteArrayView dados) {
        while (!dados.isEmpty()) {
            const qsizetype n = qsizetype(std::min<qint64>(SECAO_RESUMO - _na_secao, dados.size()));
            _h.adicionar(dados.first(n));
            _na_secao += n;
            dados = dados.sliced(n);
            if (_na_secao == SECAO_RESUMO)
                fechar();
        }
    }
    // Every section's digest, the last, partial one closed.
    const std::vector<QByteArray> &resultado() {
        if (_na_secao > 0)
            fechar();
        return _resumos;
    }

private:
    void fechar() {
        _resumos.push_back(_h.resultado());
        _h.reiniciar();
        _na_secao = 0;
    }
    mailstore::HashEvp _h{mailstore::AlgoritmoHash::Sha256};
    qint64 _na_secao = 0;
    std::vector<QByteArray> _resumos;
};

// Reads `total` bytes from `inicio` in pieces of whole sections and compares each
// section's SHA-256 with `esperados`; the sections of a piece are digested at once,
// while the next piece is read.
bool reler_e_comparar(const QString &destino, qint64 inicio, qint64 total, const std::vector<QByteArray> &esperados,
                      const BombaEventos &bomba, QString &erro, QByteArray &atual, QByteArray &proximo) {
    QFile f(destino);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !f.seek(inicio)) {
        erro = f.errorString();
        return false;
    }
    const qsizetype tamanho_pedaco = qsizetype(std::min(TAMANHO_RELEITURA, std::max<qint64>(total, 1)));
    bool leitura_falhou = false;
    auto ler = [&](QByteArray &destino_leitura, qint64 falta) -> qint64 {
        if (falta <= 0)
            return 0;
        destino_leitura.resize(tamanho_pedaco); // a lent buffer keeps its memory
        const qint64 querido = std::min<qint64>(tamanho_pedaco, falta);
        qint64 lidos = 0;
        while (lidos < querido) { // a whole piece: the sections must not shift
            const qint64 k = platform::ler(f, destino_leitura.data() + lidos, querido - lidos);
            if (k < 0)
                leitura_falhou = true;
            if (k <= 0)
                break;
            lidos += k;
        }
        return lidos;
    };
    qint64 restante = total;
    size_t secao = 0;
    bool iguais = true;
    qint64 n = ler(atual, restante);
    for (;;) {
        if (leitura_falhou) {
            erro = f.errorString();
            return false;
        }
        if (n == 0)
            break;
        const qint64 falta = restante - n;
        qint64 n_proximo = 0;
        const int secoes = int((n + SECAO_RESUMO - 1) / SECAO_RESUMO);
        if (secao + size_t(secoes) > esperados.size()) {
            iguais = false;
            break;
        }
        std::vector<char> secao_igual(size_t(secoes), 0);
        lado_a_lado(
            [&] {
                em_paralelo(secoes, [&](int i) {
                    const qint64 de = qint64(i) * SECAO_RESUMO;
                    const QByteArrayView v(atual.constData() + de, qsizetype(std::min(SECAO_RESUMO, n - de)));
                    secao_igual[size_t(i)] = mailstore::sha256(v) == esperados[secao + size_t(i)];
                });
            },
            [&] { n_proximo = ler(proximo, falta); });
        for (char c : secao_igual)
            iguais = iguais && c;
        secao += size_t(secoes);
        restante = falta;
        if (bomba)
            bomba();
        std::swap(atual, proximo);
        n = n_proximo;
        if (!iguais)
            break;
    }
    if (!iguais || restante != 0 || secao != esperados.size()) {
        erro = TEXTO_RELEITURA;
        return false;
    }
    return true;
}

} // namespace

namespace {

// Appends the block, marked unread, to `saida` (see marcar_bloco_como_nao_lido).
void acrescentar_marcado_nao_lido(QByteArray &saida, QByteArrayView bloco) {
    static const char nome[] = "x-mozilla-status:";
    const qsizetype tam_nome = qsizetype(sizeof nome - 1);
    const qsizetype fim_cab = fim_do_cabecalho(bloco);
    const char *p = bloco.constData();
    qsizetype ls = 0;
    while (ls < fim_cab) {
        // The whole match, its final line feed included, stays inside the header
        // block: a value-less status line must not swallow the blank line and the body.
        if (ls + tam_nome <= fim_cab && qstrnicmp(p + ls, nome, tam_nome) == 0) {
            qsizetype j = ls + tam_nome;
            while (j < fim_cab && eh_espaco_ascii(static_cast<unsigned char>(p[j])))
                ++j;
            if (j + 4 <= fim_cab && eh_hex(p[j]) && eh_hex(p[j + 1]) && eh_hex(p[j + 2]) && eh_hex(p[j + 3])) {
                qsizetype k = j + 4;
                while (k < fim_cab && (p[k] == ' ' || p[k] == '\t'))
                    ++k;
                if (k < fim_cab && p[k] == '\r')
                    ++k;
                if (k < fim_cab && p[k] == '\n') {
                    unsigned valor = 0;
                    for (qsizetype d = j; d < j + 4; ++d)
                        valor = valor * 16 + valor_hex(p[d]);
                    valor &= ~0x0001u;
                    char linha[32];
                    const int n = std::snprintf(linha, sizeof linha, "X-Mozilla-Status: %04x\n", valor);
                    saida.append(p, ls).append(linha, n).append(p + k + 1, bloco.size() - (k + 1));
                    return;
                }
            }
        }
        const void *q = std::memchr(p + ls, '\n', size_t(fim_cab - ls));
        if (!q)
            break;
        ls = static_cast<const char *>(q) - p + 1;
    }
    const qsizetype lf = bloco.indexOf('\n');
    if (lf < 0) {
        saida.append(bloco);
        return;
    }
    saida.append(p, lf + 1).append("X-Mozilla-Status: 0000\n").append(p + lf + 1, bloco.size() - (lf + 1));
}

} // namespace

QByteArray marcar_bloco_como_nao_lido(const QByteArray &bloco) {
    QByteArray r;
    r.reserve(bloco.size() + 32);
    acrescentar_marcado_nao_lido(r, bloco);
    return r;
}

bool ultima_mensagem_depende_do_fim(QByteArrayView cauda) {
    QByteArrayView v(cauda);
    if (v.endsWith('\n'))
        v.chop(1);
    const qsizetype lf2 = v.lastIndexOf('\n');
    if (lf2 < 0)
        return false;
    if (!eh_linha_de_campo(v.sliced(lf2 + 1)))
        return false;
    const QByteArrayView antes = v.first(lf2);
    const qsizetype lf1 = antes.lastIndexOf('\n');
    if (lf1 < 0) // the file's first message (nothing before it to join), or a tail too short to tell
        return false;
    return antes.sliced(lf1 + 1).startsWith("From ");
}

namespace {

// `seguido_de_outra`: the block is judged as followed by another "From " line
// instead of the end of the file.
bool inicia_mensagem(QByteArrayView bloco, bool seguido_de_outra) {
    if (!bloco.startsWith("From "))
        return false;
    ScannerFronteirasMbox s;
    std::vector<qint64> inicios;
    s.alimentar("\n", 1, inicios);
    // Three lines settle the question; never scan a large body for it.
    qsizetype fim = 0;
    for (int linhas = 0; linhas < 3 && fim < bloco.size(); ++linhas) {
        const qsizetype lf = bloco.indexOf('\n', fim);
        fim = lf < 0 ? bloco.size() : lf + 1;
    }
    // One byte more lets the third line's first byte be seen.
    s.alimentar(bloco.data(), std::min(bloco.size(), fim + 1), inicios);
    if (fim + 1 >= bloco.size()) {
        if (seguido_de_outra) {
            if (!bloco.endsWith('\n'))
                s.alimentar("\n", 1, inicios);
            s.alimentar("From \n", 6, inicios);
        } else {
            s.finalizar(inicios);
        }
    }
    return !inicios.empty() && inicios.front() == 1;
}

} // namespace

bool inicia_mensagem_mbox(QByteArrayView bloco) {
    return inicia_mensagem(bloco, false);
}

QByteArray linha_envelope_padrao() {
    return "From - " +
           QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd MMM dd HH:mm:ss yyyy")).toLatin1() +
           "\n";
}

namespace {

// The block as it goes into the destination: its own message, marked unread, ending in "\n".
QByteArray preparar_bloco(const QByteArray &original, MarcaAnexada marca) {
    QByteArray bloco = original;
    // A byte-order mark before the first "From " line of a file is no part of the message.
    if (bloco.startsWith("\xEF\xBB\xBF") && inicia_mensagem_mbox(QByteArrayView(bloco).sliced(3)))
        bloco.remove(0, 3);
    if (!inicia_mensagem_mbox(bloco))
        bloco = linha_envelope_padrao() + bloco;
    if (marca == MarcaAnexada::NaoLida)
        bloco = marcar_bloco_como_nao_lido(bloco);
    if (!inicia_mensagem_mbox(bloco)) // bytes without any header: they become the body
        bloco = linha_envelope_padrao() + "X-Mozilla-Status: 0000\n\n" + original;
    if (!bloco.endsWith('\n'))
        bloco += '\n';
    // A start that holds only because the file ends there ("From x" and one field
    // line) would be undone by the next appended block, which would then swallow
    // it: a blank line ends its header, whatever follows.
    if (!inicia_mensagem(bloco, true))
        bloco += '\n';
    return bloco;
}

// Appends the block as preparar_bloco makes it, without the copies in between
// for the usual message (it starts a message and keeps doing so once marked).
void acrescentar_bloco_preparado(QByteArray &lote, const QByteArray &original, MarcaAnexada marca) {
    const qsizetype inicio = lote.size();
    if (inicia_mensagem_mbox(original)) {
        if (marca == MarcaAnexada::NaoLida)
            acrescentar_marcado_nao_lido(lote, original);
        else
            lote.append(original);
        if (inicia_mensagem_mbox(QByteArrayView(lote).sliced(inicio))) {
            if (!lote.endsWith('\n'))
                lote += '\n';
            if (!inicia_mensagem(QByteArrayView(lote).sliced(inicio), true))
                lote += '\n';
            return;
        }
        lote.truncate(inicio);
    }
    lote += preparar_bloco(original, marca);
}

} // namespace

ResultadoSimples anexar_faixas_mbox(const QString &caminho_origem, const std::vector<FaixaMensagem> &itens,
                                    const QString &caminho_destino, const callback_progresso &progresso,
                                    const QString &rotulo, const BombaEventos &bomba,
                                    const platform::EstadoArquivo *estado_origem, MarcaAnexada marca, AreaAnexo *area) {
    AreaAnexo area_propria;
    AreaAnexo &a = area ? *area : area_propria;
    EstadoDestino destino;
    QString erro;
    bool destino_aberto = false;
    try {
        if (!ler_estado_destino(caminho_destino, destino, erro))
            return ResultadoSimples::falha(erro);
        bool falhou = false;
        bool precisa_linha_em_branco = ultima_mensagem_depende_do_fim(caminho_destino, destino.tamanho, erro, falhou);
        if (falhou)
            return ResultadoSimples::falha(erro);
        ResumosPorSecao hash_esperado;
        qint64 total_escrito = 0;
        QByteArray &lote = a.lote;
        lote.truncate(0); // keeps the memory of an earlier call
        if (destino.precisa_quebra)
            lote += '\n';
        const qsizetype total_itens = qsizetype(itens.size());

        QFile origem(caminho_origem);
        if (QString e; !platform::abrir_arquivo_regular(origem, QIODevice::Unbuffered, &e))
            return ResultadoSimples::falha(e);
        const auto origem_mudou = [&] {
            const platform::EstadoArquivo agora = platform::estado_arquivo(caminho_origem);
            return estado_origem && !(agora.existe && agora.tamanho == estado_origem->tamanho &&
                                      agora.mtime_ns == estado_origem->mtime_ns);
        };
        if (origem_mudou())
            return ResultadoSimples::falha(TEXTO_ORIGEM_MUDOU);
        QFile saida(caminho_destino);
        if (!saida.open(QIODevice::WriteOnly | QIODevice::Append))
            return ResultadoSimples::falha(saida.errorString());
        destino_aberto = true;

        auto descarregar_lote = [&](qsizetype n_feitos) -> bool {
            if (lote.isEmpty())
                return true;
            // The batch is digested while it is written and forced to disk.
            platform::ResultadoArquivo r = platform::ResultadoArquivo::sucesso();
            lado_a_lado([&] { hash_esperado.adicionar(lote); },
                        [&] {
                            // Several smaller writes: the system takes one huge write far more slowly.
                            for (qsizetype feito = 0; r && feito < lote.size(); feito += PEDACO_ESCRITA)
                                r = platform::escrever_tudo(saida, lote.constData() + feito,
                                                            std::min<qsizetype>(PEDACO_ESCRITA, lote.size() - feito));
                            if (r)
                                r = platform::forcar_para_disco(saida);
                        });
            if (!r) {
                erro = r.erro;
                return false;
            }
            total_escrito += lote.size();
            lote.truncate(0); // keeps its capacity for the next batch
            if (progresso)
                progresso(rotulo + QStringLiteral(" -- ") + QString::number(n_feitos) + QStringLiteral(" of ") +
                          QString::number(total_itens));
            if (bomba)
                bomba();
            return true;
        };

        // Ranges that follow each other in the source are read together, in steps of
        // up to LEITURA_AGRUPADA bytes (a longer range alone): one read for many small messages.
        QByteArray &janela = a.janela;
        janela.truncate(0);
        qint64 inicio_janela = 0;
        auto ler_janela = [&](size_t k) -> bool {
            const qint64 inicio = itens[k].inicio;
            qint64 fim = itens[k].fim;
            for (size_t j = k + 1; j < itens.size() && itens[j].inicio == fim && itens[j].fim >= fim &&
                                   itens[j].fim - inicio <= LEITURA_AGRUPADA;
                 ++j)
                fim = itens[j].fim;
            if (!origem.seek(inicio))
                return false;
            janela.resize(qsizetype(fim - inicio));
            qint64 lidos = 0;
            while (lidos < fim - inicio) {
                const qint64 k2 = platform::ler(origem, janela.data() + lidos, fim - inicio - lidos);
                if (k2 <= 0)
                    break;
                lidos += k2;
            }
            janela.truncate(qsizetype(lidos));
            inicio_janela = inicio;
            return true;
        };
        const auto na_janela = [&](const FaixaMensagem &item) {
            return item.inicio >= inicio_janela && item.fim <= inicio_janela + janela.size();
        };
        qint64 total_faixas = 0;
        for (const FaixaMensagem &item : itens)
            total_faixas += std::max<qint64>(0, item.tamanho());
        lote.reserve(qsizetype(std::min(LIMITE_LOTE + LEITURA_AGRUPADA, total_faixas + 4096)));

        qsizetype n = 0;
        for (size_t k = 0; k < itens.size(); ++k) {
            const FaixaMensagem &item = itens[k];
            ++n;
            const qint64 tamanho = item.fim - item.inicio;
            if (tamanho == 0)
                continue; // nothing to copy; a lone line break would only change the message before it
            if (tamanho < 0 || (!na_janela(item) && (!ler_janela(k) || !na_janela(item)))) {
                return ResultadoSimples::falha(TEXTO_ORIGEM_MUDOU + cortar_de_volta(caminho_destino, destino.tamanho));
            }
            // A view of the window: preparing the block copies it only when it changes it.
            const QByteArray bloco =
                QByteArray::fromRawData(janela.constData() + (item.inicio - inicio_janela), qsizetype(tamanho));
            if (precisa_linha_em_branco) {
                lote += '\n'; // ends the header of the destination's last message
                precisa_linha_em_branco = false;
            }
            acrescentar_bloco_preparado(lote, bloco, marca);
            if (lote.size() >= LIMITE_LOTE && !descarregar_lote(n)) {
                return ResultadoSimples::falha(erro + cortar_de_volta(caminho_destino, destino.tamanho));
            }
        }
        if (origem_mudou()) {
            return ResultadoSimples::falha(TEXTO_ORIGEM_MUDOU + cortar_de_volta(caminho_destino, destino.tamanho));
        }
        if (!descarregar_lote(total_itens)) {
            return ResultadoSimples::falha(erro + cortar_de_volta(caminho_destino, destino.tamanho));
        }
        saida.close();
        origem.close();
        if (platform::estado_arquivo(caminho_destino).tamanho != destino.tamanho + total_escrito) {
            return ResultadoSimples::falha(TEXTO_TAMANHO_FINAL + cortar_de_volta(caminho_destino, destino.tamanho));
        }
        if (!reler_e_comparar(caminho_destino, destino.tamanho, total_escrito, hash_esperado.resultado(), bomba, erro,
                              a.releitura, a.releitura_proxima)) {
            return ResultadoSimples::falha(erro + cortar_de_volta(caminho_destino, destino.tamanho));
        }
        return ResultadoSimples::sucesso({});
    } catch (const std::exception &e) { // memory exhausted and the like; a cancel passes on
        const QString texto = QString::fromLocal8Bit(e.what());
        return ResultadoSimples::falha(destino_aberto ? texto + cortar_de_volta(caminho_destino, destino.tamanho)
                                                      : texto);
    }
}

namespace {

ResultadoSimples anexar_bytes_verificados(const QString &caminho_destino, const QByteArray &bytes,
                                          const EstadoDestino &destino) {
    QFile saida(caminho_destino);
    if (!saida.open(QIODevice::WriteOnly | QIODevice::Append))
        return ResultadoSimples::falha(saida.errorString());
    auto r = platform::escrever_tudo(saida, bytes.constData(), bytes.size());
    if (r)
        r = platform::forcar_para_disco(saida);
    saida.close();
    if (!r) {
        return ResultadoSimples::falha(r.erro + cortar_de_volta(caminho_destino, destino.tamanho));
    }
    if (platform::estado_arquivo(caminho_destino).tamanho != destino.tamanho + bytes.size()) {
        return ResultadoSimples::falha(TEXTO_TAMANHO_FINAL + cortar_de_volta(caminho_destino, destino.tamanho));
    }
    QFile f(caminho_destino);
    QByteArray lido;
    if (f.open(QIODevice::ReadOnly) && f.seek(destino.tamanho)) {
        lido.resize(bytes.size());
        qint64 total = 0;
        while (total < bytes.size()) {
            const qint64 k = platform::ler(f, lido.data() + total, bytes.size() - total);
            if (k <= 0)
                break;
            total += k;
        }
        lido.truncate(qsizetype(total));
    }
    f.close();
    if (lido != bytes) {
        return ResultadoSimples::falha(TEXTO_RELEITURA + cortar_de_volta(caminho_destino, destino.tamanho));
    }
    return ResultadoSimples::sucesso({});
}

} // namespace

ResultadoSimples anexar_mensagens_lote_mbox(const QString &caminho_destino, const QList<QByteArray> &blocos) {
    if (blocos.isEmpty())
        return ResultadoSimples::sucesso({});
    try {
        EstadoDestino destino;
        QString erro;
        if (!ler_estado_destino(caminho_destino, destino, erro))
            return ResultadoSimples::falha(erro);
        QByteArray bytes;
        if (destino.precisa_quebra)
            bytes += '\n';
        for (const QByteArray &b : blocos) {
            bytes += b;
            if (!b.endsWith('\n'))
                bytes += '\n';
        }
        return anexar_bytes_verificados(caminho_destino, bytes, destino);
    } catch (const std::exception &e) {
        return ResultadoSimples::falha(QString::fromLocal8Bit(e.what()));
    }
}

ResultadoSimples anexar_mensagem_mbox(const QString &caminho_destino, const QByteArray &bloco_mensagem) {
    try {
        EstadoDestino destino;
        QString erro;
        if (!ler_estado_destino(caminho_destino, destino, erro))
            return ResultadoSimples::falha(erro);
        QByteArray bytes = destino.precisa_quebra ? "\n" + bloco_mensagem : bloco_mensagem;
        if (!bytes.endsWith('\n'))
            bytes += '\n';
        return anexar_bytes_verificados(caminho_destino, bytes, destino);
    } catch (const std::exception &e) {
        return ResultadoSimples::falha(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace mailstore
