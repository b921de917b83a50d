#include "mailstore/mbox_removal.h"

#include "mailstore/dates.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/hash.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/naming.h"
#include "mailstore/palavras_codificadas.h"
#include "mailstore/raw_message.h"
#include "mailstore/substituicao_verificada.h"
#include "mailstore/vault.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mailstore {

ArquivoAlteradoDesdeIndice::ArquivoAlteradoDesdeIndice(const QString &caminho)
    : std::runtime_error("file changed since indexed"),
      _texto(QStringLiteral("\"%1\" changed after its messages were read (its size or modification time is "
                            "different). For safety, NOTHING was deleted from it; search again and retry.")
                 .arg(platform::nome_para_exibir(traduzir_nome_padrao(QFileInfo(caminho).fileName())))) {}

namespace {

QString final_comum(const QString &caminho_arquivo) {
    return QStringLiteral("). For safety, NOTHING was deleted from \"") +
           platform::nome_para_exibir(traduzir_nome_padrao(QFileInfo(caminho_arquivo).fileName())) +
           QStringLiteral("\".");
}

// Declared before the QFile objects of the call, so that they are closed (and
// destroyed) before these deletions run.
struct Limpeza {
    QString copia_tmp;
    bool origem_substituida = false;
    ~Limpeza() {
        if (!copia_tmp.isEmpty() && !origem_substituida && platform::estado_arquivo(copia_tmp).existe)
            platform::remover_arquivo(copia_tmp);
    }
};

// The reason an ErroArquivoMbox carries: the system's own words when another program
// holds the file (its handlers add the sentence about Thunderbird), else the cause's text.
QString motivo_de(const platform::ResultadoArquivo &r, const QString &caminho) {
    return r.causa == platform::CausaFalha::em_uso ? r.erro : texto_falha_escrita(r, caminho);
}

// Reads `caminho` whole and compares its size and SHA-256 with what was written.
QString reler_copia(const QString &caminho, qint64 tamanho, const QByteArray &resumo) {
    platform::ArquivoNativo f(caminho);
    if (QString e; !platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &e))
        return e;
    HashEvp h(AlgoritmoHash::Sha256);
    QString erro;
    const qint64 total = resumir_ate_o_fim(f, tamanho, h, &erro);
    if (total < 0)
        return erro;
    if (total != tamanho || h.resultado() != resumo)
        return QStringLiteral("Re-reading the safety copy didn't match what was written.");
    return {};
}

} // namespace

ResumoMensagemRemovida resumir_mensagem_bruta(const QByteArray &msg_bytes) {
    try {
        const RawMessage msg(msg_bytes);
        ResumoMensagemRemovida r;
        r.assunto = decode_mime_words(msg.header(u"Subject", QString()));
        if (r.assunto.isEmpty())
            r.assunto = QStringLiteral("(no subject)");
        r.de = decode_mime_words(msg.header(u"From", QString()));
        r.para = decode_mime_words(msg.header(u"To", QString()));
        r.data = format_email_date_with_time(msg.header(u"Date", QString()));
        return r;
    } catch (const std::exception &) {
        return ResumoMensagemRemovida{QStringLiteral("(could not read the header)"), {}, {}, {}};
    }
}

ResultadoRemocaoMbox remover_mensagens_de_mbox(const QString &caminho_arquivo,
                                               const QSet<qsizetype> &indices_para_remover,
                                               const platform::EstadoArquivo &estado_indexado, bool guardar_copia,
                                               const AntesDaTrocaRemocao &antes_da_troca) {
    ResultadoRemocaoMbox resultado;
    if (!arquivo_inalterado(caminho_arquivo, estado_indexado)) {
        if (!platform::estado_arquivo(caminho_arquivo).existe)
            throw ErroArquivoMbox(caminho_arquivo, QStringLiteral("No such file or directory"));
        throw ArquivoAlteradoDesdeIndice(caminho_arquivo);
    }

    // Through a link, the temporary file sits beside the real file and replaces it.
    const QString caminho_real = arquivo_por_tras_do_link(caminho_arquivo);
    // What a killed run left beside this file is never mail, and no live run owns it.
    remover_temporarios_abandonados(caminho_real);

    Limpeza limpeza;
    QString copia_final;
    platform::ArquivoNativo arquivo_copia;
    HashEvp resumo_copia(AlgoritmoHash::Sha256);
    qint64 tamanho_copia = 0;
    QByteArray sha256_copia;

    if (guardar_copia && !indices_para_remover.isEmpty()) {
        const QDateTime agora = QDateTime::currentDateTime();
        const auto falha1 = [&](const QString &motivo) {
            return FalhaCopiaExcluidos(QStringLiteral("I couldn't create the safety copy in ") +
                                       pasta_excluidos_padrao() + QStringLiteral(" (") + motivo +
                                       final_comum(caminho_arquivo));
        };
        const Resultado<QString> cofre = obter_pasta_excluidos(true);
        if (!cofre)
            throw falha1(cofre.erro);
        const QString pasta_dia = QDir(cofre.valor).filePath(agora.toString(QStringLiteral("dd-MM-yyyy")));
        if (!platform::criar_pasta(pasta_dia).ok)
            throw falha1(QStringLiteral("Could not create the folder %1").arg(QDir::toNativeSeparators(pasta_dia)));
        // The copy's name only helps the user find it: bytes that are not UTF-8 go as U+FFFD,
        // so that the vault and its journal hold text.
        QString base = platform::nome_para_exibir(QFileInfo(caminho_arquivo).fileName());
        if (base.isEmpty())
            base = QStringLiteral("mbox");
        const QString hora = agora.toString(QStringLiteral("HHmmss"));
        // A copy already in the vault is never overwritten: each name is created
        // only if no entry has it (NewOnly, which a dangling link also refuses).
        const auto ocupado = [](const QString &c) { return platform::tipo_entrada(c) != platform::TipoEntrada::Nada; };
        for (int contador = 0;; ++contador) {
            copia_final = QDir(pasta_dia).filePath(hora + QStringLiteral("_duplicatas_") + base +
                                                   (contador ? u'_' + QString::number(contador) : QString()) +
                                                   QStringLiteral(".mbox"));
            if (ocupado(copia_final))
                continue;
            arquivo_copia.setFileName(copia_final + QStringLiteral(".tmp"));
            // Unbuffered: a write that fails says so itself, nothing is left to reach the disk later.
            if (arquivo_copia.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
                break;
            if (!ocupado(arquivo_copia.fileName()) || contador >= 100000)
                throw falha1(arquivo_copia.errorString());
        }
        limpeza.copia_tmp = arquivo_copia.fileName();
    }

    // The new file takes the mail file's place: it keeps its access rights.
    SubstitutoVerificado saida;
    if (const platform::ResultadoArquivo r = saida.criar(caminho_real, platform::permissoes_arquivo(caminho_arquivo));
        !r)
        throw ErroArquivoMbox(caminho_arquivo, motivo_de(r, caminho_real), r.causa);
    const auto escrever_copia = [&](const char *dados, qint64 n) {
        resumo_copia.adicionar(dados, qsizetype(n));
        tamanho_copia += n;
        return platform::escrever_tudo(arquivo_copia, dados, n);
    };

    LeitorMensagensMbox leitor(caminho_arquivo);
    MensagemMbox m;
    // Only a journalled removal needs what leaves by content.
    ContagemConteudo conteudo;
    // The blank stretch before the first message (numero -1) holds no message, but it is the
    // file's own: it stays, like every byte that is not removed.
    while (leitor.proxima(m, true)) {
        if (antes_da_troca && m.numero >= 0)
            conteudo.adicionar(resumo_conteudo_mensagem(m.bytes), indices_para_remover.contains(m.numero));
        if (m.numero >= 0 && indices_para_remover.contains(m.numero)) {
            ++resultado.removidas;
            if (arquivo_copia.isOpen()) {
                auto r = escrever_copia(m.bytes.data(), m.bytes.size());
                if (r && !m.bytes.endsWith('\n'))
                    r = escrever_copia("\n", 1);
                if (!r)
                    throw FalhaCopiaExcluidos(QStringLiteral("I couldn't write the safety copy (") +
                                              texto_falha_escrita(r, arquivo_copia.fileName()) +
                                              final_comum(caminho_arquivo));
            }
            if (resultado.mensagens.size() < LIMITE_MENSAGENS_NO_REGISTRO)
                resultado.mensagens.append(resumir_mensagem_bruta(m.bytes.toByteArray()));
        } else if (auto r = saida.escrever(m.bytes); !r) {
            throw ErroArquivoMbox(caminho_arquivo, motivo_de(r, caminho_real), r.causa);
        }
    }
    // A read that ended early would drop the messages after it: every byte indexed must have been read.
    if (leitor.bytes_lidos() != estado_indexado.tamanho)
        throw ErroArquivoMbox(caminho_arquivo, QStringLiteral("The source file changed while it was being read."),
                              platform::CausaFalha::outro);
    // The new file is forced to disk and read back whole before it may replace the mail file.
    if (auto r = saida.forcar(); !r)
        throw ErroArquivoMbox(caminho_arquivo, motivo_de(r, caminho_real), r.causa);
    if (const QString e = saida.verificar(); !e.isEmpty())
        throw ErroArquivoMbox(caminho_arquivo, e, platform::CausaFalha::outro);

    if (arquivo_copia.isOpen()) {
        auto r = platform::forcar_para_disco(arquivo_copia);
        if (r) {
            arquivo_copia.close();
            if (arquivo_copia.error() != QFileDevice::NoError)
                r = platform::ResultadoArquivo::falha(arquivo_copia.errorString());
        }
        // The copy's name in its day folder, and a new day folder's name in the vault,
        // must survive a crash too, before any message goes.
        const QString pasta_da_copia = QFileInfo(limpeza.copia_tmp).absolutePath();
        if (r)
            r = platform::forcar_pasta_para_disco(pasta_da_copia);
        if (r)
            r = platform::forcar_pasta_para_disco(QFileInfo(pasta_da_copia).absolutePath());
        if (!r)
            throw FalhaCopiaExcluidos(QStringLiteral("I couldn't confirm the safety copy on disk (") +
                                      texto_falha_escrita(r, limpeza.copia_tmp) + final_comum(caminho_arquivo));
        // What leaves the file must be in the copy as it was meant: read back before the replace.
        sha256_copia = resumo_copia.resultado();
        if (const QString e = reler_copia(limpeza.copia_tmp, tamanho_copia, sha256_copia); !e.isEmpty())
            throw FalhaCopiaExcluidos(QStringLiteral("I couldn't confirm the safety copy on disk (") + e +
                                      final_comum(caminho_arquivo));
    }

    if (!limpeza.copia_tmp.isEmpty()) {
        // The copy takes its final name before any message leaves the file: a ".mbox.tmp"
        // left by a kill never holds what the file lost, and the journal can name the copy.
        if (auto r = platform::renomear_sem_substituir(limpeza.copia_tmp, copia_final); !r)
            throw FalhaCopiaExcluidos(QStringLiteral("I couldn't confirm the safety copy on disk (") + r.erro +
                                      final_comum(caminho_arquivo));
        limpeza.copia_tmp = copia_final; // still removed on every failure before the replace
        resultado.copia = copia_final;
    }

    if (!arquivo_inalterado(caminho_arquivo, estado_indexado))
        throw ArquivoAlteradoDesdeIndice(caminho_arquivo);
    platform::ResultadoArquivo impedimento = platform::impedimento_de_escrita(caminho_arquivo);
    if (impedimento && caminho_real != caminho_arquivo)
        impedimento = platform::impedimento_de_escrita(caminho_real);
    if (!impedimento)
        throw ErroArquivoMbox(caminho_arquivo, motivo_de(impedimento, caminho_real), impedimento.causa);
    if (antes_da_troca) {
        resultado.identidade_nova = platform::identidade_arquivo(saida.caminho());
        resultado.tamanho_novo = saida.escritos();
        resultado.identidade_antiga = platform::identidade_arquivo(caminho_real);
        resultado.tamanho_antigo = estado_indexado.tamanho;
        resultado.conteudo = conteudo.removido();
        if (resultado.copia) {
            resultado.identidade_copia = platform::identidade_arquivo(*resultado.copia);
            resultado.tamanho_copia = tamanho_copia;
            resultado.sha256_copia = sha256_copia;
        }
        if (const QString motivo = antes_da_troca(resultado); !motivo.isEmpty())
            throw FalhaCopiaExcluidos(QStringLiteral("I couldn't record the safety copy in the journal (") + motivo +
                                      final_comum(caminho_arquivo));
    }
    if (auto r = saida.substituir(caminho_real); !r)
        throw ErroArquivoMbox(caminho_arquivo, motivo_de(r, caminho_real), r.causa);
    limpeza.origem_substituida = true;
    limpeza.copia_tmp.clear();
    return resultado;
}

} // namespace mailstore
