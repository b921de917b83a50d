/*
 * Carries out a slimming plan on a profile, one mail file at a time, taking out only what a
 * comparison with the backup has confirmed. executar_emagrecimento fixes the cut-off and hands the
 * plan to one Execucao, which empties folders, then removes whole files, then rewrites files that
 * mix old and recent mail. The three paths share one order: compare with the backup, digest what
 * will leave, check that the file is unchanged, write the journal line, change the file, settle
 * the line. A FalhaArquivo ends one file's work and becomes a line in the results, while a cancel
 * ends the run with the counts reached so far.
 */
#include "slimming/executor_emagrecimento.h"

#include "cleanup/contagem_backup.h"
#include "cleanup/identidade_backup.h"
#include "mailstore/diario_emagrecimento.h"
#include "mailstore/journal.h"
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/naming.h"
#include "platform/file_copier.h"
#include "platform/nomes_nativos.h"
#include "slimming/datas_emagrecimento.h"
#include "slimming/verificacao_backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace slimming {

// The values go in by position, so their order has to follow the fields of DetalhesEmagrecimento.
// Failures go in as a count, not as their texts.
DetalhesEmagrecimento detalhes_emagrecimento(const EstatisticasEmagrecimento &e, const QString &opcao,
                                             const QString &backup, bool divergencia_aceita) {
    return {e.apagadas, e.arquivos_removidos, qint64(e.falhas.size()), opcao,
            backup,     e.pastas_esvaziadas,  divergencia_aceita};
}

namespace {

// An ordinary error inside one file: it becomes that file's `falhas` line.
struct FalhaArquivo {
    // Shown after the file's path and a colon, so it reads as the rest of that line.
    QString motivo;
};

// Serves a single run: the step counter starts at zero and is never reset. It keeps references to
// the progress functions and to the statistics, so both must outlive it. Counts go straight into
// the caller's object, which is why they survive a cancel.
class Execucao {
public:
    Execucao(const QString &ativo, const QString &backup, const QDateTime &corte, const AcompanhamentoExecucao &a,
             EstatisticasEmagrecimento &e)
        : _ativo(ativo), _backup(backup), _corte(corte), _a(a), _e(e) {}

    void rodar(const PlanoEmagrecimento &plano) {
        // One total over the three lists, so the numbering runs on from one phase to the next: 1
        // folder to empty, 2 files to remove and 4 to rewrite give "file 1 of 7" to "file 7 of 7".
        _total = int(plano.esvaziar_inteiro.size() + plano.apagar_inteiro.size() + plano.processar_fronteira.size());
        for (const ItemEsvaziar &item : plano.esvaziar_inteiro) {
            etapa(QStringLiteral("Emptying the entire folder: ") + nome(item.caminho));
            por_arquivo(item.caminho, [&] { esvaziar(item.caminho); });
        }
        for (const ItemApagarInteiro &item : plano.apagar_inteiro) {
            etapa(QStringLiteral("Removing the whole file: ") + nome(item.caminho));
            por_arquivo(item.caminho, [&] { apagar_inteiro(item.caminho); });
        }
        for (const ItemFronteira &item : plano.processar_fronteira) {
            etapa(QStringLiteral("Reading the email dates: ") + nome(item.caminho),
                  QStringLiteral("You can cancel whenever you want: the current file stays intact and what was "
                                 "already cleaned stays clean."));
            por_arquivo(item.caminho, [&] { fronteira(item.caminho); });
        }
    }

private:
    QString _ativo, _backup;
    QDateTime _corte;
    const AcompanhamentoExecucao &_a;
    EstatisticasEmagrecimento &_e;
    int _total = 0;
    int _passo = 0;

    QString nome(const QString &c) const {
        return _a.nome_arquivo ? _a.nome_arquivo(c) : platform::nome_para_exibir(QFileInfo(c).fileName());
    }
    void bomba() const {
        if (_a.bomba)
            _a.bomba();
    }
    // Maps a fraction of the current file to a percentage of the whole run. In step 2 of 4, half a
    // file gives (1 + 0.5) / 4 = 37.5. It relies on etapa() having raised _passo to at least 1,
    // and the max avoids a division by zero.
    double pct(double fracao) const { return (double(_passo - 1) + fracao) / std::max(_total, 1) * 100.0; }

    // Call it once per file, since each call moves the step number on. The step is counted even
    // when no progress function was given.
    void etapa(const QString &detalhe, std::optional<QString> aviso = std::nullopt) {
        ++_passo;
        if (_a.etapa)
            _a.etapa(QStringLiteral("Cleaning the profile — file %1 of %2").arg(_passo).arg(_total), detalhe, pct(0),
                     aviso);
    }

    // Runs one file's work; an ordinary error leaves a `falhas` line and the run goes on.
    template <typename F> void por_arquivo(const QString &caminho, F &&f) {
        // Just these two error types stay with the file. A cancel or another exception passes
        // through and ends the run in executar_emagrecimento. FalhaArquivo has no handler there,
        // so work that may throw it must run inside this function.
        try {
            f();
        } catch (const FalhaArquivo &falha) {
            _e.falhas << platform::nome_para_exibir(QDir::toNativeSeparators(caminho)) + QStringLiteral(": ") +
                             falha.motivo;
        } catch (const mailstore::ErroArquivoMbox &ex) {
            _e.falhas << platform::nome_para_exibir(QDir::toNativeSeparators(caminho)) + QStringLiteral(": ") +
                             ex.motivo();
        }
    }

    // Finds the backup file that pairs with this one. Without a pair nothing can be confirmed, so
    // the file is given up before a change is tried.
    QString copia_no_backup(const QString &caminho) const {
        const Resultado<cleanup::ParNoBackup> par = cleanup::par_no_backup(_ativo, _backup, caminho);
        if (!par)
            throw FalhaArquivo{par.erro + QStringLiteral(" -- it was left untouched")};
        return par.valor.caminho_backup;
    }

    // Just before a change: the file as it was checked, and no other program holding it.
    static void exigir_inalterado(const QString &caminho, const platform::EstadoArquivo &estado) {
        // The state is the one taken when the file was compared or indexed. A difference means
        // that the comparison, or the message ranges, may no longer describe the bytes on disk.
        // This comes first, so a changed file is reported as changed even if it is also in use.
        if (platform::estado_arquivo(caminho) != estado)
            throw FalhaArquivo{QStringLiteral("the file changed after it was checked -- it was left untouched")};
        if (const platform::ResultadoArquivo i = platform::impedimento_de_escrita(caminho); !i)
            throw FalhaArquivo{i.causa == platform::CausaFalha::em_uso
                                   ? QStringLiteral("the file is in use by another program (Thunderbird?) -- it was "
                                                    "left untouched")
                                   : mailstore::texto_falha_escrita(i, caminho) +
                                         QStringLiteral(" -- it was left untouched")};
    }

    // The .msf is Thunderbird's index of the folder, which no longer matches once the mail file
    // has changed; Thunderbird builds it again. Callers reach this only after the change
    // succeeded, so a file left as it was keeps its index. The result of the removal does not
    // affect the file's outcome.
    static void apagar_msf(const QString &caminho) {
        if (const QString msf = caminho + QStringLiteral(".msf");
            platform::tipo_entrada(msf) != platform::TipoEntrada::Nada)
            platform::remover_arquivo(msf);
    }

    // The file's journal line, before its change: what the change will leave there.
    mailstore::LinhaEmagrecimento linha(const QString &caminho, mailstore::LinhaEmagrecimento::Acao acao,
                                        qint64 apagadas) const {
        // Has to be filled in while the old file is still in place, because the identity, size and
        // time recorded as "before" are read from disk here. The fields for the state afterwards
        // are left to the caller, as they differ between emptying, removing and rewriting. If no
        // backup pair is found, the relative path simply stays unset.
        mailstore::LinhaEmagrecimento l;
        l.acao = acao;
        l.arquivo = QFileInfo(caminho).absoluteFilePath();
        l.perfil = QFileInfo(_ativo).absoluteFilePath();
        l.backup = QFileInfo(_backup).absoluteFilePath();
        if (const Resultado<cleanup::ParNoBackup> par = cleanup::par_no_backup(_ativo, _backup, caminho))
            l.relativo = par.valor.caminho_relativo;
        l.apagadas = apagadas;
        if (const auto id = platform::identidade_arquivo(caminho))
            l.antes = *id;
        const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
        l.tamanho_antes = e.tamanho;
        l.mtime_antes = e.mtime_ns;
        return l;
    }
    static void registrar(mailstore::LinhaEmagrecimento &l) {
        // Throwing here stops the caller before it touches the file, so a journal that can't be
        // written means no change.
        if (const QString e = mailstore::registrar_linha_emagrecimento(l); !e.isEmpty())
            throw FalhaArquivo{QStringLiteral("the journal line could not be written (") + e +
                               QStringLiteral(") -- it was left untouched")};
    }

    // What leaves by content when the whole file goes (its journal line carries it).
    mailstore::ConteudoRemovido conteudo_inteiro(const QString &caminho) const {
        // Reads the file from start to end and marks each message as leaving. It must run before
        // the file is emptied or removed, while the content can still be read.
        mailstore::ContagemConteudo c;
        mailstore::LeitorMensagensMbox leitor(caminho);
        mailstore::MensagemMbox m;
        while (leitor.proxima(m, false)) {
            c.adicionar(mailstore::resumo_conteudo_mensagem(m.bytes), true);
            bomba();
        }
        return c.removido();
    }

    // What leaves by content when the ranges marked in `sai` go: each counted against the ranges of the file
    // that may hold the same message (of about its size).
    mailstore::ConteudoRemovido conteudo_das_faixas(const QString &caminho,
                                                    const std::vector<mailstore::FaixaMensagem> &todas,
                                                    const std::vector<bool> &sai) const {
        QSet<qint64> tamanhos;
        for (size_t i = 0; i < todas.size(); ++i)
            if (sai[i])
                tamanhos.insert(todas[i].tamanho());
        // Allows a difference of up to 4 bytes either way. If a range of 1000 bytes leaves, a kept
        // range of 1003 bytes is digested too, while one of 1005 is skipped. This saves reading
        // kept messages that are too different in size to be the same one.
        const auto perto = [&](qint64 t) {
            for (qint64 d = -4; d <= 4; ++d)
                if (tamanhos.contains(t + d))
                    return true;
            return false;
        };
        QFile f(caminho);
        if (QString erro; !platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &erro))
            throw FalhaArquivo{QStringLiteral("couldn't be read -- ") + erro};
        mailstore::ContagemConteudo c;
        for (size_t i = 0; i < todas.size(); ++i) {
            if (!sai[i] && !perto(todas[i].tamanho()))
                continue;
            QString erro;
            const std::optional<QByteArray> r = mailstore::resumo_conteudo_faixa(f, todas[i], &erro);
            if (!r)
                throw FalhaArquivo{QStringLiteral("couldn't be read -- ") + erro};
            // Kept ranges go in as well, flagged as staying, so the tally knows of copies that
            // remain in the file.
            c.adicionar(*r, sai[i]);
            bomba();
        }
        return c.removido();
    }

    // Besides the verdict, the result carries the file's state at the comparison, which callers
    // later hand to exigir_inalterado. The texts go on without a percentage, so the bar's value is
    // not set here.
    cleanup::CopiaIdentica identidade(const QString &caminho, const QString &copia) {
        return cleanup::copia_identica_no_backup(
            caminho, copia,
            [this](const QString &t) {
                if (_a.detalhe)
                    _a.detalhe(t, std::nullopt);
            },
            _a.bomba);
    }

    // Empties a folder whatever the dates in it, so the whole file has to match its backup copy;
    // there is no fallback to single messages as in apagar_inteiro.
    void esvaziar(const QString &caminho) {
        const QString copia = copia_no_backup(caminho);
        const cleanup::CopiaIdentica id = identidade(caminho, copia);
        if (!id.identica)
            throw FalhaArquivo{QStringLiteral("the Backup is no longer identical to this folder -- it was left "
                                              "untouched") +
                               (id.motivo.isEmpty() ? QString() : QStringLiteral(" (") + id.motivo + u')')};
        // Taken before the unchanged check, so that a change made during this long read is noticed
        // too.
        const mailstore::ConteudoRemovido conteudo = conteudo_inteiro(caminho);
        exigir_inalterado(caminho, id.estado);
        mailstore::LinhaEmagrecimento l = linha(caminho, mailstore::LinhaEmagrecimento::Acao::Esvaziar, 0);
        // Truncating keeps the same file on disk, so its identity afterwards is the one it had
        // before; only the size drops to zero.
        l.depois = l.antes;
        l.tamanho_depois = 0;
        l.conteudo = conteudo;
        // On disk before the file is emptied: no emptied file without a line naming it.
        registrar(l);
        const platform::ResultadoArquivo r = platform::truncar_arquivo(caminho, 0);
        // Settled before the result is looked at, so the line is dealt with whether the truncation
        // worked or failed.
        mailstore::assentar_linha_emagrecimento(l);
        if (!r)
            throw FalhaArquivo{r.erro};
        apagar_msf(caminho);
        ++_e.pastas_esvaziadas;
        // Emptied folders are counted as folders and bytes, not as messages: their journal line
        // carries 0 and apagadas is not raised.
        _e.bytes_liberados += id.estado.tamanho;
    }

    // Removes a file whose backup copy is identical as a whole. The index is needed just to count
    // the messages that go with it.
    void apagar_inteiro(const QString &caminho) {
        const QString copia = copia_no_backup(caminho);
        const cleanup::CopiaIdentica id = identidade(caminho, copia);
        if (!id.identica) {
            // The backup's file differs: only what it holds may leave, message by message.
            fronteira(caminho);
            return;
        }
        const mailstore::IndiceJanela idx =
            mailstore::indexar_mensagens_mbox(caminho, mailstore::TAMANHO_BLOCO_PADRAO, {}, _a.bomba);
        if (idx.erro)
            throw FalhaArquivo{QStringLiteral("couldn't be read -- ") + *idx.erro};
        // Ties the count to the compared bytes: the index was read later, and a file changed in
        // between would give a number for other content.
        if (idx.estado != id.estado)
            throw FalhaArquivo{QStringLiteral("the file changed after it was checked -- it was left untouched")};
        // A blank first range is not a message. With 11 ranges and a blank first one, 10 messages
        // are counted.
        const qint64 qtd = qint64(idx.faixas.size()) - (idx.primeira_em_branco ? 1 : 0);
        const mailstore::ConteudoRemovido conteudo = conteudo_inteiro(caminho);
        exigir_inalterado(caminho, id.estado);
        mailstore::LinhaEmagrecimento l = linha(caminho, mailstore::LinhaEmagrecimento::Acao::Apagar, qtd);
        l.conteudo = conteudo;
        registrar(l);
        platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, caminho);
        const platform::ResultadoArquivo removido = platform::remover_arquivo(caminho);
        mailstore::assentar_linha_emagrecimento(l);
        if (!removido)
            throw FalhaArquivo{removido.erro};
        apagar_msf(caminho);
        _e.apagadas += qtd;
        ++_e.arquivos_removidos;
    }

    // Works in stages: read the dates, confirm the old messages in the backup, then write a file
    // with what stays. It returns quietly when no message is old or none could be confirmed, and
    // throws when something prevents the work. The original is not changed before the rewrite near
    // the end.
    void fronteira(const QString &caminho) {
        const QString nome_exib = nome(caminho);
        const platform::EstadoArquivo e0 = platform::estado_arquivo(caminho);
        if (!e0.existe || !e0.eh_arquivo)
            throw FalhaArquivo{e0.existe ? QStringLiteral("it is not a regular file")
                                         : QStringLiteral("the file does not exist")};
        const double tamanho = double(std::max<qint64>(e0.tamanho, 1));

        // Every range is kept unless it is old; a range without a readable date always stays.
        std::vector<mailstore::FaixaMensagem> todas;
        std::vector<size_t> idx_candidatas;
        mailstore::SequenciaPorFaixa seq(caminho, _a.bomba);
        mailstore::MensagemPorFaixa m;
        while (seq.proxima(m)) {
            const std::optional<QDateTime> dt = obter_data_mensagem(m.cabecalho);
            // The comparison is strict, so a message dated exactly at the cut-off stays. The size
            // of the list is this range's index, as the range is added just after.
            if (dt && *dt < _corte)
                idx_candidatas.push_back(todas.size());
            todas.push_back({m.inicio, m.fim});
            if (_a.detalhe) {
                const double frac = double(m.inicio) / tamanho;
                _a.detalhe(QStringLiteral("Reading the email dates: %1 — %2%")
                               .arg(nome_exib)
                               .arg(std::min(100, int(frac * 100))),
                           pct(frac * 0.5));
            }
            bomba();
        }
        // The loop also ends when indexing fails, so the error must be looked at before the ranges
        // are used; a partial list would leave messages out of the rewrite.
        if (seq.erro_indice())
            throw FalhaArquivo{QStringLiteral("couldn't be read -- ") + *seq.erro_indice()};
        if (idx_candidatas.empty())
            return;
        // The state that the ranges belong to. Both the last check and the rewrite use it, since
        // these offsets are valid only for those bytes.
        const platform::EstadoArquivo estado = seq.estado_indexado();

        const QString copia = copia_no_backup(caminho);
        std::vector<mailstore::FaixaMensagem> candidatas;
        candidatas.reserve(idx_candidatas.size());
        for (size_t i : idx_candidatas)
            candidatas.push_back(todas[i]);
        const Resultado<VerificacaoBackup> v =
            verificar_no_backup(caminho, candidatas, copia, _a.bomba, [&](qint64 feitos, qint64 total) {
                if (_a.detalhe)
                    _a.detalhe(QStringLiteral("Comparing with the Backup: %1 — %2%")
                                   .arg(nome_exib)
                                   .arg(feitos * 100 / std::max<qint64>(total, 1)),
                               pct(0.5 * double(feitos) / double(std::max<qint64>(total, 1))));
            });
        if (!v) {
            // When the comparison as a whole fails, none of the old messages is confirmed, so all
            // of them count as unverified.
            _e.nao_verificadas += qint64(candidatas.size());
            throw FalhaArquivo{v.erro + QStringLiteral(" -- nothing was removed from it")};
        }
        // Old messages without proof in the backup, which therefore stay: 10 candidates with 7
        // confirmed leave 3. Each exit below that adds them has to do so itself, because throwing
        // skips the totals at the end.
        const qint64 sem_prova = qint64(candidatas.size()) - v.valor.verificadas;
        if (v.valor.verificadas == 0) {
            _e.nao_verificadas += sem_prova;
            return;
        }
        std::vector<bool> sai(todas.size(), false);
        // The answers follow the order of candidatas, not of the file. With old messages at
        // positions 0 and 3 and answers true and false, only position 0 is marked to leave.
        for (size_t k = 0; k < idx_candidatas.size(); ++k)
            sai[idx_candidatas[k]] = v.valor.verificada[k];
        std::vector<mailstore::FaixaMensagem> mantidas;
        qint64 tam_mantido = 0;
        for (size_t i = 0; i < todas.size(); ++i)
            if (!sai[i]) {
                mantidas.push_back(todas[i]);
                // Sums the bytes that the rewritten file must hold, which is what the space check
                // needs. If every range leaves, it stays at zero.
                tam_mantido += todas[i].fim - todas[i].inicio;
            }

        // The kept messages are written to a temporary file while the original still exists, so
        // room is needed for both at once.
        const cleanup::EspacoRegravacao esp = cleanup::verificar_espaco_para_regravar(caminho, tam_mantido);
        if (!esp.tem_espaco) {
            _e.nao_verificadas += sem_prova;
            throw FalhaArquivo{QStringLiteral("not enough free disk space (needs ~") + format_bytes(esp.necessario) +
                               QStringLiteral(", ") + format_bytes(esp.livre.value_or(0)) +
                               QStringLiteral(" free) -- the folder was left untouched")};
        }
        mailstore::ConteudoRemovido conteudo;
        try {
            conteudo = conteudo_das_faixas(caminho, todas, sai);
        } catch (const FalhaArquivo &) {
            // Caught just to count the unconfirmed messages; rethrowing lets por_arquivo record
            // the failure.
            _e.nao_verificadas += sem_prova;
            throw;
        }
        if (_a.etapa)
            _a.etapa(QStringLiteral("Cleaning the profile — file %1 of %2").arg(_passo).arg(_total),
                     QStringLiteral("Rewriting without the old emails: ") + nome_exib, std::nullopt, std::nullopt);
        exigir_inalterado(caminho, estado);
        mailstore::OpcoesRegravacao op;
        if (_a.callback)
            op.progresso = _a.callback(_passo, _total, nome_exib + QStringLiteral(" — "));
        op.bomba = _a.bomba;
        op.processar_eventos = _a.processar_eventos;
        // Stays empty until the hook below has written a journal line. That tells the code after
        // the rewrite whether there is a line to settle.
        std::optional<mailstore::LinhaEmagrecimento> l;
        // Runs when the new file is ready but has not yet replaced the original, so both can be
        // described: the original by its path, the new one by the temporary path. An empty text
        // reports success, any other text the reason for a failure.
        op.antes_da_troca = [&](const QString &temporario, const platform::IdentidadeArquivo &novo, qint64 tamanho) {
            l = linha(caminho, mailstore::LinhaEmagrecimento::Acao::Reescrever, v.valor.verificadas);
            // Unlike emptying, a rewrite puts another file in place, so the identity afterwards is
            // the temporary file's.
            l->depois = novo;
            l->tamanho_depois = tamanho;
            l->mtime_depois = platform::estado_arquivo(temporario).mtime_ns;
            l->conteudo = conteudo;
            if (const QString e = mailstore::registrar_linha_emagrecimento(*l); !e.isEmpty()) {
                // A line that was never written must not be settled later, so it is dropped here.
                l.reset();
                return QStringLiteral("the journal line could not be written (") + e + u')';
            }
            return QString();
        };
        const ResultadoSimples r = mailstore::regravar_origem_sem_faixas(caminho, mantidas, estado, op);
        // Settled from what the disk shows: a replace that failed withdraws the line.
        if (l)
            mailstore::assentar_linha_emagrecimento(*l);
        if (!r) {
            _e.nao_verificadas += sem_prova;
            throw FalhaArquivo{QStringLiteral("couldn't rewrite the file (it was left intact): ") + r.erro};
        }
        apagar_msf(caminho);
        _e.apagadas += v.valor.verificadas;
        // Counts ranges kept in files that were actually rewritten. Files left alone add nothing
        // to it.
        _e.mantidas += qint64(mantidas.size());
        _e.nao_verificadas += sem_prova;
    }
};

} // namespace

EstatisticasEmagrecimento executar_emagrecimento(const PlanoEmagrecimento &plano, const QDateTime &data_corte,
                                                 const QDateTime &agora, const QString &caminho_perfil_ativo,
                                                 const QString &caminho_perfil_backup,
                                                 const AcompanhamentoExecucao &acomp) {
    EstatisticasEmagrecimento e;
    // The cut-off is never later than 48 hours before the given time, so recent mail stays even if
    // a later date was asked for. At noon on the 10th, a cut-off of midnight on the 10th becomes
    // noon on the 8th, while one from last year stays as it is.
    const QDateTime corte = std::min(data_corte, agora.addSecs(-48 * 3600));
    Execucao x(caminho_perfil_ativo, caminho_perfil_backup, corte, acomp, e);
    try {
        x.rodar(plano);
    } catch (const mailstore::LimpezaCancelada &) {
        // A cancel is reported apart from an error. Files finished earlier stay changed, and their
        // counts are returned with it.
        e.cancelado = true;
    } catch (const std::exception &ex) {
        // An error not tied to one file ends the run here, and its text travels in the result
        // instead of an exception.
        e.erro = QString::fromUtf8(ex.what());
    }
    return e;
}

} // namespace slimming
