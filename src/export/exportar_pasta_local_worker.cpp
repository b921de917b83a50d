#include "export/exportar_pasta_local_worker.h"

#include "mailstore/escrita_verificada.h"

#include "export/leitura_mensagem.h"
#include "export/nomes_export.h"
#include "export/visibilidade_thunderbird.h"
#include "mailstore/dates.h"
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "mailstore/nomes_ignorados.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "profiles/local_folders_paths.h"

#include "mailstore/hash.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

std::atomic<qint64> g_limite_memoria{67108864};
std::atomic<qint64> g_limite_parte{ExportarParaPastaLocalWorker::LIMITE_BYTES_POR_PARTE};
std::atomic<qsizetype> g_escrita_agrupada{ExportarParaPastaLocalWorker::ESCRITA_AGRUPADA};

struct BlocoPreparado {
    int indice = 0;      // position in lista_emails
    QByteArray envelope; // kept so that a block built again is the same block
    qint64 tamanho = 0;
    QByteArray bytes; // empty when not kept in memory
    bool guardado = false;
};

QString assunto_de(const EmailData &d) {
    return d.subject.isEmpty() ? QStringLiteral("(no subject)") : d.subject;
}

// At most what one message's block can take: the envelope line, a ">" per quoted
// line and the widened status values never double it. -1 when the size is unknown.
qint64 cota_bloco(const FoundEmail &e) {
    const OrigemMensagem *o = e.origem();
    return o ? 2 * o->tamanho() + 64 : -1;
}

QString texto_marca(const std::optional<QString> &v) {
    return v ? *v : QStringLiteral("ausente");
}

// What tells one message from another as the export writes it: its bytes after the envelope
// line (whose time changes with every run), less the line ends that close it (the blank line
// that separates messages, the line feed a later append puts before its first block).
QByteArray resumo_mensagem(QByteArrayView bloco) {
    const qsizetype lf = bloco.indexOf('\n');
    QByteArrayView corpo = lf < 0 ? QByteArrayView() : bloco.sliced(lf + 1);
    while (!corpo.isEmpty() && (corpo.back() == '\n' || corpo.back() == '\r'))
        corpo.chop(1);
    return mailstore::sha256(corpo);
}

// The folder files of the name in `pasta`: the name itself, then the "_parteN" files of a
// split run by number. Only files (or links to files): anything else in the name's place is
// told when it is written to.
QList<std::pair<int, QString>> arquivos_do_nome(const QString &pasta, const QString &nome) {
    QList<std::pair<int, QString>> arquivos;
    const QDir d(pasta);
    if (platform::estado_arquivo(d.filePath(nome)).eh_arquivo)
        arquivos.append({0, d.filePath(nome)});
    const QString prefixo = nome + QStringLiteral("_parte");
    QList<std::pair<int, QString>> partes;
    const platform::ListagemPasta l = platform::listar_pasta(pasta);
    for (const QString &n : l.arquivos + l.links_arquivo) {
        if (!n.startsWith(prefixo) || !platform::estado_arquivo(d.filePath(n)).eh_arquivo)
            continue;
        const QString resto = n.mid(prefixo.size());
        bool ok = false;
        const int numero = resto.toInt(&ok);
        if (ok && numero > 0 && resto == QString::number(numero))
            partes.append({numero, d.filePath(n)});
    }
    std::sort(partes.begin(), partes.end());
    return arquivos + partes;
}

} // namespace

PastaJaExistente pasta_ja_existente(const QString &local_folders, const QString &nome) {
    PastaJaExistente p;
    for (const auto &par : arquivos_do_nome(local_folders, nome)) {
        p.arquivos << par.second;
        std::optional<QString> erro;
        const qsizetype n = mailstore::contar_mensagens_mbox(par.second, {}, {}, &erro);
        if (erro && p.erro.isEmpty()) {
            p.erro = QDir::toNativeSeparators(par.second) + QStringLiteral(": ") + *erro;
            p.mensagens = -1;
        }
        if (p.mensagens >= 0)
            p.mensagens += n;
    }
    return p;
}

QStringList local_folders_de_destino(const QList<FoundEmail> &lista) {
    QStringList pastas;
    QSet<QString> vistos;
    for (const FoundEmail &e : lista) {
        const QString &arquivo = e.email_data.caminho;
        if (vistos.contains(arquivo))
            continue;
        vistos.insert(arquivo);
        const std::optional<QString> pasta = obter_caminho_local_folders_do_email(arquivo);
        if (pasta && !pasta->isEmpty() && !pastas.contains(*pasta))
            pastas << *pasta;
    }
    return pastas;
}

QString texto_gravados_pasta_local(int gravados, const QStringList &arquivos, const QStringList &ja_existiam,
                                   int ja_presentes) {
    qsizetype existentes = 0;
    for (const QString &a : arquivos)
        existentes += ja_existiam.contains(a) ? 1 : 0;
    const qsizetype novas = arquivos.size() - existentes;
    QString pastas;
    if (existentes == 0)
        pastas = QString::number(novas) + QStringLiteral(" new folder(s)");
    else if (novas == 0)
        pastas = QString::number(existentes) + QStringLiteral(" existing folder(s)");
    else
        pastas = QString::number(novas) + QStringLiteral(" new and ") + QString::number(existentes) +
                 QStringLiteral(" existing folder(s)");
    QString texto = QString::number(gravados) + QStringLiteral(" email(s) successfully written to ") + pastas +
                    QStringLiteral(" inside \"Local Folders\".");
    if (ja_presentes > 0)
        texto += QStringLiteral(" ") + QString::number(ja_presentes) +
                 QStringLiteral(" email(s) were already in the folder, byte for byte, and were not written again.");
    return texto;
}

QString texto_todos_ja_na_pasta(int ja_presentes) {
    return QStringLiteral("All ") + QString::number(ja_presentes) +
           QStringLiteral(" email(s) are already in the folder inside \"Local Folders\", byte for byte: nothing "
                          "was written again.");
}

QString texto_causas_exportacao(const QStringList &causas) {
    if (causas.isEmpty())
        return QString();
    constexpr int limite = 5;
    QStringList linhas;
    for (int i = 0; i < std::min<int>(limite, causas.size()); ++i)
        linhas << QStringLiteral("• ") + platform::nome_para_exibir(causas.at(i));
    if (causas.size() > limite)
        linhas << QStringLiteral("... and %1 more").arg(causas.size() - limite);
    return QStringLiteral("\n\nWhy:\n") + linhas.join(u'\n');
}

ExportarParaPastaLocalWorker::ExportarParaPastaLocalWorker(QList<FoundEmail> lista, QString nome, bool visiveis,
                                                           QObject *parent)
    : WorkerThread(parent), lista_emails(std::move(lista)), nome_subpasta(std::move(nome)), tornar_visiveis(visiveis) {}

void ExportarParaPastaLocalWorker::set_limite_memoria_para_testes(qint64 bytes) {
    g_limite_memoria = bytes;
}

void ExportarParaPastaLocalWorker::set_limite_parte_para_testes(qint64 bytes) {
    g_limite_parte = bytes;
}

void ExportarParaPastaLocalWorker::set_escrita_agrupada_para_testes(qsizetype bytes) {
    g_escrita_agrupada = bytes;
}

QByteArray ExportarParaPastaLocalWorker::linha_envelope(const QDateTime &quando) {
    const QDate d = quando.date();
    const QTime t = quando.time();
    QByteArray linha("From - ");
    linha += DIAS_SEMANA_ABREV_PT[d.dayOfWeek() - 1];
    linha += ' ';
    linha += MESES_ABREV_PT[d.month() - 1];
    linha += ' ';
    linha += QByteArray::number(d.day()).rightJustified(2, ' ');
    linha += ' ';
    linha += t.toString(QStringLiteral("HH:mm:ss")).toLatin1();
    linha += ' ';
    linha += QByteArray::number(d.year());
    return linha;
}

namespace {

// Appends `bytes` to `saida` with ">" before every line that begins with "From ";
// `inicio_de_linha` says whether the first byte of `bytes` begins a line.
void anexar_citado(QByteArray &saida, QByteArrayView bytes, bool inicio_de_linha) {
    const QByteArrayView procurado("\nFrom ");
    if (inicio_de_linha && bytes.startsWith(QByteArrayView("From ")))
        saida.append('>');
    qsizetype copiado = 0;
    for (qsizetype pos = bytes.indexOf(procurado); pos >= 0; pos = bytes.indexOf(procurado, copiado)) {
        saida.append(bytes.data() + copiado, pos + 1 - copiado);
        saida.append('>');
        copiado = pos + 1;
    }
    saida.append(bytes.data() + copiado, bytes.size() - copiado);
}

} // namespace

QByteArray ExportarParaPastaLocalWorker::citar_linhas_from(const QByteArray &bytes) {
    // A message without a line to quote is handed back unchanged.
    if (!bytes.startsWith("From ") && !bytes.contains("\nFrom "))
        return bytes;
    QByteArray saida;
    saida.reserve(bytes.size() + 64);
    anexar_citado(saida, bytes, true);
    return saida;
}

QString ExportarParaPastaLocalWorker::erro_nome_subpasta(const QString &nome) {
    if (nome.trimmed().isEmpty())
        return QStringLiteral("The folder name is empty.");
    if (nome == QLatin1String(".") || nome == QLatin1String("..") || nome.contains(QLatin1Char('/')) ||
        nome.contains(QLatin1Char('\\')))
        return QStringLiteral("The folder name \"%1\" cannot be used as a file name.").arg(nome);
    for (const QChar c : nome)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("The folder name \"%1\" holds control characters.").arg(nome);
    // Thunderbird keeps the folder's index beside it as "<name>.msf", and split output adds
    // "_parteN": both must still fit in a file name (255 bytes).
    if ((nome + QStringLiteral("_parte99.msf")).toUtf8().size() > 255)
        return QStringLiteral("The folder name \"%1\" is too long for a file name. Choose a shorter name.").arg(nome);
    // What a typed backup name may not be (device names, a trailing dot or blank, characters
    // Windows refuses, direction overrides) applies to the new mail folder as well.
    if (const ResultadoSimples r = validar_nome_nova_pasta(nome); !r)
        return QStringLiteral("The folder name \"%1\" can't be used: %2").arg(nome, r.erro);
    QStringList finais = SUFIXOS_IGNORADOS_ARVORE;
    finais << QStringLiteral(".sbd");
    for (const QString &final : finais)
        if (nome.endsWith(final, Qt::CaseInsensitive))
            return QStringLiteral("The folder name \"%1\" ends in \"%2\", an ending Thunderbird uses for other files "
                                  "(it would not show as a mail folder). Choose another name.")
                .arg(nome, final);
    return QString();
}

QByteArray ExportarParaPastaLocalWorker::construir_bloco(const RawMessage &raw_msg, const QByteArray &envelope) const {
    return _montar_bloco(raw_msg, envelope, nullptr);
}

QByteArray ExportarParaPastaLocalWorker::_montar_bloco(const RawMessage &raw_msg, const QByteArray &envelope,
                                                       ResultadoVisibilidade *visibilidade) const {
    // The block is the one copy made: the rewritten header and the message's own bytes go
    // straight into it, quoted on the way.
    const QByteArray &mensagem = raw_msg.to_bytes();
    QByteArray bloco;
    bloco.reserve(envelope.size() + mensagem.size() + 64);
    bloco += envelope;
    bloco += '\n';
    if (tornar_visiveis) {
        ResultadoVisibilidade v = tornar_cabecalho_visivel_thunderbird(mensagem);
        // The header ends before its blank line, so no line to quote runs across the seam.
        anexar_citado(bloco, v.bytes, true);
        anexar_citado(bloco, QByteArrayView(mensagem).sliced(v.inicio_resto), v.inicio_resto == 0);
        if (visibilidade) {
            v.bytes.clear();
            v.inicio_resto = 0;
            *visibilidade = std::move(v);
        }
    } else {
        anexar_citado(bloco, mensagem, true);
    }
    if (!bloco.endsWith('\n'))
        bloco += '\n';
    // A message of one header line only (the last of its file) starts a message only because
    // its file ended there: the next block's envelope line would join it to the message before
    // it. A blank line ends its header whatever follows.
    const qsizetype lf_envelope = bloco.indexOf('\n');
    if (bloco.indexOf('\n', lf_envelope + 1) == bloco.size() - 1 &&
        !mailstore::inicia_mensagem_mbox(bloco + "From \n") && mailstore::inicia_mensagem_mbox(bloco + "\n"))
        bloco += '\n';
    return bloco;
}

QByteArray ExportarParaPastaLocalWorker::_preparar_bloco(const RawMessage &raw_msg, const QByteArray &envelope,
                                                         ResultadoVisibilidade *visibilidade) const {
    QByteArray bloco = _montar_bloco(raw_msg, envelope, visibilidade);
    // Bytes that stood before the first message of their file (no header line first) are no
    // message of their own in an mbox: written, they would become part of the message before them.
    if (!mailstore::inicia_mensagem_mbox(bloco))
        throw std::runtime_error("it does not begin with a header line (bytes before the first message of its "
                                 "file), so in the new folder it would become part of the email before it");
    return bloco;
}

void ExportarParaPastaLocalWorker::_contar_marcas(const ResultadoVisibilidade &v) {
    if (!tornar_visiveis)
        return;
    if (v.alterado)
        ++ocultos_corrigidos;
    const ParMarcas par{v.status, v.status2};
    auto it = std::find_if(marcas_encontradas.begin(), marcas_encontradas.end(),
                           [&](const QPair<ParMarcas, int> &e) { return e.first == par; });
    if (it == marcas_encontradas.end())
        marcas_encontradas.append({par, 1});
    else
        ++it->second;
}

QByteArray ExportarParaPastaLocalWorker::_construir_bloco_mbox(const RawMessage &raw_msg) {
    ResultadoVisibilidade v;
    QByteArray bloco = _preparar_bloco(raw_msg, linha_envelope(QDateTime::currentDateTime()), &v);
    _contar_marcas(v);
    return bloco;
}

QList<QList<int>> ExportarParaPastaLocalWorker::_dividir_em_partes(const QList<qint64> &tamanhos, qint64 limite,
                                                                   qint64 ja_no_primeiro) {
    QList<QList<int>> partes;
    QList<int> atual;
    qint64 tamanho_atual = std::max<qint64>(ja_no_primeiro, 0);
    for (int i = 0; i < tamanhos.size(); ++i) {
        if ((!atual.isEmpty() || tamanho_atual > 0) && tamanho_atual + tamanhos.at(i) > limite) {
            partes.append(atual);
            atual.clear();
            tamanho_atual = 0;
        }
        atual.append(i);
        tamanho_atual += tamanhos.at(i);
    }
    if (!atual.isEmpty())
        partes.append(atual);
    return partes;
}

bool ExportarParaPastaLocalWorker::_anexar_lote(const QString &caminho, const QList<QByteArray> &blocos,
                                                QString *erro) {
    return anexar_lote_gerado(
        caminho, int(blocos.size()), [&](int i) { return Resultado<QByteArray>::sucesso(blocos.at(i)); }, erro);
}

bool ExportarParaPastaLocalWorker::anexar_lote_gerado(const QString &caminho, int quantidade,
                                                      const std::function<Resultado<QByteArray>(int)> &bloco,
                                                      QString *erro, qint64 crescimento_maximo) {
    auto falhar = [&](const QString &texto) {
        if (erro)
            *erro = texto;
        return false;
    };
    if (quantidade <= 0)
        return true;

    // A hidden file of this run is removed whole if the run dies: no intent record for it.
    mailstore::AnexacaoVerificadaMbox anexo(!final_de_temporario_oculto(QFileInfo(caminho).fileName()));
    anexo.crescimento_maximo(crescimento_maximo);
    QByteArray prefixo;
    // The file is opened (and the append's intent recorded) only once there is something to
    // write: a folder that already holds every message is not touched at all.
    const auto abrir = [&]() -> ResultadoSimples {
        if (const ResultadoSimples r = anexo.abrir(caminho); !r)
            return r;
        for (const QString &aviso : anexo.avisos())
            Q_EMIT log_signal(aviso);
        const qint64 tamanho_antes = anexo.tamanho_antes();
        if (tamanho_antes > 0) {
            platform::ArquivoNativo leitura(caminho);
            char ultimo = 0;
            if (!leitura.open(QIODevice::ReadOnly) || !leitura.seek(tamanho_antes - 1) ||
                platform::ler(leitura, &ultimo, 1) != 1)
                return ResultadoSimples::falha(leitura.errorString() + anexo.desfazer());
            if (ultimo != '\n')
                prefixo = "\n";
        }
        return ResultadoSimples::sucesso({});
    };

    // From here on, a failure cuts the file back to what it was.
    auto desfazer = [&](const QString &texto) {
        const QString resto = anexo.desfazer();
        return falhar(resto.isEmpty() ? texto
                                      : texto + QStringLiteral(" (and the file could not be cut back:") + resto + u')');
    };

    // Blocks go to the file a few megabytes at a time: one write per message would cost more
    // in calls than in bytes. Nothing is proven before the end either way, and a failure cuts
    // the whole append back.
    const qsizetype agrupar = std::max<qsizetype>(1, g_escrita_agrupada.load());
    QByteArray pendente;
    const auto escrever_pendente = [&]() -> ResultadoSimples {
        if (pendente.isEmpty())
            return ResultadoSimples::sucesso({});
        const ResultadoSimples r = anexo.escrever(pendente);
        pendente.resize(0); // keeps its memory for the next gathering
        return r;
    };
    for (int i = 0; i < quantidade; ++i) {
        // The window is closing and will not wait for a long write: cut back rather than be ended
        // half-way (a stop, by contrast, still lets the prepared blocks be written).
        if (isInterruptionRequested())
            return desfazer(QStringLiteral("the program is closing"));
        // A block built again from its message can fail unexpectedly (memory for a huge
        // message): the bytes already appended must still be cut back.
        Resultado<QByteArray> b = Resultado<QByteArray>::falha(QString());
        try {
            b = bloco(i);
        } catch (const std::exception &e) {
            return desfazer(
                QStringLiteral("a message could not be prepared again (%1)").arg(QString::fromUtf8(e.what())));
        }
        if (!b)
            return desfazer(b.erro);
        if (b.valor.isEmpty())
            continue; // a message left out: nothing of it, and no line break for it either
        if (!anexo.aberto())
            if (const ResultadoSimples r = abrir(); !r)
                return falhar(r.erro);
        // The file's last line is ended only once something follows it.
        if (!prefixo.isEmpty()) {
            pendente = prefixo;
            prefixo.clear();
        }
        if (b.valor.size() >= agrupar) {
            // A large block goes as it is, after what waits before it.
            if (const auto r = escrever_pendente(); !r)
                return falhar(r.erro);
            if (const auto r = anexo.escrever(b.valor); !r)
                return falhar(r.erro);
            continue;
        }
        if (pendente.capacity() < agrupar)
            pendente.reserve(agrupar);
        pendente.append(b.valor);
        if (pendente.size() >= agrupar)
            if (const auto r = escrever_pendente(); !r)
                return falhar(r.erro);
    }
    if (!anexo.aberto())
        return true; // nothing to write
    if (const auto r = escrever_pendente(); !r)
        return falhar(r.erro);
    // Forcing and reading back a large append takes a while: a closing window does not wait for it.
    if (isInterruptionRequested())
        return desfazer(QStringLiteral("the program is closing"));
    // Forced to disk, read back and compared; cut back exactly otherwise.
    if (const ResultadoSimples r = anexo.concluir(); !r)
        return falhar(r.erro);
    return true;
}

bool ExportarParaPastaLocalWorker::_abrir_arquivo_parte(const QString &caminho, QString &escrita) {
    escrita.clear();
    const auto recusar = [&](const QString &motivo) {
        Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't write to '") + caminho + QStringLiteral("': ") + motivo +
                          QStringLiteral(" -- nothing was written to it."));
        _causas << caminho + QStringLiteral(": ") + motivo;
        return false;
    };
    // A read-only file or folder, or missing rights, are said as such before anything is made,
    // not blamed on Thunderbird (a file another program holds is asked about below). The
    // sentence names what stands in the way: the folder when it is the folder.
    if (const platform::ResultadoArquivo i = platform::impedimento_de_escrita(caminho);
        !i && i.causa != platform::CausaFalha::em_uso) {
        const bool da_pasta =
            (i.causa == platform::CausaFalha::somente_leitura || i.causa == platform::CausaFalha::sem_permissao) &&
            QDir::fromNativeSeparators(i.erro) == QFileInfo(caminho).absolutePath();
        return recusar(mailstore::texto_falha_escrita(i, da_pasta ? QFileInfo(caminho).absolutePath() : caminho));
    }
    const bool existe = exportacao::existe_entrada(caminho);
    if (existe && !platform::estado_arquivo(caminho).eh_arquivo) {
        const QString nome = QDir::toNativeSeparators(caminho);
        return recusar(platform::eh_pasta(caminho) ? QStringLiteral("\"%1\" is a folder, not a mail file").arg(nome)
                                                   : QStringLiteral("\"%1\" is not a regular file").arg(nome));
    }
    // On Linux nothing stops a write into a file Thunderbird holds: ask before each part.
    if (mailstore::arquivo_em_uso_por_outro_processo(caminho)) {
        Q_EMIT log_signal(QStringLiteral("⚠️ '") + caminho +
                          QStringLiteral("' is in use by another program (Thunderbird?) -- nothing was written to "
                                         "it. Close Thunderbird completely and try again."));
        _causas << caminho + QStringLiteral(": in use by another program (Thunderbird?)");
        return false;
    }
    if (existe) {
        // A folder of that name is already the user's: appended to, under an intent record.
        escrita = caminho;
        return true;
    }
    // A new folder is built under a name Thunderbird does not list, and takes its own name only once
    // proven: a killed run leaves nothing half-made in view (the next lock of the profile removes it).
    const QFileInfo fi(caminho);
    for (int tentativa = 0;; ++tentativa) {
        const QString temp = fi.absoluteDir().filePath(
            nome_temporario_oculto(fi.fileName(), QRandomGenerator::system()->generate64() & 0xffffffffffffULL));
        platform::ArquivoNativo novo(temp);
        if (novo.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            novo.close();
            escrita = temp;
            return true;
        }
        if (!exportacao::existe_entrada(temp) || tentativa >= 100) {
            const QString motivo = novo.errorString();
            Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't create '") + caminho + QStringLiteral("': ") + motivo);
            _causas << caminho + QStringLiteral(": ") + motivo;
            return false;
        }
    }
}

bool ExportarParaPastaLocalWorker::_por_no_lugar(const QString &escrita, const QString &caminho, QString *erro) {
    if (escrita == caminho)
        return true;
    bool ja_existe = false;
    const platform::ResultadoArquivo r = platform::renomear_sem_substituir(escrita, caminho, &ja_existe);
    if (!r.ok) {
        platform::remover_arquivo(escrita);
        if (erro)
            *erro = ja_existe
                        ? QStringLiteral("another file named '%1' appeared while it was being written").arg(caminho)
                        : mailstore::texto_falha_escrita(r, caminho);
        return false;
    }
    // The rename took place; only forcing the folder to disk failed: the folder is there, and said so.
    if (!r.erro.isEmpty())
        Q_EMIT log_signal(QStringLiteral("⚠️ '") + caminho + QStringLiteral("' may not be on disk yet: ") + r.erro);
    return true;
}

Resultado<ExportarParaPastaLocalWorker::ConteudoExistente>
ExportarParaPastaLocalWorker::_ler_existente(const QString &pasta, QString *ilegivel) const {
    ConteudoExistente c;
    for (const auto &[numero, arquivo] : arquivos_do_nome(pasta, nome_subpasta)) {
        c.arquivos << arquivo;
        *ilegivel = arquivo;
        try {
            mailstore::SequenciaMensagensBrutas mensagens = mailstore::iterar_mensagens_mbox_bruto(
                arquivo, mailstore::TAMANHO_BLOCO_PADRAO, [this] { return is_cancelled(); });
            mailstore::MensagemMbox m;
            while (mensagens.proxima(m)) {
                ++c.resumos[resumo_mensagem(m.bytes)];
                ++c.mensagens;
            }
        } catch (const mailstore::ErroArquivoMbox &e) {
            return Resultado<ConteudoExistente>::falha(e.motivo());
        } catch (const std::bad_alloc &) {
            return Resultado<ConteudoExistente>::falha(QStringLiteral("not enough memory to read it"));
        }
        if (numero > 0) {
            c.ultima_parte = numero;
            c.tamanho_ultima_parte = platform::estado_arquivo(arquivo).tamanho;
        }
    }
    ilegivel->clear();
    return Resultado<ConteudoExistente>::sucesso(std::move(c));
}

void ExportarParaPastaLocalWorker::_gravar_grupo_direto(const Grupo &grupo, int &processados, int total,
                                                        QHash<QByteArray, int> &restantes) {
    const QString caminho = QDir(grupo.pasta).filePath(nome_subpasta);
    QString escrita;
    if (!_abrir_arquivo_parte(caminho, escrita)) {
        _falhas += int(grupo.indices.size());
        processados += int(grupo.indices.size());
        Q_EMIT progress_signal(processados, total);
        return;
    }
    int preparados = 0;
    int nao_preparados = 0;
    int chamados = 0;
    int ja_no_grupo = 0;
    // Messages are read and prepared in small batches by several threads at once (reading a
    // message again and rebuilding it costs more than writing it), and written in order.
    struct Preparado {
        QByteArray bloco;
        QString erro;
        ResultadoVisibilidade visibilidade;
        QByteArray resumo;    // when the folder already holds messages: the block's digest
        QByteArray janela;    // the read that holds the message's bytes (shared by its neighbours)
        QByteArrayView fonte; // the message's range in it; null when it was not read with them
    };
    using Lote = std::vector<Preparado>;
    // One source file open at a time, kept open while its messages follow each other, and
    // each run of consecutive ranges read in one large read. Only one batch is read at a time.
    QFile fonte;
    QString caminho_fonte;
    std::mutex trava_fonte;
    auto ler_intervalo = [&](const QString &caminho, qint64 inicio, qint64 n) -> QByteArray {
        if (caminho != caminho_fonte || !fonte.isOpen()) {
            fonte.close();
            caminho_fonte = caminho;
            fonte.setFileName(caminho);
            if (!platform::abrir_arquivo_regular(fonte, QIODevice::Unbuffered, nullptr))
                return QByteArray();
        }
        if (fonte.size() < inicio + n || !fonte.seek(inicio))
            return QByteArray();
        QByteArray b(qsizetype(n), Qt::Uninitialized);
        for (qint64 lidos = 0; lidos < n;) {
            const qint64 r = platform::ler(fonte, b.data() + lidos, n - lidos);
            if (r <= 0)
                return QByteArray();
            lidos += r;
        }
        return b;
    };
    // A message its run could not give is read again on its own, which also says why it fails.
    auto ler_fontes = [&](Lote &lote, int k0) {
        const std::lock_guard<std::mutex> guarda(trava_fonte);
        const int n = int(lote.size());
        auto origem = [&](int i) { return lista_emails.at(grupo.indices.at(k0 + i)).origem(); };
        for (int i = 0; i < n;) {
            const OrigemMensagem *o = origem(i);
            if (!o || !o->em_arquivo() || o->tamanho() <= 0) {
                ++i;
                continue;
            }
            const qint64 inicio = o->inicio();
            qint64 fim = inicio + o->tamanho();
            int j = i + 1;
            for (; j < n; ++j) {
                const OrigemMensagem *q = origem(j);
                if (!q || !q->em_arquivo() || q->tamanho() <= 0 || q->caminho() != o->caminho() || q->inicio() < fim ||
                    q->inicio() - fim > SALTO_MAX_LEITURA || q->inicio() + q->tamanho() - inicio > LEITURA_MAX_BYTES)
                    break;
                fim = q->inicio() + q->tamanho();
            }
            const QByteArray janela = ler_intervalo(o->caminho(), inicio, fim - inicio);
            for (int m = i; m < j && !janela.isEmpty(); ++m) {
                lote[size_t(m)].janela = janela;
                lote[size_t(m)].fonte =
                    QByteArrayView(janela).sliced(origem(m)->inicio() - inicio, origem(m)->tamanho());
            }
            i = j;
        }
    };
    // The helpers that prepare the batches live as long as the group: a thread started
    // for every batch costs, for small messages, as much as the batch's work.
    const int ajudantes_maximos = qBound(1, QThread::idealThreadCount(), 8) - 1;
    QThreadPool ajudantes;
    ajudantes.setMaxThreadCount(std::max(1, ajudantes_maximos));
    // Digests are taken only when there is something to compare them with.
    const bool comparar = !restantes.isEmpty();
    auto preparar_lote = [this, &grupo, &ler_fontes, &ajudantes, ajudantes_maximos, comparar](int k0) {
        const QByteArray envelope = linha_envelope(QDateTime::currentDateTime());
        int n = 0;
        qint64 bytes = 0;
        while (k0 + n < grupo.indices.size() && n < LOTE_MAX_MENSAGENS && bytes < LOTE_MAX_BYTES)
            bytes += std::max<qint64>(cota_bloco(lista_emails.at(grupo.indices.at(k0 + n++))), 0);
        Lote lote(static_cast<size_t>(n));
        try {
            ler_fontes(lote, k0);
        } catch (...) {
            for (Preparado &p : lote) {
                p.janela.clear();
                p.fonte = QByteArrayView();
            }
        }
        std::atomic<int> proximo{0};
        auto trabalhar = [&] {
            for (int i = proximo++; i < n; i = proximo++) {
                Preparado &p = lote[size_t(i)];
                const FoundEmail &achado = lista_emails.at(grupo.indices.at(k0 + i));
                auto usar = [&](const RawMessage &raw) {
                    p.bloco = _preparar_bloco(raw, envelope, &p.visibilidade);
                    return QString();
                };
                try {
                    // Bytes that no longer match what the search found are not used.
                    if (!p.fonte.isNull() && achado.origem()->confere(p.fonte))
                        p.erro = exportacao::com_mensagem_lida(QByteArray::fromRawData(p.fonte.data(), p.fonte.size()),
                                                               usar);
                    else
                        p.erro = exportacao::com_mensagem_original(achado, usar);
                    if (comparar && p.erro.isEmpty())
                        p.resumo = resumo_mensagem(p.bloco);
                } catch (...) {
                    p.bloco.clear();
                    p.erro = QStringLiteral("unexpected error");
                }
                p.fonte = QByteArrayView();
                p.janela.clear();
            }
        };
        // A helper that starts late finds the work taken and ends at once; this thread
        // works too, so the batch is done even when no helper runs at all.
        const int quantos = std::min(ajudantes_maximos, n - 1);
        QSemaphore terminados;
        for (int h = 0; h < quantos; ++h)
            ajudantes.start([&] {
                trabalhar();
                terminados.release();
            });
        trabalhar();
        terminados.acquire(std::max(quantos, 0));
        return lote;
    };
    Lote lote;
    int inicio_lote = 0;
    // The next batch is prepared while this one is written.
    std::future<Lote> seguinte;
    int inicio_seguinte = -1;
    auto proximo_lote = [&](int k) {
        if (seguinte.valid() && inicio_seguinte == k) {
            lote = seguinte.get();
        } else {
            if (seguinte.valid())
                seguinte.wait();
            lote = preparar_lote(k);
        }
        inicio_lote = k;
        inicio_seguinte = -1;
        const int k_seguinte = k + int(lote.size());
        if (k_seguinte < grupo.indices.size() && !is_cancelled()) {
            try {
                seguinte = std::async(std::launch::async, preparar_lote, k_seguinte);
                inicio_seguinte = k_seguinte;
            } catch (...) {
                seguinte = {}; // no thread for it: the next batch is prepared when it is needed
            }
        }
    };
    // A message that can't be prepared is left out (and counted); after a stop no further
    // message is handed out and the ones before are still written.
    auto gerar = [&](int k) -> Resultado<QByteArray> {
        ++chamados;
        if (is_cancelled())
            return Resultado<QByteArray>::sucesso(QByteArray());
        if (k < inicio_lote || k >= inicio_lote + int(lote.size()))
            proximo_lote(k);
        Preparado &p = lote[size_t(k - inicio_lote)];
        ++processados;
        if (p.erro.isEmpty() && comparar) {
            // The folder already holds this one: not written again (each copy it holds answers once).
            const auto it = restantes.find(p.resumo);
            if (it != restantes.end() && it.value() > 0) {
                --it.value();
                ++ja_no_grupo;
                p.bloco.clear();
                Q_EMIT progress_signal(processados, total);
                return Resultado<QByteArray>::sucesso(QByteArray());
            }
        }
        if (p.erro.isEmpty()) {
            ++preparados;
            _contar_marcas(p.visibilidade);
        } else {
            ++nao_preparados;
            p.bloco.clear();
            Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't prepare '") +
                              assunto_de(lista_emails.at(grupo.indices.at(k)).email_data) + QStringLiteral("': ") +
                              p.erro);
        }
        Q_EMIT progress_signal(processados, total);
        return Resultado<QByteArray>::sucesso(std::move(p.bloco));
    };
    // What the append may add at most: someone else's bytes after a kill are never cut with ours.
    qint64 cota = 0;
    for (int indice : grupo.indices) {
        const qint64 c = cota_bloco(lista_emails.at(indice));
        cota = cota < 0 || c < 0 ? -1 : cota + c + 1;
    }
    QString erro;
    bool ok = anexar_lote_gerado(escrita, int(grupo.indices.size()), gerar, &erro, cota);
    if (seguinte.valid())
        seguinte.wait();
    _falhas += nao_preparados;
    _ja_presentes += ja_no_grupo;
    _registrar_ja_presentes(caminho, ja_no_grupo);
    if (ok && preparados > 0)
        ok = _por_no_lugar(escrita, caminho, &erro);
    if (ok && preparados > 0) {
        _gravados += preparados;
        _arquivos.append(caminho);
        Q_EMIT log_signal(QStringLiteral("✅ ") + QString::number(preparados) +
                          QStringLiteral(" email(s) written to: ") + descrever_pasta_thunderbird(caminho));
        return;
    }
    if (escrita != caminho)
        platform::remover_arquivo(escrita);
    if (!ok) {
        // What was appended is cut back; the messages the write never reached failed with it.
        const int nao_alcancados = int(grupo.indices.size()) - chamados;
        _falhas += preparados + nao_alcancados;
        processados += nao_alcancados;
        if (nao_alcancados > 0)
            Q_EMIT progress_signal(processados, total);
        _registrar_falha_escrita(caminho, erro);
    }
}

void ExportarParaPastaLocalWorker::_registrar_falha_escrita(const QString &caminho, const QString &causa) {
    Q_EMIT log_signal(QStringLiteral("⚠️ Failed to write to '") + caminho +
                      QStringLiteral("' -- check that Thunderbird is really closed and try again."));
    // The write's own reason (a full disk, a read-only file, a read-back that differed) follows.
    if (!causa.isEmpty())
        Q_EMIT log_signal(QStringLiteral("   ") + causa);
    _causas << caminho + QStringLiteral(": ") + (causa.isEmpty() ? QStringLiteral("the write failed") : causa);
}

void ExportarParaPastaLocalWorker::_registrar_ja_presentes(const QString &caminho, int quantos) {
    if (quantos > 0)
        Q_EMIT log_signal(QStringLiteral("ℹ️ ") + QString::number(quantos) +
                          QStringLiteral(" email(s) were already in ") + descrever_pasta_thunderbird(caminho) +
                          QStringLiteral(", byte for byte, and were not written again."));
}

void ExportarParaPastaLocalWorker::run() {
    _gravados = 0;
    _falhas = 0;
    _arquivos.clear();
    _causas.clear();
    _ja_presentes = 0;
    _ja_existiam.clear();
    executar_protegido([this] { executar(); });
    // What the error left unwritten has failed (only a stop leaves messages uncounted).
    if (_fim.falhou()) {
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error while writing to Local Folders: ") + _fim.causa);
        if (!is_cancelled())
            _falhas = int(lista_emails.size()) - _gravados - _ja_presentes;
    }
    Q_EMIT finished_signal(_gravados, _falhas, _arquivos);
}

void ExportarParaPastaLocalWorker::executar() {
    const int total = int(lista_emails.size());

    const QString erro_nome = erro_nome_subpasta(nome_subpasta);
    if (!erro_nome.isEmpty() && total > 0) {
        Q_EMIT log_signal(QStringLiteral("⚠️ ") + erro_nome);
        _falhas = total;
        Q_EMIT progress_signal(total, total);
        return;
    }

    // 1. Groups by the Local Folders of each message's profile, in the order first met.
    QList<Grupo> grupos;
    int pulados = 0;
    // Messages of one file share its answer (which looks at the disk): it is asked once per file.
    QHash<QString, std::optional<QString>> pasta_do_arquivo;
    for (int i = 0; i < total; ++i) {
        const QString &arquivo = lista_emails.at(i).email_data.caminho;
        auto conhecida = pasta_do_arquivo.constFind(arquivo);
        if (conhecida == pasta_do_arquivo.constEnd())
            conhecida = pasta_do_arquivo.insert(arquivo, obter_caminho_local_folders_do_email(arquivo));
        const std::optional<QString> &pasta = *conhecida;
        if (!pasta || pasta->isEmpty()) {
            ++pulados;
            continue;
        }
        auto it = std::find_if(grupos.begin(), grupos.end(), [&](const Grupo &g) { return g.pasta == *pasta; });
        if (it == grupos.end())
            grupos.append({*pasta, {i}});
        else
            it->indices.append(i);
    }

    // Every receiving profile is held for the whole run, or nothing of it starts.
    std::vector<std::unique_ptr<mailstore::TravaPerfil>> travas;
    for (const Grupo &grupo : std::as_const(grupos)) {
        mailstore::ResultadoTravaPerfil t = mailstore::tomar_trava_perfil(grupo.pasta, OPERACAO_EXPORTAR_PASTA_LOCAL);
        if (!t) {
            Q_EMIT log_signal(QStringLiteral("🛑 ") + t.erro);
            _falhas = total;
            Q_EMIT progress_signal(total, total);
            return;
        }
        travas.push_back(std::move(t.trava));
    }

    // 2. Start.
    _falhas = pulados;
    int processados = pulados;
    if (pulados > 0) {
        Q_EMIT log_signal(QStringLiteral("⚠️ ") + QString::number(pulados) +
                          QStringLiteral(" email(s) with no saved source path -- it wasn't possible to know which "
                                         "profile to create the folder in, so they were skipped."));
        Q_EMIT progress_signal(pulados, total);
    }

    // 3. Each profile.
    for (const Grupo &grupo : grupos) {
        if (is_cancelled())
            break;
        const ResultadoSimples criada = exportacao::criar_pasta(grupo.pasta);
        if (!criada) {
            Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't create the folder in '") + grupo.pasta +
                              QStringLiteral("': ") + criada.erro);
            _falhas += int(grupo.indices.size());
            processados += int(grupo.indices.size());
            Q_EMIT progress_signal(processados, total);
            continue;
        }

        // What the folder already holds under this name is not written again.
        QString ilegivel;
        Resultado<ConteudoExistente> existente = _ler_existente(grupo.pasta, &ilegivel);
        if (is_cancelled())
            break;
        if (!existente) {
            Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't read '") + ilegivel +
                              QStringLiteral("', which already exists: ") + existente.erro +
                              QStringLiteral(" -- nothing was written to it."));
            _causas << ilegivel + QStringLiteral(": ") + existente.erro;
            _falhas += int(grupo.indices.size());
            processados += int(grupo.indices.size());
            Q_EMIT progress_signal(processados, total);
            continue;
        }
        ConteudoExistente &ja = existente.valor;
        _ja_existiam << ja.arquivos;
        if (!ja.arquivos.isEmpty())
            Q_EMIT log_signal(QStringLiteral("📂 ") + descrever_pasta_thunderbird(ja.arquivos.first()) +
                              QStringLiteral(" already exists and holds ") + QString::number(ja.mensagens) +
                              QStringLiteral(" email(s): only the emails it doesn't hold yet are added."));

        // A group that surely fits one file is written as it is read; only a group that may
        // have to be split is measured whole first (so is one that follows an earlier split run).
        bool cabe_em_um = !tornar_visiveis;
        if (tornar_visiveis && ja.ultima_parte == 0) {
            qint64 cota = 0;
            cabe_em_um = true;
            for (int indice : grupo.indices) {
                const qint64 c = cota_bloco(lista_emails.at(indice));
                cabe_em_um = cabe_em_um && c >= 0;
                cota += std::max<qint64>(c, 0);
            }
            cabe_em_um = cabe_em_um && cota <= g_limite_parte.load();
        }
        if (cabe_em_um) {
            _gravar_grupo_direto(grupo, processados, total, ja.resumos);
            continue;
        }

        QList<BlocoPreparado> blocos;
        qint64 em_memoria = 0;
        int ja_no_grupo = 0;
        for (int indice : grupo.indices) {
            if (is_cancelled())
                break;
            const FoundEmail &achado = lista_emails.at(indice);
            const QString erro = exportacao::com_mensagem_original(achado, [&](const RawMessage &raw) {
                ResultadoVisibilidade v;
                QByteArray bytes = _preparar_bloco(raw, linha_envelope(QDateTime::currentDateTime()), &v);
                // The folder already holds this one: not written again (each copy it holds answers once).
                if (!ja.resumos.isEmpty()) {
                    const auto it = ja.resumos.find(resumo_mensagem(bytes));
                    if (it != ja.resumos.end() && it.value() > 0) {
                        --it.value();
                        ++ja_no_grupo;
                        return QString();
                    }
                }
                _contar_marcas(v);
                BlocoPreparado b;
                b.indice = indice;
                b.envelope = bytes.left(bytes.indexOf('\n'));
                b.tamanho = bytes.size();
                if (em_memoria + b.tamanho <= g_limite_memoria.load()) {
                    em_memoria += b.tamanho;
                    b.bytes = std::move(bytes);
                    b.guardado = true;
                }
                blocos.append(std::move(b));
                return QString();
            });
            if (!erro.isEmpty()) {
                ++_falhas;
                Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't prepare '") + assunto_de(achado.email_data) +
                                  QStringLiteral("': ") + erro);
            }
            ++processados;
            Q_EMIT progress_signal(processados, total);
        }
        _ja_presentes += ja_no_grupo;
        _registrar_ja_presentes(ja.arquivos.isEmpty() ? QDir(grupo.pasta).filePath(nome_subpasta) : ja.arquivos.first(),
                                ja_no_grupo);
        if (blocos.isEmpty())
            continue;

        // Parts of an earlier split run under this name: the blocks follow on from its last part
        // while they fit beside it, then in parts numbered after it.
        QList<QList<int>> partes;
        if (tornar_visiveis) {
            QList<qint64> tamanhos;
            for (const BlocoPreparado &b : blocos)
                tamanhos.append(b.tamanho);
            partes = _dividir_em_partes(tamanhos, g_limite_parte.load(), ja.tamanho_ultima_parte);
        } else {
            QList<int> todos;
            for (int i = 0; i < blocos.size(); ++i)
                todos.append(i);
            partes.append(todos);
        }
        const bool numeradas = ja.ultima_parte > 0 || partes.size() > 1;
        const int primeiro_numero = std::max(ja.ultima_parte, 1);
        const qsizetype partes_com_blocos =
            std::count_if(partes.cbegin(), partes.cend(), [](const QList<int> &parte) { return !parte.isEmpty(); });
        if (partes_com_blocos > 1) {
            Q_EMIT log_signal(
                QStringLiteral("📦 Lots of emails (over 3 GB): I'll split them into ") +
                QString::number(partes_com_blocos) +
                QStringLiteral(" smaller folders, because Thunderbird doesn't open folders above ~4 GB."));
            Q_EMIT log_signal(QStringLiteral(
                "ℹ️ The first time you open each folder, Thunderbird may take a few minutes to build "
                "the index. If it "
                "looks empty, wait or right-click the folder > Properties > Repair Folder."));
        }

        // 4. Each part.
        for (int p = 0; p < partes.size(); ++p) {
            const QList<int> &parte = partes.at(p);
            if (parte.isEmpty())
                continue; // the earlier run's last part has no room left
            const QString nome_arquivo =
                numeradas ? nome_subpasta + QStringLiteral("_parte") + QString::number(primeiro_numero + p)
                          : nome_subpasta;
            const QString caminho = QDir(grupo.pasta).filePath(nome_arquivo);
            QString escrita;
            if (!_abrir_arquivo_parte(caminho, escrita)) {
                _falhas += int(parte.size());
                continue;
            }
            auto gerar = [&](int k) -> Resultado<QByteArray> {
                const BlocoPreparado &b = blocos.at(parte.at(k));
                if (b.guardado)
                    return Resultado<QByteArray>::sucesso(b.bytes);
                const Resultado<RawMessage> raw = lista_emails.at(b.indice).raw_msg();
                if (!raw)
                    return Resultado<QByteArray>::falha(raw.erro);
                QByteArray bytes = construir_bloco(raw.valor, b.envelope);
                if (bytes.size() != b.tamanho)
                    return Resultado<QByteArray>::falha(QStringLiteral("a message changed while it was being written"));
                return Resultado<QByteArray>::sucesso(std::move(bytes));
            };
            qint64 cota = 1; // a line feed that ends the file's last line
            for (int k : parte)
                cota += blocos.at(k).tamanho;
            QString erro;
            if (anexar_lote_gerado(escrita, int(parte.size()), gerar, &erro, cota) &&
                _por_no_lugar(escrita, caminho, &erro)) {
                _gravados += int(parte.size());
                _arquivos.append(caminho);
                Q_EMIT log_signal(QStringLiteral("✅ ") + QString::number(parte.size()) +
                                  QStringLiteral(" email(s) written to: ") + descrever_pasta_thunderbird(caminho));
            } else {
                _falhas += int(parte.size());
                if (escrita != caminho)
                    platform::remover_arquivo(escrita);
                _registrar_falha_escrita(caminho, erro);
            }
        }
    }

    // 5. End.
    if (tornar_visiveis) {
        Q_EMIT log_signal(
            QStringLiteral("👁️ ") + QString::number(ocultos_corrigidos) +
            QStringLiteral(" email(s) had Thunderbird's deleted/hidden flags and were cleaned in the copy."));
        QList<QPair<ParMarcas, int>> ordenadas = marcas_encontradas;
        std::stable_sort(ordenadas.begin(), ordenadas.end(),
                         [](const auto &a, const auto &b) { return a.second > b.second; });
        for (int i = 0; i < ordenadas.size() && i < 6; ++i)
            Q_EMIT log_signal(QStringLiteral("   original flags: X-Mozilla-Status=") +
                              texto_marca(ordenadas.at(i).first.first) + QStringLiteral(" Status2=") +
                              texto_marca(ordenadas.at(i).first.second) + QStringLiteral(" -> ") +
                              QString::number(ordenadas.at(i).second) + QStringLiteral(" email(s)"));
    }
}
