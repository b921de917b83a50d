#include "mailstore/mbox_append.h"

#include "mailstore/escrita_verificada.h"
#include "mailstore/mbox_stream.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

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
constexpr qint64 LEITURA_AGRUPADA = 4194304;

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

// The destination's state at `tamanho` bytes (its size once opened for the append).
bool ler_estado_destino(const QString &destino, qint64 tamanho, EstadoDestino &e, QString &erro) {
    e.tamanho = tamanho;
    e.precisa_quebra = false;
    if (e.tamanho > 0) {
        platform::ArquivoNativo f(destino);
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
    platform::ArquivoNativo f(destino);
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
                                    const platform::EstadoArquivo *estado_origem, MarcaAnexada marca, AreaAnexo *area,
                                    AnexoProvado *feito) {
    AreaAnexo area_propria;
    AreaAnexo &a = area ? *area : area_propria;
    AnexacaoVerificadaMbox anexo;
    EstadoDestino destino;
    QString erro;
    try {
        platform::ArquivoNativo origem(caminho_origem);
        if (QString e; !platform::abrir_arquivo_regular(origem, QIODevice::Unbuffered, &e))
            return ResultadoSimples::falha(e);
        const auto origem_mudou = [&] {
            const platform::EstadoArquivo agora = platform::estado_arquivo(caminho_origem);
            return estado_origem && !(agora.existe && agora.tamanho == estado_origem->tamanho &&
                                      agora.mtime_ns == estado_origem->mtime_ns);
        };
        if (origem_mudou())
            return ResultadoSimples::falha(TEXTO_ORIGEM_MUDOU);
        {
            // The most the blocks can grow by: an envelope, a status line and line feeds each.
            const qint64 por_bloco = 2 * linha_envelope_padrao().size() + 64;
            qint64 limite = 2;
            for (const FaixaMensagem &item : itens)
                limite += std::max<qint64>(0, item.tamanho()) + por_bloco;
            anexo.crescimento_maximo(limite);
        }
        if (const ResultadoSimples r = anexo.abrir(caminho_destino); !r)
            return r;
        if (!ler_estado_destino(caminho_destino, anexo.tamanho_antes(), destino, erro))
            return ResultadoSimples::falha(erro + anexo.desfazer());
        bool falhou = false;
        bool precisa_linha_em_branco = ultima_mensagem_depende_do_fim(caminho_destino, destino.tamanho, erro, falhou);
        if (falhou)
            return ResultadoSimples::falha(erro + anexo.desfazer());
        QByteArray &lote = a.lote;
        lote.truncate(0); // keeps the memory of an earlier call
        if (destino.precisa_quebra)
            lote += '\n';
        const qsizetype total_itens = qsizetype(itens.size());

        auto descarregar_lote = [&](qsizetype n_feitos) -> bool {
            if (lote.isEmpty())
                return true;
            // The batch is digested while it is written, then forced to disk.
            ResultadoSimples r = anexo.escrever(lote);
            if (r)
                r = anexo.forcar();
            if (!r) {
                erro = r.erro;
                return false;
            }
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
        anexo.previstos(total_faixas + (destino.precisa_quebra ? 1 : 0));
        lote.reserve(qsizetype(std::min(LIMITE_LOTE + LEITURA_AGRUPADA, total_faixas + 4096)));

        qsizetype n = 0;
        for (size_t k = 0; k < itens.size(); ++k) {
            const FaixaMensagem &item = itens[k];
            ++n;
            const qint64 tamanho = item.fim - item.inicio;
            if (tamanho == 0)
                continue; // nothing to copy; a lone line break would only change the message before it
            if (tamanho < 0 || (!na_janela(item) && (!ler_janela(k) || !na_janela(item))))
                return ResultadoSimples::falha(TEXTO_ORIGEM_MUDOU + anexo.desfazer());
            // A view of the window: preparing the block copies it only when it changes it.
            const QByteArray bloco =
                QByteArray::fromRawData(janela.constData() + (item.inicio - inicio_janela), qsizetype(tamanho));
            if (precisa_linha_em_branco) {
                lote += '\n'; // ends the header of the destination's last message
                precisa_linha_em_branco = false;
            }
            acrescentar_bloco_preparado(lote, bloco, marca);
            if (lote.size() >= LIMITE_LOTE && !descarregar_lote(n))
                return ResultadoSimples::falha(erro);
        }
        if (origem_mudou())
            return ResultadoSimples::falha(TEXTO_ORIGEM_MUDOU + anexo.desfazer());
        if (!descarregar_lote(total_itens))
            return ResultadoSimples::falha(erro);
        origem.close();
        if (feito && feito->provisoria)
            anexo.manter_provisoria(*feito->provisoria);
        const ResultadoSimples r = anexo.concluir(bomba, &a.releitura);
        if (r && feito) {
            feito->descricao = anexo.descricao();
            feito->registro = anexo.levar_registro();
        }
        return r;
    } catch (const std::exception &e) { // memory exhausted and the like
        const QString texto = QString::fromLocal8Bit(e.what());
        return ResultadoSimples::falha(texto + anexo.desfazer());
    } catch (const LimpezaCancelada &) {
        // A cancel keeps the batches already forced to disk (whole messages).
        anexo.manter_sem_prova();
        throw;
    }
}

namespace {

ResultadoSimples anexar_bytes_verificados(AnexacaoVerificadaMbox &anexo, const QByteArray &bytes) {
    anexo.previstos(bytes.size());
    if (const ResultadoSimples r = anexo.escrever(bytes); !r)
        return r;
    return anexo.concluir();
}

} // namespace

ResultadoSimples anexar_mensagens_lote_mbox(const QString &caminho_destino, const QList<QByteArray> &blocos) {
    if (blocos.isEmpty())
        return ResultadoSimples::sucesso({});
    AnexacaoVerificadaMbox anexo;
    try {
        qint64 limite = 1;
        for (const QByteArray &b : blocos)
            limite += b.size() + 1;
        anexo.crescimento_maximo(limite);
        if (const ResultadoSimples r = anexo.abrir(caminho_destino); !r)
            return r;
        EstadoDestino destino;
        QString erro;
        if (!ler_estado_destino(caminho_destino, anexo.tamanho_antes(), destino, erro))
            return ResultadoSimples::falha(erro + anexo.desfazer());
        QByteArray bytes;
        if (destino.precisa_quebra)
            bytes += '\n';
        for (const QByteArray &b : blocos) {
            bytes += b;
            if (!b.endsWith('\n'))
                bytes += '\n';
        }
        return anexar_bytes_verificados(anexo, bytes);
    } catch (const std::exception &e) {
        return ResultadoSimples::falha(QString::fromLocal8Bit(e.what()) + anexo.desfazer());
    }
}

ResultadoSimples anexar_mensagem_mbox(const QString &caminho_destino, const QByteArray &bloco_mensagem) {
    AnexacaoVerificadaMbox anexo;
    try {
        anexo.crescimento_maximo(bloco_mensagem.size() + 2);
        if (const ResultadoSimples r = anexo.abrir(caminho_destino); !r)
            return r;
        EstadoDestino destino;
        QString erro;
        if (!ler_estado_destino(caminho_destino, anexo.tamanho_antes(), destino, erro))
            return ResultadoSimples::falha(erro + anexo.desfazer());
        QByteArray bytes = destino.precisa_quebra ? "\n" + bloco_mensagem : bloco_mensagem;
        if (!bytes.endsWith('\n'))
            bytes += '\n';
        return anexar_bytes_verificados(anexo, bytes);
    } catch (const std::exception &e) {
        return ResultadoSimples::falha(QString::fromLocal8Bit(e.what()) + anexo.desfazer());
    }
}

} // namespace mailstore
