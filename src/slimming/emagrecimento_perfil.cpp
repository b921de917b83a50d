/*
 * Runs the slimming of one profile against its backup as a single conversation: checks, questions,
 * a preview, the deletion, the journal entry and a summary. Each folder chosen goes one of two
 * ways, emptied whole when the backup copy is identical, or cleaned by date up to a cut-off. Until
 * the final confirmation the flow only reads and asks, and a missing answer ends it. The questions
 * and the progress display come in as callbacks. Errors and cancels in the checks travel as
 * exceptions, which the public function turns into a result for the window.
 */
#include "slimming/emagrecimento_perfil.h"

#include "cleanup/data_backup.h"
#include "cleanup/identidade_backup.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/diario_emagrecimento.h"
#include "mailstore/journal.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "platform/file_ops.h"
#include "profiles/thunderbird_program.h"
#include "slimming/plano_emagrecimento.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <map>

namespace slimming {

namespace {

QString data_texto(const QDateTime &d) {
    return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// For texts shown to the user: the path as seen from the profile folder, with the separators of
// the system.
QString relativo(const QString &caminho, const QString &base) {
    return QDir::toNativeSeparators(QDir(base).relativeFilePath(caminho));
}

// "• a\n• b" of the first `limite` items, then "\n... and N more".
QString lista_limitada(const QStringList &itens, int limite) {
    // With 12 items and a limit of 10 the result is ten bullets and "... and 2 more"; an empty
    // list gives an empty text.
    QStringList linhas;
    for (int i = 0; i < std::min<int>(limite, itens.size()); ++i)
        linhas << QStringLiteral("• ") + itens[i];
    QString t = linhas.join(u'\n');
    if (itens.size() > limite)
        t += QStringLiteral("\n... and %1 more").arg(itens.size() - limite);
    return t;
}

// An ordinary error of a check or a preview: the flow ends with it.
struct ErroFluxo {
    // Thrown rather than returned so that the catch blocks of a phase can close its progress
    // first; emagrecer_perfil turns the text into a warning box.
    QString texto;
};

using Caixa = FimEmagrecimento::Caixa;

// Fills only the box. The flags perfil_ocupado, cancelado and executou, and the statistics, are
// set by the callers that need them.
FimEmagrecimento fim_caixa(Caixa caixa, const QString &titulo, const QString &texto) {
    FimEmagrecimento f;
    f.caixa = caixa;
    f.titulo = titulo;
    f.texto = texto;
    return f;
}

// Closes the progress however a phase ends.
class FaseProgresso {
public:
    FaseProgresso(const AcompanhamentoEmagrecimento &a, const QString &titulo) : _a(a) {
        if (_a.abrir_progresso)
            _a.abrir_progresso(titulo);
    }
    ~FaseProgresso() { fechar(); }
    // Can be called more than once: _aberta makes sure the window's callback is run a single time,
    // whether the phase is closed by hand, by the destructor or by both.
    void fechar() {
        if (_aberta && _a.fechar_progresso)
            _a.fechar_progresso();
        _aberta = false;
    }
    FaseProgresso(const FaseProgresso &) = delete;
    FaseProgresso &operator=(const FaseProgresso &) = delete;

private:
    // A reference, not a copy: the callbacks must outlive the phase. In fluxo they do, since they
    // belong to its caller.
    const AcompanhamentoEmagrecimento &_a;
    bool _aberta = true;
};

// The steps depend on their order: each one narrows or measures what the next uses. A plain
// "return {}" means that the user declined or a question has no callback, so no box has been
// filled in; the other ends go through fim_caixa.
FimEmagrecimento fluxo(const EntradaEmagrecimento &entrada, const PerguntasEmagrecimento &p,
                       const AcompanhamentoEmagrecimento &a) {
    const QString &ativo = entrada.caminho_perfil_ativo;
    const QString &backup = entrada.caminho_perfil_backup;
    // A clock given by the caller replaces the computer's, for the cut-off as well as for the run.
    const Relogio relogio = entrada.relogio ? entrada.relogio : Relogio(agora_local);
    // A cancel leaves as an exception, so it gets out of the deepest reading loop without each
    // function in between having to pass on a result.
    const auto testar_cancelamento = [&a] {
        if (a.cancelado && a.cancelado())
            throw mailstore::LimpezaCancelada{};
    };
    // Every step and pump of every phase also sees the cancel.
    AcompanhamentoExecucao execucao = a.execucao;
    // The caller's callbacks are wrapped, not replaced: the display is updated first, then the
    // cancel is tested. The work is done on a copy because the original is const, and the lambdas
    // call the original so that they do not call themselves.
    execucao.etapa = [&a, testar_cancelamento](const QString &e, const QString &d, std::optional<double> pct,
                                               std::optional<QString> aviso) {
        if (a.execucao.etapa)
            a.execucao.etapa(e, d, pct, aviso);
        testar_cancelamento();
    };
    execucao.bomba = [&a, testar_cancelamento] {
        if (a.execucao.bomba)
            a.execucao.bomba();
        testar_cancelamento();
    };
    // A default is filled in before nome_arquivo is taken from the struct below, so the later
    // phases can call it without testing it.
    if (!execucao.nome_arquivo)
        execucao.nome_arquivo = [](const QString &c) { return cleanup::nome_arquivo_limpeza(c); };
    const auto &etapa = execucao.etapa;
    const auto &bomba = execucao.bomba;
    const auto nome_arquivo = execucao.nome_arquivo;
    // An empty progress function is returned when the window gave none; the functions that receive
    // it have to accept that.
    const auto callback = [&a](int i, int n, const QString &prefixo = QString()) -> mailstore::callback_progresso {
        return a.execucao.callback ? a.execucao.callback(i, n, prefixo) : mailstore::callback_progresso();
    };
    // A missing callback counts as "no": a caller that forgets to supply the question gets a flow
    // that stops, not one that goes on.
    const auto sim_nao = [&p](const QString &titulo, const QString &texto) {
        return p.sim_nao && p.sim_nao(titulo, texto);
    };
    // The caller may put its own test here, for example one that asks the user to close the
    // program; otherwise the running processes decide through thunderbird_aberto.
    const auto thunderbird_fechado = [&p] {
        return p.thunderbird_fechado ? p.thunderbird_fechado() : !thunderbird_aberto();
    };
    // Holds the one phase that can be open. Opening another closes the previous one first, and
    // leaving the function closes whatever is still open.
    std::optional<FaseProgresso> fase;
    const auto abrir = [&](const QString &titulo) {
        fase.reset();
        fase.emplace(a, titulo);
    };
    const auto fechar = [&] { fase.reset(); };

    // The offer after a backup comes here without the Reduce page's checks: the pair rule first.
    if (const Resultado<cleanup::ParNoBackup> par =
            cleanup::par_no_backup(ativo, backup, QDir(ativo).filePath(QStringLiteral("Mail")));
        !par) {
        return fim_caixa(Caixa::Aviso, QStringLiteral("Invalid backup"), par.erro);
    }
    // One writing operation per profile, from the first check to the journal entry.
    const mailstore::ResultadoTravaPerfil trava = mailstore::tomar_trava_perfil(ativo, OPERACAO_EMAGRECIMENTO);
    if (!trava) {
        FimEmagrecimento f = fim_caixa(Caixa::Aviso, QStringLiteral("Slimming stopped"),
                                       trava.erro + QStringLiteral("\n\nNothing was changed in the profile."));
        // Lets the caller tell a profile in use by another operation from the other warnings.
        f.perfil_ocupado = true;
        return f;
    }

    // 1. Thunderbird closed.
    if (!thunderbird_fechado())
        return {};

    // 2. Folder choice.
    QSet<QString> esvaziar_pedidas;
    // The question answers in two ways: it returns the chosen files and fills esvaziar_pedidas
    // with those to be emptied whole.
    const std::optional<QStringList> escolhidas =
        p.escolher_pastas ? p.escolher_pastas(esvaziar_pedidas) : std::optional<QStringList>();
    if (!escolhidas || escolhidas->isEmpty())
        return {};
    QStringList arquivos_selecionados = *escolhidas;
    QList<ItemEsvaziar> esvaziar_itens;
    QSet<QString> ja_vazias;
    QStringList rejeitadas;

    // 3. Whole-file identity test of the folders to empty entirely.
    if (!esvaziar_pedidas.isEmpty()) {
        // Only files present in both answers are tested, in the order of the choice. A path marked
        // to be emptied but not chosen is ignored.
        QStringList testar;
        for (const QString &a : std::as_const(arquivos_selecionados))
            if (esvaziar_pedidas.contains(a))
                testar << a;
        const int n = int(testar.size());
        abrir(QStringLiteral("Checking the copy in the Backup"));
        try {
            for (int i = 1; i <= n; ++i) {
                // This name hides the callbacks' parameter inside the loop. The lambdas used here
                // were bound to the outer one beforehand, so progress and cancel still work.
                const QString &a = testar[i - 1];
                const Resultado<cleanup::ParNoBackup> par = cleanup::par_no_backup(ativo, backup, a);
                if (!par)
                    throw ErroFluxo{par.erro};
                // The percentage counts finished folders: at folder 3 of 4 it is (3 - 1) / 4 =
                // 50%. The cancel is also tested here, before each folder.
                etapa(QStringLiteral("Checking the copy in the Backup — folder %1 of %2").arg(i).arg(n),
                      cleanup::nome_arquivo_limpeza(a, ativo), double(i - 1) / std::max(n, 1) * 100.0,
                      QStringLiteral("Full check (every byte of both files is compared). Nothing is "
                                     "changed."));
                // A file of zero bytes needs no copy in the backup and no cleaning. It is set
                // apart before the comparison, so it does not show up among the rejected folders.
                const platform::EstadoArquivo e = platform::estado_arquivo(a);
                if (e.existe && e.eh_arquivo && e.tamanho == 0) {
                    ja_vazias.insert(a);
                    continue;
                }
                platform::EstadoArquivo verificado;
                bool identica = false;
                // A file that cannot be measured is never taken as empty: the test rejects it.
                if (e.existe && e.eh_arquivo) {
                    // The comparison gets the wrapped pump, so a cancel takes effect in the middle
                    // of a large file and not only between folders.
                    const cleanup::CopiaIdentica c =
                        cleanup::copia_identica_no_backup(a, par.valor.caminho_backup, callback(i, n), bomba);
                    identica = c.identica;
                    // The state is taken from the comparison, not from the measurement above, so
                    // the size shown later is that of the file as it was compared.
                    if (identica)
                        verificado = c.estado;
                }
                // A rejected folder goes only into the list for the question. It stays in
                // arquivos_selecionados, and that is how it falls back to the cleaning by date.
                if (identica)
                    esvaziar_itens.append({a, par.valor.caminho_backup, verificado.tamanho});
                else
                    rejeitadas << par.valor.caminho_relativo;
            }
        } catch (...) {
            // The progress is closed before the exception goes on, so it is no longer open when
            // the error or cancel reaches the window.
            fechar();
            throw;
        }
        fechar();
    }

    // 4. Folders without an identical copy.
    if (!rejeitadas.isEmpty() &&
        !sim_nao(
            QStringLiteral("Backup not identical in some folders"),
            QStringLiteral("These folders do NOT have an identical copy in the Backup (they don't exist there or the "
                           "size/content is different):\n\n") +
                lista_limitada(rejeitadas, 10) +
                QStringLiteral("\n\nFor safety they will NOT be emptied entirely. They go through the normal "
                               "time-based cleanup, with the Backup count check.\n\nDo you want to continue this "
                               "way?")))
        return {};

    // 5. Split.
    QSet<QString> retiradas_do_prazo = ja_vazias;
    // The two groups leave the date-based list together. Of 5 chosen folders with 1 empty and 2
    // identical to the backup, 2 go on to be cleaned by date; no folder is handled both ways.
    for (const ItemEsvaziar &it : std::as_const(esvaziar_itens))
        retiradas_do_prazo.insert(it.caminho);
    QStringList por_data;
    for (const QString &a : std::as_const(arquivos_selecionados))
        if (!retiradas_do_prazo.contains(a))
            por_data << a;
    arquivos_selecionados = por_data;
    // Files that were already empty are in neither list, so when nothing else was chosen there is
    // nothing to compare or ask.
    if (arquivos_selecionados.isEmpty() && esvaziar_itens.isEmpty()) {
        return fim_caixa(Caixa::Informacao, QStringLiteral("Nothing to do"),
                         QStringLiteral("The chosen folders are already empty. Nothing was changed."));
    }

    // 6. Count comparison of the time-based folders.
    cleanup::ComparacaoContagem comparacao;
    abrir(QStringLiteral("Checking against the backup"));
    try {
        cleanup::AcompanhamentoContagem ac;
        // The count uses the wrapped callbacks for reading and for moving between files, so it can
        // be cancelled at both points.
        ac.etapa = etapa;
        ac.callback = callback;
        ac.bomba_leitura = bomba;
        ac.bomba_arquivo = bomba;
        const Resultado<cleanup::ComparacaoContagem> c =
            cleanup::comparar_contagem_pastas_selecionadas(ativo, backup, arquivos_selecionados, ac);
        if (!c)
            throw ErroFluxo{c.erro};
        comparacao = c.valor;
    } catch (...) {
        fechar();
        throw;
    }
    fechar();
    // What an earlier slimming against this same backup took out of a file (the journal's
    // confirmed lines) explains that much of its difference: an interrupted run can finish.
    {
        // Entries are matched by the path relative to the profile, the same form that the count
        // comparison reports.
        const std::map<QString, qint64> ja_apagadas = mailstore::apagadas_confirmadas(ativo, backup);
        QList<cleanup::DivergenciaContagem> restantes;
        for (const cleanup::DivergenciaContagem &d : std::as_const(comparacao.divergencias)) {
            const auto it = ja_apagadas.find(d.caminho_relativo);
            // The sum has to match exactly. With 80 emails now, 20 confirmed as deleted and 100 in
            // the backup, the difference is explained and dropped; with 79 now it stays and the
            // user is asked. The total grows by the same 20 so that both sides agree in the
            // messages.
            if (it != ja_apagadas.end() && d.qtd_a + it->second == d.qtd_b) {
                comparacao.total_a += it->second;
                continue;
            }
            restantes.append(d);
        }
        comparacao.divergencias = restantes;
    }

    // 7. Decision on a difference; the backup's date bounds every date-based cut-off.
    bool prosseguir_com_divergencia = false;
    std::optional<QDateTime> data_backup_ref;
    // The user's consent is remembered because it changes more than the wording: it also forces
    // the limit of seven days on the cut-off and is written to the journal.
    if (!comparacao.divergencias.isEmpty()) {
        if (!p.prosseguir_com_divergencia || !p.prosseguir_com_divergencia(comparacao))
            return {};
        prosseguir_com_divergencia = true;
    }
    if (!arquivos_selecionados.isEmpty()) {
        // Whenever a folder is to be cleaned by date, the backup's date is known from here on; the
        // cut-off and the confirmation read it without testing again. Folders emptied whole do not
        // need it, as their content was compared byte by byte.
        data_backup_ref = cleanup::obter_data_do_backup(backup);
        if (!data_backup_ref) {
            return fim_caixa(
                Caixa::Aviso, QStringLiteral("Couldn't determine the Backup date"),
                (prosseguir_com_divergencia
                     ? QStringLiteral("To proceed with a count difference, I need to know when the Backup was made "
                                      "(to protect the emails that arrived after it) and I couldn't find out.")
                     : QStringLiteral("To clean by date, I need to know when the Backup was made (to protect the "
                                      "emails that arrived after it) and I couldn't find out.")) +
                    QStringLiteral("\n\nNothing was deleted. Redo the Backup and try again."));
        }
    }

    // 8. Backup check box.
    const qsizetype n_esvaziar = esvaziar_itens.size();
    const QString abrir_offline =
        QStringLiteral("\n\nI recommend that you open the Backup in Thunderbird now and take a visual look before "
                       "continuing.\nIt will open in offline mode (it neither sends nor receives messages).");
    {
        QString titulo, texto;
        // The difference is tested first, so a run that has one never gets the text saying that
        // the counts matched, even if it also has folders to empty.
        if (prosseguir_com_divergencia) {
            titulo = QStringLiteral("Backup check");
            texto = QStringLiteral("You chose to proceed even with the difference in the email count (%1 in the "
                                   "current profile vs %2 in the Backup, in the selected folders).")
                        .arg(comparacao.total_a)
                        .arg(comparacao.total_b) +
                    abrir_offline;
        } else if (arquivos_selecionados.isEmpty()) {
            titulo = QStringLiteral("Backup check");
            texto = QStringLiteral("The %1 folder(s) you chose to empty have an identical copy in the Backup "
                                   "(every byte of both files was compared).")
                        .arg(n_esvaziar) +
                    abrir_offline;
        } else {
            titulo = QStringLiteral("Automatic check OK");
            texto = QStringLiteral("The email count matched 100% between the active profile and the backup (%1 "
                                   "email(s) \nin the selected folders, on both sides).\n\nI recommend that you "
                                   "now open, in Thunderbird, the backup test we just made \nand take a visual "
                                   "look to see if everything is right, before continuing.\nIt will open in "
                                   "offline mode (it neither sends nor receives messages).")
                        .arg(comparacao.total_a);
        }
        // Only for a mixed run: when there are no date-based folders, the main text already speaks
        // of the emptied ones.
        if (n_esvaziar > 0 && !arquivos_selecionados.isEmpty())
            texto += QStringLiteral("\n\nIn addition, %1 folder(s) checked to empty entirely have an identical "
                                    "copy in the Backup (every byte compared).")
                         .arg(n_esvaziar);
        if (!p.conferir_backup || !p.conferir_backup(titulo, texto))
            return {};
    }

    // 9. Cut-off.
    const QDateTime agora = relogio();
    QString opcao_escolhida;
    QDateTime data_corte;
    bool corte_limitado_pelo_backup = false;
    if (!arquivos_selecionados.isEmpty()) {
        // A fixed cut-off replaces the question about the period. Its date also becomes the text
        // used as the choice in the messages and the journal.
        if (entrada.corte_fixo) {
            opcao_escolhida = entrada.corte_fixo->toString(QStringLiteral("yyyy-MM-dd"));
        } else {
            const std::optional<QString> periodo = p.escolher_periodo ? p.escolher_periodo() : std::nullopt;
            if (!periodo || periodo->isEmpty())
                return {};
            opcao_escolhida = *periodo;
        }
        if (entrada.corte_fixo) {
            data_corte = *entrada.corte_fixo;
        } else {
            const Resultado<QDateTime> c = calcular_data_corte(opcao_escolhida, agora);
            if (!c)
                throw ErroFluxo{c.erro};
            data_corte = c.valor;
        }
        // The minimum can only move the cut-off back, so it keeps more and never less. With a keep
        // period of 15 days it changes nothing, since 15 days ago is already earlier than 7.
        if (prosseguir_com_divergencia)
            data_corte = std::min(data_corte, agora.addDays(-7));
        // One day before the backup is the latest cut-off allowed. On 30 June with 7 days to keep,
        // the cut-off is 23 June; a backup of 20 June moves it to 19 June and sets the flag that
        // explains this in the confirmation.
        const QDateTime limite_backup = data_backup_ref->addDays(-1);
        if (limite_backup < data_corte) {
            data_corte = limite_backup;
            corte_limitado_pelo_backup = true;
        }
    } else {
        // No folder is cleaned by date in this case, so no email is judged by this cut-off; both
        // values are filled because the plan, the run and the journal expect them.
        opcao_escolhida = QStringLiteral("empty entirely");
        data_corte = agora;
    }

    // 10. Preview.
    qint64 total_fronteira_apagar = 0, total_fronteira_bytes = 0;
    // Each entry pairs a file with the number of bytes that would remain in it, which is the size
    // of the copy to be written.
    QList<std::pair<QString, qint64>> necessidades_espaco;
    QStringList ilegiveis;
    PlanoEmagrecimento plano;
    abrir(QStringLiteral("Preparing the cleanup"));
    try {
        AcompanhamentoPlano ap;
        ap.etapa = etapa;
        ap.nome_arquivo = nome_arquivo;
        ap.bomba = bomba;
        const Resultado<PlanoEmagrecimento> rp = montar_plano_emagrecimento(arquivos_selecionados, data_corte, ap);
        if (!rp)
            throw ErroFluxo{rp.erro};
        plano = rp.valor;
        // The plan is built from the date-based files only, so the folders to empty are added by
        // hand; without this line the run would not receive them.
        plano.esvaziar_inteiro = esvaziar_itens;
        const int n = int(plano.processar_fronteira.size());
        for (int i = 1; i <= n; ++i) {
            const QString &c = plano.processar_fronteira[i - 1].caminho;
            etapa(QStringLiteral("Calculating what will be deleted — folder %1 of %2").arg(i).arg(n), nome_arquivo(c),
                  double(i - 1) / std::max(n, 1) * 100.0,
                  QStringLiteral("I'm only reading and counting. Nothing is being deleted in this step."));
            const QString nome = QFileInfo(c).fileName();
            // The same cut-off as in the run is used, so that the totals in the confirmation
            // describe the deletion that follows. The file name is captured by value for the
            // progress text.
            const Resultado<PreviaFronteira> r = calcular_seria_apagado_fronteira(
                c, data_corte, bomba, [&a, nome](qint64 lidas, qint64 pos, qint64 tamanho) {
                    if (a.execucao.detalhe)
                        a.execucao.detalhe(QStringLiteral("%1 — reading the email dates: %2% (%3 emails read)")
                                               .arg(nome)
                                               .arg(std::min<qint64>(100, pos * 100 / std::max<qint64>(tamanho, 1)))
                                               .arg(lidas),
                                           std::nullopt);
                });
            if (!r) {
                // One folder that cannot be read does not end the flow, unlike a plan that cannot
                // be built. Its message is kept for the confirmation, and it adds nothing to the
                // totals.
                ilegiveis << r.erro;
                continue;
            }
            total_fronteira_apagar += r.valor.apagar;
            total_fronteira_bytes += r.valor.tamanho_apagar;
            const platform::EstadoArquivo e = platform::estado_arquivo(c);
            // A file from which nothing leaves needs no new copy. For one of 1000 MB with 300 MB
            // to delete the entry is 700 MB; the lower bound of 0 covers a file that shrank
            // between the two readings.
            if (r.valor.apagar > 0 && e.existe)
                necessidades_espaco.append({c, std::max<qint64>(e.tamanho - r.valor.tamanho_apagar, 0)});
        }
    } catch (...) {
        fechar();
        throw;
    }
    fechar();

    // 11. Totals.
    qint64 total_inteiro_qtd = 0, total_inteiro_bytes = 0, bytes_esvaziar = 0;
    // Emails to delete come from two sources: whole files, already counted by the plan, and files
    // that straddle the cut-off, counted by the preview. Folders to empty have only their bytes
    // added up, since their emails were not counted.
    for (const ItemApagarInteiro &it : std::as_const(plano.apagar_inteiro)) {
        total_inteiro_qtd += it.qtd;
        total_inteiro_bytes += it.tamanho;
    }
    for (const ItemEsvaziar &it : std::as_const(esvaziar_itens))
        bytes_esvaziar += it.tamanho;
    const qint64 total_apagar_qtd = total_inteiro_qtd + total_fronteira_apagar;
    const qint64 total_apagar_bytes = total_inteiro_bytes + total_fronteira_bytes;
    const QString parte_ilegiveis =
        ilegiveis.isEmpty() ? QString()
                            : QStringLiteral("These folders couldn't be read and will be left untouched:\n") +
                                  lista_limitada(ilegiveis, 8) + QStringLiteral("\n\n");
    // Both conditions are needed: a run that only empties folders has a count of zero and must
    // still go on. If some folders were unreadable, that is reported instead of "nothing to
    // delete".
    if (total_apagar_qtd == 0 && esvaziar_itens.isEmpty()) {
        if (!ilegiveis.isEmpty()) {
            return fim_caixa(Caixa::Aviso, QStringLiteral("Some folders couldn't be read"),
                             parte_ilegiveis + QStringLiteral("Nothing was changed."));
        }
        // After a count difference the message gives the date and not the chosen period, because
        // the cut-off may have been moved earlier than the period says.
        return fim_caixa(
            Caixa::Informacao, QStringLiteral("Nothing to delete"),
            prosseguir_com_divergencia
                ? QStringLiteral("I didn't find any email that can be safely deleted in the selected folders of the "
                                 "active profile (nothing from ") +
                      data_texto(data_corte) +
                      QStringLiteral(" onward is deleted when the Backup count doesn't match). Nothing was changed.")
                : QStringLiteral("I didn't find any email older than \"") + opcao_escolhida +
                      QStringLiteral("\" in the selected folders of the active profile. Nothing was changed."));
    }

    // 12. Free disk space.
    QStringList sem_espaco;
    for (const auto &[caminho, ficam] : std::as_const(necessidades_espaco)) {
        const cleanup::EspacoRegravacao esp = cleanup::verificar_espaco_para_regravar(caminho, ficam);
        // When the free space cannot be determined it is shown as 0.
        if (!esp.tem_espaco)
            sem_espaco << relativo(caminho, ativo) + QStringLiteral(" — needs ~") + format_bytes(esp.necessario) +
                              QStringLiteral(", ") + format_bytes(esp.livre.value_or(0)) + QStringLiteral(" free");
    }
    // A yes here does not take the folders out of the plan; the run receives the same plan either
    // way.
    if (!sem_espaco.isEmpty() &&
        !sim_nao(
            QStringLiteral("Low free disk space"),
            QStringLiteral("To remove only the old emails from a large file, the program writes a new copy with only "
                           "what stays and then swaps it for the original. This requires free space on the same disk, "
                           "and these folders don't have it right now:\n\n") +
                lista_limitada(sem_espaco, 8) +
                QStringLiteral("\n\nIf you continue, these folders will be SKIPPED (left intact) and the others will "
                               "be cleaned. Free space is checked again before each folder, and grows as the first "
                               "ones are cleaned.\n\nTip: for a folder you want to delete completely (Trash, for "
                               "example), \"Empty entirely\" doesn't need free space.\n\nDo you want to continue "
                               "anyway?")))
        return {};

    // 13. Confirmation.
    QString texto;
    // The text is put together from the parts that apply, so a run that only empties folders says
    // nothing of dates or of the chosen cut-off.
    if (total_apagar_qtd > 0) {
        texto += QStringLiteral("This will delete %1 email(s) (~").arg(total_apagar_qtd) +
                 format_bytes(total_apagar_bytes) +
                 QStringLiteral(") from the folders you checked in the ACTIVE profile, keeping everything from the "
                                "chosen cutoff onward (\"") +
                 opcao_escolhida + QStringLiteral("\").\n\n");
        if (corte_limitado_pelo_backup)
            texto += QStringLiteral("The Backup was made on ") + data_texto(*data_backup_ref) +
                     QStringLiteral(", so nothing from ") + data_texto(data_corte) +
                     QStringLiteral(" onward will be deleted.\n\n");
        texto += QStringLiteral("Only emails that the Backup holds byte for byte will leave; any other stays in the "
                                "profile.\n\n");
    }
    if (!esvaziar_itens.isEmpty()) {
        QStringList nomes;
        // Size and path are shown for each folder, up to eight of them; the total in the sentence
        // before covers all.
        for (const ItemEsvaziar &it : std::as_const(esvaziar_itens))
            nomes << relativo(it.caminho, ativo) + QStringLiteral(" (") + format_bytes(it.tamanho) + u')';
        texto += QStringLiteral("I will EMPTY ENTIRELY %1 folder(s) (~").arg(esvaziar_itens.size()) +
                 format_bytes(bytes_esvaziar) +
                 QStringLiteral("), deleting all their emails without looking at the date (each has an identical copy "
                                "in the Backup):\n") +
                 lista_limitada(nomes, 8) + QStringLiteral("\n\n");
    }
    // Empty when every folder could be read, so it adds nothing then.
    texto += parte_ilegiveis;
    if (prosseguir_com_divergencia)
        texto += QStringLiteral("⚠️ WARNING: the Backup count does not match the current profile (you chose to "
                                "proceed at your own risk). For safety, nothing from ") +
                 data_texto(data_corte) +
                 QStringLiteral(" onward will be deleted (last 7 days and everything that arrived after the Backup), "
                                "and older emails that are not in the Backup stay in the profile.\n\nThis action "
                                "cannot be undone in the active profile. Are you sure you want to continue?");
    else
        texto += QStringLiteral("These emails are already safe in the confirmed backup -- this deletion only affects "
                                "the profile you use day to day, to make Thunderbird lighter.\n\nThis action cannot be "
                                "undone in the active profile (but everything remains intact in the backup). Are you "
                                "sure you want to continue?");
    // The last question before the profile is changed: declining, or having no callback for it,
    // still ends the flow without a deletion.
    if (!sim_nao(QStringLiteral("Confirm cleaning the active profile?"), texto))
        return {};
    // " Check again " may have started Thunderbird on the backup, or the user on the profile.
    if (!thunderbird_fechado())
        return {};

    // 14. Run, 15. journal, under the busy flag.
    EstatisticasEmagrecimento est;
    {
        // The braces set how long this lasts: the mark is released after the journal entry, not
        // right after the deletion.
        const mailstore::GuardaArmazemOcupado ocupado(
            QStringLiteral("the profile slimming is deleting old mail from the active profile in the window"));
        abrir(QStringLiteral("Cleaning the profile"));
        // The clock is read again because the user may have spent a long time on the questions.
        // The cut-off is not recomputed, so what was confirmed is what is applied.
        est = executar_emagrecimento(plano, data_corte, relogio(), ativo, backup, execucao);
        fechar();
        // Written from the statistics whatever they say, so a run that stopped with an error or
        // was cancelled half-way is recorded with what it had deleted by then.
        registrar_acao_recuperacao(
            QString::fromLatin1(TIPO_EMAGRECIMENTO_PERFIL),
            QStringLiteral("Cleaned %1 old email(s) from the active profile").arg(est.apagadas),
            detalhes_emagrecimento(est, opcao_escolhida, backup, prosseguir_com_divergencia).para_json());
    }

    // 16. Summary.
    QString resumo;
    QString titulo;
    // The most serious outcome decides the title: error, then cancel, then files that failed, then
    // success. The counts added after this chain appear in all four cases.
    if (est.erro) {
        titulo = QStringLiteral("Cleanup stopped");
        resumo = QStringLiteral("🛑 The cleanup stopped because of an error:\n") + *est.erro +
                 QStringLiteral("\n\nWhat had already been cleaned stays clean; the file being processed and "
                                "everything else were left intact.\n\n• Emails deleted before it stopped: %1")
                     .arg(est.apagadas);
    } else if (est.cancelado) {
        titulo = QStringLiteral("Cleanup canceled");
        resumo =
            QStringLiteral("⏹️ Cleanup CANCELED by you.\n\nWhat had already been cleaned stays clean; the file "
                           "being processed and everything else were left intact.\n\n• Emails deleted so far: "
                           "%1")
                .arg(est.apagadas);
    } else if (!est.falhas.isEmpty()) {
        titulo = QStringLiteral("Cleanup complete");
        resumo =
            QStringLiteral("⚠️ Cleanup finished, but some files could not be processed.\n\n• Emails deleted: %1")
                .arg(est.apagadas);
    } else {
        titulo = QStringLiteral("Cleanup complete");
        resumo =
            QStringLiteral("✅ Active profile slimmed down successfully!\n\n• Emails deleted: %1").arg(est.apagadas);
    }
    resumo += QStringLiteral("\n• Whole-month files removed: %1\n").arg(est.arquivos_removidos);
    // Lines whose count is zero are left out, except for the whole-month files, which are always
    // reported.
    if (est.pastas_esvaziadas != 0)
        resumo += QStringLiteral("• Folders emptied entirely: %1 (~").arg(est.pastas_esvaziadas) +
                  format_bytes(est.bytes_liberados) + QStringLiteral(" freed)\n");
    if (est.nao_verificadas != 0)
        resumo += QStringLiteral("• Old emails kept because the Backup has no identical copy of them: %1\n")
                      .arg(est.nao_verificadas);
    // The number covers every failure, but only the first ten are listed.
    if (!est.falhas.isEmpty())
        resumo += QStringLiteral("\n🛑 %1 file(s) could not be processed (they remain intact, nothing was lost):\n")
                      .arg(est.falhas.size()) +
                  est.falhas.mid(0, 10).join(u'\n');
    resumo += QStringLiteral("\n\n⚠️ Close and reopen Thunderbird now to see the changes.");
    FimEmagrecimento fim = fim_caixa(Caixa::Informacao, titulo, resumo);
    // Set for a run that stopped or was cancelled too: it says that the deletion was started, and
    // est tells how it ended.
    fim.executou = true;
    fim.est = est;
    return fim;
}

} // namespace

// The entry point for the window: it returns a result even when something in the flow throws.
// ErroFluxo needs its own handler because it does not derive from std::exception, and the
// catch-all stays last.
FimEmagrecimento emagrecer_perfil(const EntradaEmagrecimento &entrada, const PerguntasEmagrecimento &perguntas,
                                  const AcompanhamentoEmagrecimento &acomp) {
    try {
        return fluxo(entrada, perguntas, acomp);
    } catch (const ErroFluxo &e) {
        return fim_caixa(Caixa::Aviso, QStringLiteral("Slimming stopped"),
                         e.texto + QStringLiteral("\n\nNothing was changed in the profile."));
    } catch (const mailstore::LimpezaCancelada &) {
        // This is a cancel that arrived as an exception. One that the run reports in est.cancelado
        // goes through the normal summary instead, with executou set.
        FimEmagrecimento f = fim_caixa(Caixa::Informacao, QStringLiteral("Canceled"), TEXTO_EMAGRECIMENTO_CANCELADO);
        f.cancelado = true;
        return f;
    } catch (const std::exception &e) {
        return fim_caixa(Caixa::Aviso, QStringLiteral("Slimming stopped"),
                         QString::fromUtf8(e.what()) + QStringLiteral("\n\nNothing was changed in the profile."));
    } catch (...) {
        return fim_caixa(Caixa::Aviso, QStringLiteral("Slimming stopped"),
                         QStringLiteral("Unexpected error.\n\nNothing was changed in the profile."));
    }
}

} // namespace slimming
