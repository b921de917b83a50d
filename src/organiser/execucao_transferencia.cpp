/*
 * Runs a copy or move of mail into the Year/Month folders, either for one chosen file or for a
 * list of tasks. Each run takes the profile lock, then checks Thunderbird and the source files,
 * and returns with `recusa` set if a check fails. After that, errors go to `erro`, and encerrar
 * still runs to journal what was written and remove outdated indexes. The passes report through
 * pointers into the ResultadoTransferencia, so their counts and touched files survive an exception
 * half-way.
 */
#include "organiser/execucao_transferencia.h"

#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "organiser/estrutura_organizada.h"
#include "organiser/relatorio_transferencia.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "profiles/folder_tree.h"
#include "profiles/thunderbird_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

// Rethrows the exception to sort it by type, so `e` must not be null. The memory case stands
// before std::exception, its base class, which would otherwise catch it first.
QString texto_excecao(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc &) {
        return QStringLiteral("There wasn't enough memory (RAM) on this machine to finish.");
    } catch (const std::exception &ex) {
        return QStringLiteral("Unexpected error: ") + QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("Unexpected error.");
    }
}

namespace {

// Whether Thunderbird runs; a process table that cannot be read answers "open", so
// that nothing moves on a guess.
bool thunderbird_roda(const AcompanhamentoTransferencia &a) {
    // A probe supplied by the caller replaces the real process check; em_uso below does the same
    // for files.
    return a.thunderbird_aberto ? a.thunderbird_aberto() : thunderbird_aberto();
}

bool em_uso(const AcompanhamentoTransferencia &a, const QString &caminho) {
    return a.arquivo_em_uso ? a.arquivo_em_uso(caminho) : mailstore::arquivo_em_uso_por_outro_processo(caminho);
}

// Keeps the first occurrence of each label and the order in which they came.
QStringList sem_repeticao(const QStringList &itens) {
    QStringList r;
    for (const QString &i : itens)
        if (!r.contains(i))
            r.append(i);
    return r;
}

const QString TITULO_PERFIL_OCUPADO = QStringLiteral("Another operation is running");

// Fills the context with pointers into `r`, so `r` must stay in place for as long as the context
// is used. The caller builds it once per run, and all passes add to the same counts, sets and
// lists.
ContextoTransferencia contexto(const QString &caminho_local_folders, const QString &modo, bool manter_48h,
                               const AcompanhamentoTransferencia &a, ResultadoTransferencia &r) {
    ContextoTransferencia ctx;
    ctx.caminho_local_folders = caminho_local_folders;
    ctx.modo = modo;
    ctx.manter_48h = manter_48h;
    // Read once per run, so that every pass measures age against the same moment.
    ctx.agora = a.agora ? a.agora() : agora_relogio_local();
    ctx.mapa_meses = mapa_meses_padrao();
    ctx.bomba = a.bomba;
    ctx.processar_eventos = a.processar_eventos;
    ctx.progresso = a.progresso;
    ctx.arquivos_tocados = &r.arquivos_tocados;
    ctx.contagem_destino = &r.contagem_destino;
    ctx.contagem_ja_arquivadas = &r.contagem_ja_arquivadas;
    ctx.origens_ilegiveis = &r.ilegiveis;
    ctx.falhas_escrita = &r.falhas_escrita;
    // One key marks the whole run. An existing key is kept, and the part counter below is shared,
    // so later passes continue its numbering.
    if (r.execucao.isEmpty())
        r.execucao = nova_chave_execucao_remocao();
    ctx.execucao = r.execucao;
    ctx.proxima_parte = &r.partes;
    ctx.origens = &r.origens;
    ctx.contagem_no_diario = &r.contagem_no_diario;
    ctx.ja_arquivadas_no_diario = &r.ja_arquivadas_no_diario;
    return ctx;
}

// The text is set before events are processed, which lets the window show it before the long work
// starts.
void mostrar(const AcompanhamentoTransferencia &a, const QString &texto) {
    if (a.mensagem)
        a.mensagem(texto);
    if (a.processar_eventos)
        a.processar_eventos();
}

// What every run does at its end, an error included: what was written is real,
// so it is journalled, and Thunderbird rebuilds the indexes of the changed files.
// What a count holds beyond another (a line of the move's own already journalled it).
ContagemDestino alem_de(const ContagemDestino &tudo, const ContagemDestino &ja) {
    ContagemDestino r;
    // With 10 counted and 4 already journalled, 6 remain. A key with nothing left is omitted, so a
    // fully journalled run yields an empty map and no second entry for the same messages.
    for (const auto &[chave, n] : tudo) {
        const auto it = ja.find(chave);
        const qint64 resto = n - (it == ja.end() ? 0 : it->second);
        if (resto > 0)
            r[chave] = resto;
    }
    return r;
}

// Logs the write failures, journals what is not yet in the journal, then clears the indexes. It
// reads everything from `r`, so it works the same after a full run, a failed pass or an exception.
void encerrar(const QString &modo, const AcompanhamentoTransferencia &a, ResultadoTransferencia &r) {
    for (const FalhaEscritaTransferencia &f : std::as_const(r.falhas_escrita)) {
        // `origem` separates a source that could not be cleaned up from a destination that could
        // not be written; the first needs two counts, for messages put back and messages left in
        // both places.
        if (f.origem)
            qWarning("%s",
                     qUtf8Printable(QStringLiteral("🛑 The source \"%1\" could not be cleaned up (%2): %3 "
                                                   "message(s) stand only in it again (their new copies were "
                                                   "taken out of the month files), %4 stand in both places")
                                        .arg(platform::nome_para_exibir(QDir::toNativeSeparators(f.caminho)), f.motivo)
                                        .arg(f.desfeitas)
                                        .arg(f.mensagens)));
        else
            qWarning("%s", qUtf8Printable(
                               QStringLiteral("🛑 %1 message(s) not transferred, \"%2\" could not be written: %3")
                                   .arg(f.mensagens)
                                   .arg(platform::nome_para_exibir(QDir::toNativeSeparators(f.caminho)), f.motivo)));
    }
    registrar_transferencia(modo, alem_de(r.contagem_destino, r.contagem_no_diario),
                            alem_de(r.contagem_ja_arquivadas, r.ja_arquivadas_no_diario), sem_repeticao(r.origens));
    // Thunderbird is looked for again here, because it may have been started while the run was
    // going on.
    r.indices = limpar_indices_msf(r.arquivos_tocados, [&a] { return thunderbird_roda(a); });
}

} // namespace

// Removes the ".msf" file beside each changed mbox, so that no index describes the old content.
// Nothing is removed while Thunderbird is open; the result then says so and the lists stay empty.
// A file without an index counts neither as removed nor as failed.
LimpezaIndices limpar_indices_msf(const std::set<QString> &arquivos_tocados,
                                  const std::function<bool()> &thunderbird_aberto) {
    LimpezaIndices r;
    // The parameter hides the free function of the same name, hence the `::`; without it the
    // fallback would call the empty std::function and throw.
    r.thunderbird_aberto = thunderbird_aberto ? thunderbird_aberto() : ::thunderbird_aberto();
    if (r.thunderbird_aberto)
        return r;
    for (const QString &caminho : arquivos_tocados) {
        const QString msf = caminho + QStringLiteral(".msf");
        if (platform::tipo_entrada(msf) == platform::TipoEntrada::Nada)
            continue;
        if (platform::remover_arquivo(msf))
            ++r.removidos;
        else
            r.falhas.append(msf);
    }
    return r;
}

// Merges two counts into one journal line: messages written, and messages whose identical copy was
// already filed. With 8 written and 2 already filed the total is 10, while the summary says 8 and
// mentions the 2 separately. Gives none when both counts are empty or when either set of details
// cannot be built.
std::optional<LinhaTransferencia> montar_linha_transferencia(const QString &modo,
                                                             const ContagemDestino &contagem_destino,
                                                             const ContagemDestino &contagem_ja_arquivadas,
                                                             const QStringList &origens) {
    if (contagem_destino.empty() && contagem_ja_arquivadas.empty())
        return std::nullopt;
    std::optional<DetalhesTransferencia> d = montar_detalhes_transferencia(modo, contagem_destino, origens);
    const std::optional<DetalhesTransferencia> ja =
        montar_detalhes_transferencia(modo, contagem_ja_arquivadas, origens);
    if (!d || !ja)
        return std::nullopt;
    // Saved before the already filed messages are added to the total, because the summary opens
    // with the written ones alone.
    const qint64 escritas = d->total;
    // The suffix keeps these entries apart from the written ones when both have the same
    // destination.
    for (const DestinoTransferencia &item : ja->destinos)
        d->destinos.append({item.destino + SUFIXO_JA_ARQUIVADAS, item.qtd});
    d->total += ja->total;
    const bool mover = modo == MODO_MOVER;
    QString resumo = (mover ? QStringLiteral("Moved") : QStringLiteral("Copied")) + u' ' + QString::number(escritas) +
                     QStringLiteral(" email(s) to the Year/Month folders");
    if (ja->total > 0)
        resumo += QStringLiteral("; %1 removed from the source: an identical copy was already filed").arg(ja->total);
    return LinhaTransferencia{resumo, *d};
}

// Uses the plain journal line when no message was already filed, and the merged line otherwise.
void registrar_transferencia(const QString &modo, const ContagemDestino &contagem_destino,
                             const ContagemDestino &contagem_ja_arquivadas, const QStringList &origens) {
    if (contagem_ja_arquivadas.empty()) {
        registrar_transferencia_recuperacao(modo, contagem_destino, origens);
        return;
    }
    try {
        const std::optional<LinhaTransferencia> l =
            montar_linha_transferencia(modo, contagem_destino, contagem_ja_arquivadas, origens);
        if (!l)
            return;
        registrar_acao_recuperacao(
            QLatin1StringView(modo == MODO_MOVER ? TIPO_TRANSFERENCIA_MOVER : TIPO_TRANSFERENCIA_COPIAR), l->resumo,
            l->detalhes.para_json());
    } catch (...) {
        // The journal never stops a run that already changed files.
    }
}

// The order of the checks decides which reason the user reads: the lock, then Thunderbird, then
// the file in use, then the file missing. Both lock results stay in scope until the return, so
// they cover encerrar too.
ResultadoTransferencia executar_transferencia_manual(const EntradaTransferenciaManual &e,
                                                     const AcompanhamentoTransferencia &a) {
    ResultadoTransferencia r;
    // Labels of the categories and accounts the run is about, for the journal and the summary.
    for (const PassadaTransferencia &p : e.passadas) {
        if (const auto *s = std::get_if<PassadaSimples>(&p)) {
            r.origens.append(s->categoria + QStringLiteral(" / ") + s->nome_conta);
            continue;
        }
        const auto &pa = std::get<PassadaAuto>(p);
        // An automatic pass has no single account, so its labels come from the detected counts,
        // plus the "Unidentified" folder when some messages matched no account.
        for (const ChaveCategoriaConta &k : pa.contagens.chaves())
            r.origens.append(k.first + QStringLiteral(" / ") + k.second);
        if (pa.nao_identificadas.value_or(0) != 0)
            r.origens.append(QStringLiteral("Local Folders / ") + NOME_PASTA_NAO_IDENTIFICADOS);
    }

    // Shared by the two cases with no usable destination: an empty path, and a folder that cannot
    // be created.
    const auto sem_pasta = [&] {
        return RecusaTransferencia{
            QStringLiteral("Process stopped by an error"),
            QStringLiteral("Couldn't create the folder \"%1\". Nothing was changed.")
                .arg(platform::nome_para_exibir(QDir::toNativeSeparators(e.caminho_local_folders))),
            true};
    };
    // Tested before the locks, which are taken by path.
    if (e.caminho_local_folders.isEmpty()) {
        r.recusa = sem_pasta();
        return r;
    }
    // The lock first: a second run is told who holds the profile, not that a file is busy.
    const mailstore::ResultadoTravaPerfil trava =
        mailstore::tomar_trava_perfil(e.caminho_local_folders, OPERACAO_TRANSFERENCIA);
    if (!trava) {
        r.recusa = RecusaTransferencia{TITULO_PERFIL_OCUPADO, trava.erro + QStringLiteral(" Nothing was changed.")};
        return r;
    }
    // A move rewrites the source: its profile too, when it is another one (the same one nests).
    const mailstore::ResultadoTravaPerfil trava_origem =
        mailstore::tomar_trava_perfil(e.caminho_arquivo, OPERACAO_TRANSFERENCIA);
    if (!trava_origem) {
        r.recusa =
            RecusaTransferencia{TITULO_PERFIL_OCUPADO, trava_origem.erro + QStringLiteral(" Nothing was changed.")};
        return r;
    }
    if (thunderbird_roda(a)) {
        r.recusa = RecusaTransferencia{QStringLiteral("Close Thunderbird first"),
                                       QStringLiteral("Thunderbird is open. Close it completely before continuing.")};
        return r;
    }
    if (em_uso(a, e.caminho_arquivo)) {
        r.recusa = RecusaTransferencia{
            QStringLiteral("File in use -- process cancelled"),
            QStringLiteral("That file is still being used by another program. NOTHING was changed. Close "
                           "Thunderbird completely and try again.")};
        return r;
    }
    // The file chosen must be there under its own bytes: a name that is not found moves nothing, and says so.
    if (!platform::estado_arquivo(e.caminho_arquivo).existe) {
        r.recusa = RecusaTransferencia{
            QStringLiteral("File not found"),
            QStringLiteral("\"%1\" is no longer there (it may have been moved or deleted). Nothing was changed.")
                .arg(platform::nome_para_exibir(QDir::toNativeSeparators(e.caminho_arquivo)))};
        return r;
    }
    // The last check, because it is the one that may create something: a run refused for any
    // earlier reason leaves no new folder behind.
    if (!platform::criar_pasta(e.caminho_local_folders).ok) {
        r.recusa = sem_pasta();
        return r;
    }

    const QString verbo_gerundio = e.modo == MODO_MOVER ? QStringLiteral("Moving") : QStringLiteral("Copying");
    const QString nome = QStringLiteral("\"") +
                         platform::nome_para_exibir(traduzir_nome_padrao(QFileInfo(e.caminho_arquivo).fileName())) +
                         QStringLiteral("\"");
    try {
        // Called once no refusal can follow. It sits inside the try, so an exception thrown by the
        // callback is reported like any other and encerrar still runs.
        if (a.ao_iniciar)
            a.ao_iniciar();
        ContextoTransferencia ctx = contexto(e.caminho_local_folders, e.modo, e.manter_48h, a, r);
        for (const PassadaTransferencia &p : e.passadas) {
            ResultadoSimples rp;
            if (const auto *s = std::get_if<PassadaSimples>(&p)) {
                mostrar(a, verbo_gerundio + QStringLiteral(" emails from ") + nome +
                               QStringLiteral(" to the account \"") + s->nome_conta + QStringLiteral("\"..."));
                // No filter and an empty filter are different things: the set is created before it
                // is filled, so an empty list still arrives as a filter, one that holds no
                // address.
                std::optional<QSet<QString>> filtro;
                if (s->filtro_emails) {
                    filtro.emplace();
                    // Lower case is the form in which the address helpers of this module return
                    // addresses.
                    for (const QString &em : *s->filtro_emails)
                        filtro->insert(em.toLower());
                }
                rp = processar_arquivo_mbox(e.caminho_arquivo, s->categoria, s->nome_conta, ctx, r.estatisticas, filtro,
                                            s->campo_filtro.value_or(CAMPO_FILTRO_PADRAO));
            } else {
                mostrar(a, verbo_gerundio + QStringLiteral(" emails from ") + nome +
                               QStringLiteral(" (detecting category and account automatically by email)..."));
                rp = processar_pasta_solta_automatico(e.caminho_arquivo, std::get<PassadaAuto>(p).contas_reais, ctx,
                                                      r.estatisticas);
            }
            // The first failed pass ends the run. Earlier passes keep their results, which
            // encerrar journals below.
            if (!rp) {
                r.erro = rp.erro;
                break;
            }
        }
    } catch (...) {
        r.erro = texto_excecao(std::current_exception());
    }
    encerrar(e.modo, a, r);
    return r;
}

// Takes one lock, on the destination profile, and checks all sources before the first task. A file
// that becomes busy later costs just its own task, while a failed task ends the run. An empty task
// list still passes through encerrar.
ResultadoTransferencia executar_transferencia_automatica(const EntradaTransferenciaAutomatica &e,
                                                         const AcompanhamentoTransferencia &a) {
    ResultadoTransferencia r;
    for (const TarefaTransferencia &t : e.tarefas)
        r.origens.append(t.categoria + QStringLiteral(" / ") + t.nome_conta);
    r.origens = sem_repeticao(r.origens);

    const mailstore::ResultadoTravaPerfil trava =
        mailstore::tomar_trava_perfil(e.caminho_local_folders, OPERACAO_TRANSFERENCIA);
    if (!trava) {
        r.recusa = RecusaTransferencia{TITULO_PERFIL_OCUPADO, trava.erro + QStringLiteral(" Nothing was changed.")};
        return r;
    }
    // Asked again under the lock: a Thunderbird started during a question is refused, not met as a busy file.
    if (thunderbird_roda(a)) {
        r.recusa = RecusaTransferencia{QStringLiteral("Close Thunderbird first"),
                                       QStringLiteral("Thunderbird is open. Close it completely before continuing.")};
        return r;
    }
    QStringList arquivos_travados;
    // A file used by several tasks is asked about once. All busy files are collected before
    // refusing, so the message can name them together and not one per attempt.
    for (const QString &c : arquivos_unicos_das_tarefas(e.tarefas))
        if (em_uso(a, c))
            arquivos_travados.append(c);
    if (!arquivos_travados.isEmpty()) {
        r.recusa = RecusaTransferencia{QStringLiteral("File in use -- process cancelled"),
                                       texto_arquivos_travados(arquivos_travados)};
        return r;
    }

    const int total = int(e.tarefas.size());
    const QString verbo_gerundio = e.modo == MODO_MOVER ? QStringLiteral("Moving") : QStringLiteral("Copying");
    try {
        if (a.ao_iniciar)
            a.ao_iniciar();
        ContextoTransferencia ctx = contexto(e.caminho_local_folders, e.modo, e.manter_48h, a, r);
        int indice = 0;
        for (const TarefaTransferencia &t : e.tarefas) {
            // Counts from 1 for the message, while the bar shows finished tasks: in the third of
            // four it stands at 2 of 4, and moves to 3 of 4 afterwards.
            ++indice;
            if (a.mensagem)
                a.mensagem(verbo_gerundio + QStringLiteral(" emails...  Please wait...\n\n") + t.categoria +
                           QStringLiteral(" — ") + t.nome_conta + QStringLiteral("\n(") + QString::number(indice) +
                           QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" — ") +
                           QString::number(percentual_tarefa(indice, total)) + QStringLiteral("%)"));
            if (a.barra)
                a.barra(indice - 1, total);
            if (a.processar_eventos)
                a.processar_eventos();
            // Asked again just before the task, since another program may have opened the file
            // after the first check. The account is noted as skipped and the bar still advances,
            // so it reaches the end.
            if (em_uso(a, t.caminho_mbox)) {
                r.contas_puladas.insert(t.categoria + QStringLiteral(" — ") + t.nome_conta);
                if (a.barra)
                    a.barra(indice, total);
                continue;
            }
            // Only the sent category has its own statistics here; any other category is added to
            // the received ones.
            EstatisticasTransferencia &estat = t.categoria == CATEGORIA_ENVIADAS ? r.enviados : r.recebidos;
            const ResultadoSimples rt = processar_arquivo_mbox(t.caminho_mbox, t.categoria, t.nome_conta, ctx, estat,
                                                               t.filtro_emails, CAMPO_FILTRO_PADRAO);
            // The bar is not advanced for a failed task, and the remaining tasks are not tried.
            if (!rt) {
                r.erro = rt.erro;
                break;
            }
            if (a.barra)
                a.barra(indice, total);
            if (a.processar_eventos)
                a.processar_eventos();
        }
    } catch (...) {
        r.erro = texto_excecao(std::current_exception());
    }
    // Reached after an error as well: tasks finished before it have changed files, and those need
    // their journal entry and fresh indexes.
    encerrar(e.modo, a, r);
    return r;
}
