/*
 * Copies a folder tree on a worker thread and reports one final result. run takes the profile
 * lock, then copiar_pasta walks the source depth first and hands each file to copiar_arquivo,
 * which waits out locks. The walk goes on past a sub-folder it can't read or a file that fails for
 * a reason other than a lock, and notes both in _resultado; a cancel, a lasting lock or a target
 * folder that can't be created ends it. Passo::Terminou means terminar has already reported the
 * end, so callers only unwind.
 */
#include "backup/copy_worker.h"
#include "mailstore/trava_perfil.h"

#include "mailstore/percurso_pastas.h"
#include "platform/environment.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"
#include "platform/winpath.h"
#include "profiles/thunderbird_program.h"

#include <QFileInfo>

#include <QDir>
#include <atomic>
#include <exception>
#include <mutex>

namespace {
std::atomic_int g_pausa_padrao_ms{PAUSA_TENTATIVA_BLOQUEIO_MS};
// Guards g_consulta_padrao: a std::function can't be read in one thread while another assigns it,
// unlike the atomic pause above.
std::mutex g_consulta_mutex;
std::function<bool()> g_consulta_padrao;

// A folder that already ends in a slash, such as the root "/", must not get a second one.
QString juntar(const QString &pasta, const QString &nome) {
    return pasta.endsWith(QLatin1Char('/')) ? pasta + nome : pasta + QLatin1Char('/') + nome;
}
} // namespace

namespace {
// The canonical path resolves links, so two routes to one folder give one key. It is empty for a
// path that doesn't exist, and the absolute path then stands in, with links unresolved.
QString chave_pasta_local(const QString &caminho) {
    const QFileInfo fi(QDir::fromNativeSeparators(caminho));
    const QString canonico = fi.canonicalFilePath();
    return winpath::chave_comparacao(canonico.isEmpty() ? fi.absoluteFilePath() : canonico, winpath::estilo_host());
}
} // namespace

bool eh_arquivo_trava_perfil(const QString &nome) {
    return ARQUIVOS_TRAVA_PERFIL.contains(nome.toLower());
}

void CopyWorker::set_pausa_padrao_para_testes(int ms) {
    g_pausa_padrao_ms.store(ms);
}

void CopyWorker::set_consulta_thunderbird_padrao_para_testes(std::function<bool()> f) {
    std::lock_guard<std::mutex> l(g_consulta_mutex);
    g_consulta_padrao = std::move(f);
}

// Both defaults are copied here, so changing them later doesn't affect a worker that already
// exists.
CopyWorker::CopyWorker(const QString &source_dir_, const QString &target_dir_, QObject *parent)
    : WorkerThread(parent), source_dir(source_dir_), target_dir(target_dir_), _pausa_ms(g_pausa_padrao_ms.load()) {
    std::lock_guard<std::mutex> l(g_consulta_mutex);
    _tb_rodando = g_consulta_padrao ? g_consulta_padrao : std::function<bool()>(&is_tb_process_running);
}

// Only the first call counts: later ones return before they touch the result, so finished_signal
// goes out once. The byte, file and folder counts are attached only with com_contagem; otherwise
// copied_bytes is left empty, which a receiver must tell apart from a copy of zero bytes.
// _resultado and _fim are both set before the signal, so a slot that runs at once sees the final
// state.
void CopyWorker::terminar(bool success, const QString &message, bool com_contagem) {
    if (_terminou)
        return;
    _terminou = true;
    _resultado.success = success;
    _resultado.message = message;
    if (com_contagem)
        _resultado.copied_bytes = _contagem;
    else
        _resultado.copied_bytes.reset();
    // An incomplete copy ran to its end: the folders it left out are its own report.
    _fim = success || _resultado.incompleto() ? FimExecucao::concluida()
           : _resultado.cancelado()           ? FimExecucao::parada()
                                              : FimExecucao::falha(message);
    Q_EMIT finished_signal(_resultado);
}

void CopyWorker::run() {
    _chave_destino.clear();
    _resultado = ResultadoCopia();
    _resultado.source_dir = source_dir;
    _resultado.target_dir = target_dir;
    _contagem = DadosCopia();
    try {
        // The folder written into becomes a profile (an import) or a backup of one: no other
        // writer may change it meanwhile. Named by its prefs.js, the lock is the one every later
        // operation on that profile takes, also before the folder exists.
        const mailstore::ResultadoTravaPerfil trava =
            mailstore::tomar_trava_perfil(QDir(target_dir).filePath(QStringLiteral("prefs.js")), OPERACAO_COPIA_PERFIL);
        // Nothing has been created or copied yet at this point, so a refused lock leaves the
        // target as it was.
        if (!trava) {
            terminar(false, trava.erro);
            return;
        }
        if (copiar_pasta(source_dir, target_dir, QStringLiteral("."), true) == Passo::Terminou)
            return;
        // Files are tested before folders, so when both were left out the message counts the files
        // only; the folders are still listed in _resultado.
        if (!_resultado.arquivos_nao_copiados.isEmpty()) {
            // The last cancel check in the walk may lie before the last file was finished, so the
            // flag is read again before an incomplete copy is reported as kept.
            if (is_cancelled()) {
                terminar(false, CODIGO_CANCELADO_PELO_USUARIO);
                return;
            }
            terminar(false,
                     QStringLiteral("The copy is incomplete: %1 file(s) couldn't be read and were left out "
                                    "(they are listed in the log with the reason). The copy was kept, but it is "
                                    "not a complete backup.")
                         .arg(_resultado.arquivos_nao_copiados.size()),
                     true);
            return;
        }
        if (!_resultado.pastas_nao_lidas.isEmpty()) {
            // An incomplete copy is only kept for a user who didn't ask to void it.
            if (is_cancelled()) {
                terminar(false, CODIGO_CANCELADO_PELO_USUARIO);
                return;
            }
            terminar(false,
                     QStringLiteral("The copy is incomplete: %1 folder(s) of the source couldn't be read and "
                                    "were left out (they are listed in the log). The copy was kept, but it is "
                                    "not a complete backup.")
                         .arg(_resultado.pastas_nao_lidas.size()),
                     true);
            return;
        }
        // Dead links and special files only raise itens_pulados, so a copy that skipped some of
        // them still ends here as a success.
        terminar(true, MENSAGEM_SUCESSO_COPIA, true);
    } catch (const std::exception &e) {
        terminar(false, QStringLiteral("Unexpected error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        terminar(false, QStringLiteral("Unexpected error: unknown failure"));
    }
    if (!_terminou)
        terminar(false, QStringLiteral("Unexpected error: the copy ended without a result"));
}

// Handles one folder in a fixed order: list it, create its counterpart, copy its files, report
// what can't be copied, then go down into its sub-folders. Continua doesn't mean that all went
// well, only that the walk may go on; losses are kept in _resultado for run to judge.
CopyWorker::Passo CopyWorker::copiar_pasta(const QString &origem, const QString &destino, const QString &relativo,
                                           bool raiz) {
    if (is_cancelled()) {
        terminar(false, CODIGO_CANCELADO_PELO_USUARIO);
        return Passo::Terminou;
    }
    if (raiz) {
        _visitas = mailstore::VisitasPorIdentidade();
        // The root is entered as visited too, so a link deeper down that leads back to it is
        // recognised as a loop.
        _visitas.primeira_vez(origem);
    }
    // Links are followed as Thunderbird follows them: their content is copied as real files and folders.
    const mailstore::ListagemPastaPerfil lista = mailstore::listar_pasta_perfil(origem);
    if (!lista.ok) {
        if (raiz) {
            // Without a readable source there is nothing to copy; that is never a success.
            terminar(false, QStringLiteral("Unexpected error: the source folder couldn't be read: ") +
                                QDir::toNativeSeparators(origem) + QStringLiteral(" (") + lista.erro +
                                QStringLiteral(")"));
            return Passo::Terminou;
        }
        // The target folder is created only after a good listing, so a sub-folder that can't be
        // read leaves no empty folder in the copy that could pass for a real one.
        _resultado.pastas_nao_lidas << relativo;
        Q_EMIT progress_signal(QStringLiteral("\n⚠️ Couldn't read the folder '") +
                               QDir::toNativeSeparators(relativo) + QStringLiteral("' (") + lista.erro +
                               QStringLiteral(") -- it was left out of the copy."));
        return Passo::Continua;
    }
    const platform::CriacaoPasta criacao = platform::criar_pasta(destino);
    if (!criacao.ok) {
        terminar(false, QStringLiteral("Unexpected error: couldn't create the folder ") +
                            QDir::toNativeSeparators(destino) + QStringLiteral(" (") + criacao.erro +
                            QStringLiteral(")"));
        return Passo::Terminou;
    }
    if (raiz) {
        _resultado.criou_pasta_destino = criacao.criada;
        // Taken after the folder was created: only then can its canonical path be resolved and
        // compared with the source folders met further down.
        _chave_destino = chave_pasta_local(destino);
    } else
        _contagem.pastas += 1;

    for (const QString &nome : lista.arquivos) {
        if (is_cancelled()) {
            terminar(false, CODIGO_CANCELADO_PELO_USUARIO);
            return Passo::Terminou;
        }
        // Lock files belong to a running program, not to the profile's content, so they are passed
        // over without a message and without counting as skipped.
        if (eh_arquivo_trava_perfil(nome))
            continue;
        if (copiar_arquivo(juntar(origem, nome), juntar(destino, nome), nome,
                           raiz ? nome : relativo + QLatin1Char('/') + nome) == Passo::Terminou)
            return Passo::Terminou;
    }
    // The root's own relative path is ".", which is left out of the names built from it: Inbox in
    // the root stays "Inbox", while in Mail/Local it becomes "Mail/Local/Inbox".
    const auto rel_de = [&](const QString &nome) { return raiz ? nome : relativo + QLatin1Char('/') + nome; };
    for (const QString &nome : lista.pendentes) {
        // Thunderbird's own lock link (left behind after every quit on Linux) is no loss.
        if (eh_arquivo_trava_perfil(nome))
            continue;
        ++_resultado.itens_pulados;
        Q_EMIT progress_signal(QStringLiteral("\n⚠️ '") + QDir::toNativeSeparators(rel_de(nome)) +
                               QStringLiteral("' is a link that leads nowhere; it was left out of the copy."));
    }
    for (const QString &nome : lista.especiais) {
        ++_resultado.itens_pulados;
        Q_EMIT progress_signal(QStringLiteral("\n⚠️ '") + QDir::toNativeSeparators(rel_de(nome)) +
                               QStringLiteral("' is not a regular file (a pipe, socket or device); it was left "
                                              "out of the copy."));
    }
    for (const QString &nome : lista.pastas) {
        const QString rel = rel_de(nome);
        // A target inside the source must not be copied into itself.
        if (!_chave_destino.isEmpty() && chave_pasta_local(juntar(origem, nome)) == _chave_destino)
            continue;
        // A folder reached again through a link (a loop, or a second link to it) is copied once.
        if (!_visitas.primeira_vez(juntar(origem, nome))) {
            Q_EMIT progress_signal(QStringLiteral("\n") + mailstore::linha_laco_link(rel));
            continue;
        }
        if (copiar_pasta(juntar(origem, nome), juntar(destino, nome), rel, false) == Passo::Terminou)
            return Passo::Terminou;
    }
    return Passo::Continua;
}

// Each attempt has one of three outcomes: the file is copied; it fails for another reason, is
// noted and the walk goes on; or it is locked and is tried again after a pause. Only a cancel or
// the attempt limit ends the whole copy from here.
CopyWorker::Passo CopyWorker::copiar_arquivo(const QString &origem, const QString &destino, const QString &nome_real,
                                             const QString &relativo) {
    const QString nome = platform::nome_para_exibir(nome_real);
    int tentativas_bloqueio = 0;
    bool ja_avisou_esse_arquivo = false;
    for (;;) {
        // Checked before each attempt, so a cancel also gets through while a file stays locked, at
        // the latest when the current pause ends.
        if (is_cancelled()) {
            terminar(false, CODIGO_CANCELADO_PELO_USUARIO);
            return Passo::Terminou;
        }
        Q_EMIT progress_signal(QStringLiteral("⏳ Copying: ") + nome);
        const platform::ResultadoCopiaArquivo r = platform::file_copier().copiar(origem, destino);
        if (r.ok) {
            // Counted only after a complete copy, so failed attempts add nothing to the totals.
            _contagem.bytes += r.bytes;
            _contagem.arquivos += 1;
            return Passo::Continua;
        }
        if (!r.bloqueado) {
            // Only a lock passes with time: any other failure is told at once, and the copy goes on.
            const QString rel = QDir::toNativeSeparators(platform::nome_para_exibir(relativo));
            const QString causa = r.erro.isEmpty() ? QStringLiteral("it could not be read") : r.erro;
            // This entry is what makes run end as incomplete; without it the missing file would be
            // reported as a success.
            _resultado.arquivos_nao_copiados << rel + QStringLiteral(" (") + causa + QLatin1Char(')');
            Q_EMIT progress_signal(QStringLiteral("\n❌ Couldn't copy the file '") + rel + QStringLiteral("': ") +
                                   causa + QStringLiteral(" -- it was left out of the copy.\n"));
            return Passo::Continua;
        }
        tentativas_bloqueio += 1;
        // The user is told once for each file, not at every attempt. The Thunderbird query runs
        // only here as well, so the text reflects the moment the lock was first met.
        if (!ja_avisou_esse_arquivo) {
            const bool tb_esta_aberto = _tb_rodando ? _tb_rodando() : false;
            const QString texto =
                tb_esta_aberto
                    ? QStringLiteral("Operation paused: the file '") + nome +
                          QStringLiteral("' is being used by Thunderbird.\n\nClose Thunderbird completely so we can "
                                         "continue -- I'll try again automatically.")
                    : QStringLiteral("The file '") + nome +
                          QStringLiteral("' is temporarily locked by another program (it could be %1, or a "
                                         "Thunderbird leftover being released by the system). "
                                         "Thunderbird itself is not open -- I'll try again for a while automatically.")
                              .arg(platform::texto_do_sistema(QStringLiteral("antivirus, Windows indexing"),
                                                              QStringLiteral("antivirus, a file indexer")));
            Q_EMIT progress_signal(QStringLiteral("\n⚠️ ") + texto + QStringLiteral("\n"));
            Q_EMIT alert_tb_signal(tb_esta_aberto, texto);
            ja_avisou_esse_arquivo = true;
        }
        // Tested after the count and before the pause, so no time is spent waiting once the last
        // attempt has failed. With a limit of 3, three copies are tried with two pauses between
        // them. Unlike other file errors, this ends the whole run, without counts.
        if (tentativas_bloqueio >= LIMITE_TENTATIVAS_BLOQUEIO) {
            terminar(false, QStringLiteral("Couldn't copy the file '") + nome +
                                QStringLiteral("' after several attempts -- it stayed locked by another program (close "
                                               "Thunderbird, check the %1 and try again).")
                                    .arg(platform::texto_do_sistema(QStringLiteral("antivirus/Windows indexing"),
                                                                    QStringLiteral("antivirus/file indexer"))));
            return Passo::Terminou;
        }
        // A pause of zero or less retries at once; the check also keeps a negative value from
        // turning into a huge unsigned wait.
        if (_pausa_ms > 0)
            QThread::msleep(static_cast<unsigned long>(_pausa_ms));
    }
}
