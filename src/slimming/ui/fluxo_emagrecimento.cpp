// The slimming members of AbaOrganizacao: the plan and the executor under the
// cleanup progress dialog, and the guided slimming of the active profile.
#include "organiser/ui/aba_organizacao.h"

#include "app/ui/caixas.h"
#include "app/ui/dialogos.h"
#include "cleanup/contagem_backup.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/journal.h"
#include "mailstore/naming.h"
#include "organiser/ui/atualizar_pastas.h"
#include "profiles/thunderbird_program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QSet>

namespace {

// In a Qt date format the letter case matters: MM is the month and mm the minutes, so 5 March 2024
// at 14:07 becomes 05/03/2024 14:07.
QString data_texto(const QDateTime &d) {
    return d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The path is worked out as text against base, and one outside base comes back with leading ".."
// parts. Native separators make it read as the user's system writes paths, so the result is for
// display.
QString relativo(const QString &caminho, const QString &base) {
    return QDir::toNativeSeparators(QDir(base).relativeFilePath(caminho));
}

// "• a\n• b" of the first `limite` items, then "\n... and N more".
QString lista_limitada(const QStringList &itens, int limite) {
    // With 12 items and a limite of 10 the text has ten bullets and then "... and 2 more". With
    // exactly 10 items there is no tail, and an empty list gives an empty string.
    QStringList linhas;
    for (int i = 0; i < std::min<int>(limite, itens.size()); ++i)
        linhas << QStringLiteral("• ") + itens[i];
    QString t = linhas.join(u'\n');
    if (itens.size() > limite)
        t += QStringLiteral("\n... and %1 more").arg(itens.size() - limite);
    return t;
}

// Shown when LimpezaCancelada reaches iniciar_fluxo_emagrecer_perfil. A cancel that the executor
// reports through est.cancelado gets the step 16 summary instead.
const QString TEXTO_CANCELADO = QStringLiteral("You canceled. Nothing was changed in the profile.");

// An ordinary error of a check or a preview: the wizard ends with it.
struct ErroFluxo {
    // Holds only the reason, because the handler appends the sentence saying that nothing was
    // changed. The type does not derive from std::exception, so it needs its own catch clause.
    QString texto;
};

} // namespace

// Wraps the planner of the same name in the slimming namespace and ties its reports to this
// widget's progress dialog. The planning is done there; this method only supplies the hooks.
Resultado<slimming::PlanoEmagrecimento> AbaOrganizacao::montar_plano_emagrecimento(const QStringList &arquivos_selecionados,
                                                                         const QDateTime &data_corte) {
    slimming::AcompanhamentoPlano a;
    a.etapa = [this](const QString &e, const QString &d, std::optional<double> p, std::optional<QString> av) {
        _limpeza_etapa(e, d, p, av);
    };
    // Set whether or not a cleanup is active, so the planner can ask for a file's display name in
    // both cases.
    a.nome_arquivo = [this](const QString &c) { return _limpeza_nome_arquivo(c); };
    // The pump is given only while a cleanup is active; otherwise the field keeps its default and
    // the planner gets no way to yield to the interface.
    if (_limpeza_ativa())
        a.bomba = [this] { _dar_folga_para_interface(); };
    return slimming::montar_plano_emagrecimento(arquivos_selecionados, data_corte, a);
}

// Counts what the cut-off would remove from one file. With no active cleanup it calls the plain
// form; otherwise it also passes a pump and a reading report, so that a long read keeps the dialog
// moving.
Resultado<slimming::PreviaFronteira> AbaOrganizacao::calcular_seria_apagado_fronteira(const QString &caminho_arquivo,
                                                                                     const QDateTime &data_corte) {
    if (!_limpeza_ativa())
        return slimming::calcular_seria_apagado_fronteira(caminho_arquivo, data_corte);
    // Taken once and captured by value, so the report does not work the name out again from the
    // path each time it is called.
    const QString nome = QFileInfo(caminho_arquivo).fileName();
    return slimming::calcular_seria_apagado_fronteira(
        caminho_arquivo, data_corte, [this] { _dar_folga_para_interface(); },
        [this, nome](qint64 lidas, qint64 pos, qint64 tamanho) {
            // The dialog pointer is tested on every report, and a report that finds no dialog is
            // dropped. The percentage is the position over the size, held to 100: position 250 of
            // 1000 shows 25%.
            if (_limpeza_progresso)
                _limpeza_progresso->definir_detalhe(QStringLiteral("%1 — reading the email dates: %2% (%3 emails read)")
                                                        .arg(nome)
                                                        .arg(std::min<qint64>(100, pos * 100 / tamanho))
                                                        .arg(lidas));
        });
}

// Runs the plan through slimming::executar_emagrecimento. Errors, cancellation and per-file
// failures come back inside the returned statistics, which step 16 of the flow reads.
slimming::EstatisticasEmagrecimento AbaOrganizacao::executar_emagrecimento_perfil(const QDateTime &data_corte,
                                                                                  const slimming::PlanoEmagrecimento &plano,
                                                                                  const QString &caminho_perfil_ativo,
                                                                                  const QString &caminho_perfil_backup) {
    slimming::AcompanhamentoExecucao a;
    a.nome_arquivo = [this](const QString &c) { return _limpeza_nome_arquivo(c); };
    // The hooks are chosen once, at this point, so the progress dialog has to be open before this
    // method is called. Without an active cleanup only the file name hook is set.
    if (_limpeza_ativa()) {
        a.etapa = [this](const QString &e, const QString &d, std::optional<double> p, std::optional<QString> av) {
            _limpeza_etapa(e, d, p, av);
        };
        // Updates the detail line and, only when a percentage comes with it, the bar. A report
        // without one leaves the bar where it was.
        a.detalhe = [this](const QString &d, std::optional<double> p) {
            if (!_limpeza_progresso)
                return;
            _limpeza_progresso->definir_detalhe(d);
            if (p)
                _limpeza_progresso->definir_percentual(*p);
        };
        // Two separate hooks: this one yields through the widget's own helper, while the next
        // drains the Qt event queue directly.
        a.bomba = [this] { _dar_folga_para_interface(); };
        a.processar_eventos = [] { QCoreApplication::processEvents(); };
        a.callback = [this](int passo, int total, const QString &prefixo) {
            return _limpeza_callback(passo, total, prefixo);
        };
    }
    // The clock is asked again here instead of taking the time read in step 9, because the user
    // may have spent a while in the dialogs between the two.
    return slimming::executar_emagrecimento(plano, data_corte, _relogio_emagrecimento(), caminho_perfil_ativo,
                                            caminho_perfil_backup, a);
}

// Returns true only after a check that found Thunderbird closed. The flow calls it at the start
// and again after the final confirmation, since the program can be started in between.
bool AbaOrganizacao::_emagrecimento_thunderbird_fechado() {
    if (!thunderbird_aberto())
        return true;
    // A Yes here is not taken as proof: control falls into the loop below, which looks at the
    // program again. Any other answer gives up.
    if (caixa_pergunta_sim_nao(
            this, QStringLiteral("Close Thunderbird first"),
            QStringLiteral("Thunderbird is open. Close it completely (also check its icon in the system tray, near the "
                           "clock) before slimming down the active profile.\n\nAfter closing it, click \"Yes\" to "
                           "continue.\nIf it is still open, I'll warn you again.")) != QMessageBox::Yes)
        return false;
    // There is no limit on the attempts. The loop ends when the program is gone or when the user
    // answers something other than Yes.
    while (thunderbird_aberto()) {
        if (caixa_pergunta_sim_nao(this, QStringLiteral("Still open"),
                                   QStringLiteral("Thunderbird is still open (or hasn't finished closing yet). Close "
                                                  "it completely and click \"Yes\" to try again.")) != QMessageBox::Yes)
            return false;
    }
    return true;
}

// Entry point of the guided slimming. It turns the exceptions that leave the flow into one message
// each, while the flow's plain returns pass through with no message from here.
void AbaOrganizacao::iniciar_fluxo_emagrecer_perfil(const QString &caminho_perfil_ativo,
                                                    const QString &caminho_perfil_backup) {
    try {
        _fluxo_emagrecer_perfil(caminho_perfil_ativo, caminho_perfil_backup);
    } catch (const ErroFluxo &e) {
        // Steps 3, 6 and 10 close the dialog before they rethrow, and step 9 throws with none
        // open, so this call has to tolerate there being nothing left to close.
        _fechar_progresso_limpeza();
        dialogos::aviso(this, QStringLiteral("Slimming stopped"),
                        e.texto + QStringLiteral("\n\nNothing was changed in the profile."));
    } catch (const mailstore::LimpezaCancelada &) {
        // This clause stands before the std::exception one so that a cancel gets its own message
        // and is not reported as an error, even if its type derives from std::exception.
        _fechar_progresso_limpeza();
        dialogos::informacao(this, QStringLiteral("Canceled"), TEXTO_CANCELADO);
    } catch (const std::exception &e) {
        _fechar_progresso_limpeza();
        dialogos::aviso(this, QStringLiteral("Slimming stopped"),
                        QString::fromUtf8(e.what()) + QStringLiteral("\n\nNothing was changed in the profile."));
    }
    // Reached after every handled outcome, including the early returns of the flow, so the folder
    // views are refreshed even when the user backed out.
    atualizar_telas_de_pastas(this);
}

// Each step is a gate that can end the flow, and the plan is executed only in step 14. The steps
// before it compare, count, read and ask. They hand on three things: the folders to empty whole,
// the folders to clean by date, and whether the user accepted a count difference.
void AbaOrganizacao::_fluxo_emagrecer_perfil(const QString &ativo, const QString &backup) {
    // The offer after a backup comes here without the Reduce page's checks: the pair rule first.
    if (const Resultado<cleanup::ParNoBackup> par =
            cleanup::par_no_backup(ativo, backup, QDir(ativo).filePath(QStringLiteral("Mail")));
        !par) {
        // A failed pairing is reported here and ends the flow with a return, not with ErroFluxo,
        // so it gets its own title.
        dialogos::aviso(this, QStringLiteral("Invalid backup"), par.erro);
        return;
    }

    // 1. Thunderbird closed.
    if (!_emagrecimento_thunderbird_fechado())
        return;

    // 2. Folder choice.
    const std::optional<QStringList> escolhidas =
        _escolher_pastas_emagrecimento ? _escolher_pastas_emagrecimento(ativo) : escolher_pastas_para_limpeza(ativo);
    // The folders come from _escolher_pastas_emagrecimento when that hook is set, and from the
    // normal chooser otherwise. No answer and an empty choice both end the flow without a message.
    if (!escolhidas || escolhidas->isEmpty())
        return;
    // A working copy, because step 5 narrows this list to the folders cleaned by date.
    QStringList arquivos_selecionados = *escolhidas;
    // Read after the chooser has returned. When no set was stored, no folder is emptied entirely
    // and all the chosen ones are cleaned by date.
    const QSet<QString> esvaziar_pedidas = _esvaziar_escolhidas.value_or(QSet<QString>());
    QList<slimming::ItemEsvaziar> esvaziar_itens;
    // Files found with size zero. They have nothing to delete, so step 5 takes them out of the
    // date cleanup without adding them to the folders to empty.
    QSet<QString> ja_vazias;
    QStringList rejeitadas;

    // 3. Whole-file identity test of the folders to empty entirely.
    if (!esvaziar_pedidas.isEmpty()) {
        // Only paths that were also chosen are tested. With A and B chosen and B and C marked for
        // emptying, the list holds just B.
        QStringList testar;
        for (const QString &a : std::as_const(arquivos_selecionados))
            if (esvaziar_pedidas.contains(a))
                testar << a;
        const int n = int(testar.size());
        _abrir_progresso_limpeza(QStringLiteral("Checking the copy in the Backup"));
        // The try exists to close the progress dialog on any exception. The bare throw then passes
        // on the same exception, so the outer handlers still see its real type.
        try {
            for (int i = 1; i <= n; ++i) {
                const QString &a = testar[i - 1];
                const Resultado<cleanup::ParNoBackup> par = cleanup::par_no_backup(ativo, backup, a);
                // A folder that cannot be paired with a backup path stops the whole flow. This
                // differs from a copy that is not identical, which only sends its folder to
                // rejeitadas.
                if (!par)
                    throw ErroFluxo{par.erro};
                // The percentage counts the folders already finished: at the start of folder 3 of
                // 4 it is 2 / 4, or 50. The cast to double keeps the division from dropping the
                // fraction.
                _limpeza_etapa(QStringLiteral("Checking the copy in the Backup — folder %1 of %2").arg(i).arg(n),
                               _limpeza_nome_arquivo(a, ativo), double(i - 1) / std::max(n, 1) * 100.0,
                               QStringLiteral("Full check (every byte of both files is compared). Nothing is "
                                              "changed."));
                // Size zero counts as empty only when the file exists and is a regular file. A
                // missing path, or one that is not a file, falls through to the test below and is
                // rejected.
                const platform::EstadoArquivo e = platform::estado_arquivo(a);
                if (e.existe && e.eh_arquivo && e.tamanho == 0) {
                    ja_vazias.insert(a);
                    continue;
                }
                // Handed to the comparison by pointer. Its size goes into the item instead of the
                // one in e, so the plan carries the size reported by the check and not an earlier
                // measurement.
                platform::EstadoArquivo verificado;
                // A file that cannot be measured is never taken as empty: the test rejects it.
                if (e.existe && e.eh_arquivo &&
                    _copia_identica_no_backup(a, par.valor.caminho_backup, _limpeza_callback(i, n), &verificado))
                    esvaziar_itens.append({a, par.valor.caminho_backup, verificado.tamanho});
                else
                    rejeitadas << par.valor.caminho_relativo;
            }
        } catch (...) {
            _fechar_progresso_limpeza();
            throw;
        }
        // Closed before the question of step 4, so the message box does not appear over a progress
        // dialog whose work is done.
        _fechar_progresso_limpeza();
    }

    // 4. Folders without an identical copy.
    if (!rejeitadas.isEmpty() &&
        caixa_pergunta_sim_nao(
            this, QStringLiteral("Backup not identical in some folders"),
            QStringLiteral("These folders do NOT have an identical copy in the Backup (they don't exist there or the "
                           "size/content is different):\n\n") +
                lista_limitada(rejeitadas, 10) +
                QStringLiteral("\n\nFor safety they will NOT be emptied entirely. They go through the normal "
                               "time-based cleanup, with the Backup count check.\n\nDo you want to continue this "
                               "way?")) != QMessageBox::Yes)
        return;

    // 5. Split.
    QSet<QString> retiradas_do_prazo = ja_vazias;
    // What remains for the date cleanup is the choice minus the empty files and the verified ones.
    // With A empty, B identical, C rejected and D not marked, C and D stay; this is how a rejected
    // folder gets the normal treatment.
    for (const slimming::ItemEsvaziar &it : std::as_const(esvaziar_itens))
        retiradas_do_prazo.insert(it.caminho);
    QStringList por_data;
    for (const QString &a : std::as_const(arquivos_selecionados))
        if (!retiradas_do_prazo.contains(a))
            por_data << a;
    arquivos_selecionados = por_data;
    // Both lists can be empty here only when every chosen folder was already of size zero, which
    // is what the message tells the user.
    if (arquivos_selecionados.isEmpty() && esvaziar_itens.isEmpty()) {
        dialogos::informacao(this, QStringLiteral("Nothing to do"),
                             QStringLiteral("The chosen folders are already empty. Nothing was changed."));
        return;
    }

    // 6. Count comparison of the time-based folders.
    cleanup::ComparacaoContagem comparacao;
    // Only the date-based folders are counted, since those to be emptied have already been
    // compared byte by byte. An error in the comparison ends the flow, while a difference in the
    // counts is left for the user to decide.
    _abrir_progresso_limpeza(QStringLiteral("Checking against the backup"));
    try {
        const Resultado<cleanup::ComparacaoContagem> c =
            comparar_contagem_pastas_selecionadas(ativo, backup, arquivos_selecionados);
        if (!c)
            throw ErroFluxo{c.erro};
        comparacao = c.valor;
    } catch (...) {
        _fechar_progresso_limpeza();
        throw;
    }
    _fechar_progresso_limpeza();

    // 7. Decision on a difference; the backup's date bounds every date-based cut-off.
    bool prosseguir_com_divergencia = false;
    // Holds a value from the end of step 7 onward whenever arquivos_selecionados is not empty.
    // Step 9 and the confirmation text dereference it without a test and rely on that, so keep the
    // conditions together.
    std::optional<QDateTime> data_backup_ref;
    // Accepting the difference sets a flag that lasts to the end: it tightens the cut-off in step
    // 9, changes the wording of the dialogs and goes into the journal details.
    if (!comparacao.divergencias.isEmpty()) {
        if (!confirmar_prosseguir_com_divergencia(comparacao.divergencias, comparacao.total_a, comparacao.total_b))
            return;
        prosseguir_com_divergencia = true;
    }
    if (!arquivos_selecionados.isEmpty()) {
        data_backup_ref = obter_data_do_backup(backup);
        // Without this date the cut-off could not be held before the backup, and mail that arrived
        // after the copy could fall inside the deletion range. The flow stops even when the counts
        // match.
        if (!data_backup_ref) {
            dialogos::aviso(
                this, QStringLiteral("Couldn't determine the Backup date"),
                (prosseguir_com_divergencia
                     ? QStringLiteral("To proceed with a count difference, I need to know when the Backup was made "
                                      "(to protect the emails that arrived after it) and I couldn't find out.")
                     : QStringLiteral("To clean by date, I need to know when the Backup was made (to protect the "
                                      "emails that arrived after it) and I couldn't find out.")) +
                    QStringLiteral("\n\nNothing was deleted. Redo the Backup and try again."));
            return;
        }
    }

    // 8. Backup check box.
    const qsizetype n_esvaziar = esvaziar_itens.size();
    const QString abrir_offline =
        QStringLiteral("\n\nI recommend that you open the Backup in Thunderbird now and take a visual look before "
                       "continuing.\nIt will open in offline mode (it neither sends nor receives messages).");
    // The box returns after the backup is opened, so the user can look at it and then decide. Only
    // buttons 1 and 2 leave the loop.
    for (;;) {
        dialogos::CaixaPersonalizada cx;
        cx.parent = this;
        cx.icone = QMessageBox::Question;
        if (prosseguir_com_divergencia) {
            cx.titulo = QStringLiteral("Backup check");
            cx.texto = QStringLiteral("You chose to proceed even with the difference in the email count (%1 in the "
                                      "current profile vs %2 in the Backup, in the selected folders).")
                           .arg(comparacao.total_a)
                           .arg(comparacao.total_b) +
                       abrir_offline;
        } else if (arquivos_selecionados.isEmpty()) {
            cx.titulo = QStringLiteral("Backup check");
            cx.texto = QStringLiteral("The %1 folder(s) you chose to empty have an identical copy in the Backup "
                                      "(every byte of both files was compared).")
                           .arg(n_esvaziar) +
                       abrir_offline;
        } else {
            cx.titulo = QStringLiteral("Automatic check OK");
            cx.texto = QStringLiteral("The email count matched 100% between the active profile and the backup (%1 "
                                      "email(s) \nin the selected folders, on both sides).\n\nI recommend that you "
                                      "now open, in Thunderbird, the backup test we just made \nand take a visual "
                                      "look to see if everything is right, before continuing.\nIt will open in "
                                      "offline mode (it neither sends nor receives messages).")
                           .arg(comparacao.total_a);
        }
        // Applies when both kinds of cleanup are present. With only folders to empty, the main
        // text already says this.
        if (n_esvaziar > 0 && !arquivos_selecionados.isEmpty())
            cx.texto += QStringLiteral("\n\nIn addition, %1 folder(s) checked to empty entirely have an identical "
                                       "copy in the Backup (every byte compared).")
                            .arg(n_esvaziar);
        // The position in this list is the value tested below: 0 opens the backup, 1 cancels, 2
        // goes on. The styles and indice_padrao follow the same order, so reordering the buttons
        // means changing all of them.
        cx.botoes = {{QStringLiteral(" Check again "), QMessageBox::ActionRole},
                     {QStringLiteral(" CANCEL (delete nothing) "), QMessageBox::ActionRole},
                     {QStringLiteral(" I've checked the Backup. Go ahead with the cleanup! "), QMessageBox::ActionRole}};
        cx.estilos_botoes = {QString(), QStringLiteral("background-color: #ED1C24; color: white; font-weight: bold;"),
                             QStringLiteral("background-color: #0782D8; color: white; font-weight: bold;")};
        cx.indice_padrao = 2;
        const int r = dialogos::caixa_personalizada(cx);
        if (r == 1)
            return;
        if (r == 2)
            break;
        if (r == 0) {
            // A failure to open the backup is only reported. The loop then shows the box again and
            // the choice stays with the user.
            const auto [ok, msg] = abrir_copia_no_thunderbird(backup);
            if (!ok)
                dialogos::aviso(this, QStringLiteral("Couldn't open"), msg);
        }
    }

    // 9. Cut-off.
    const QDateTime agora = _relogio_emagrecimento();
    // This text goes into the confirmation, the journal details and the message about finding
    // nothing, so it must be set on both branches below.
    QString opcao_escolhida;
    QDateTime data_corte;
    bool corte_limitado_pelo_backup = false;
    if (!arquivos_selecionados.isEmpty()) {
        QInputDialog dlg(this);
        dlg.setWindowTitle(
            QStringLiteral("We'll keep some emails in the current profile to make it easy to reach the most recent "
                           "ones."));
        dlg.setLabelText(QStringLiteral(
            "Everything older than the chosen period is already safe\nin the confirmed backup and will be removed "
            "from the active profile.\nThunderbird stays lighter and faster day to day.\n\nThe cleanup only applies "
            "to the folders you checked on the previous screen. The others stay untouched.\n\nHow long do you want "
            "to keep emails in the current profile?"));
        dlg.setComboBoxItems(slimming::opcoes_corte());
        dlg.setComboBoxEditable(false);
        dlg.setTextValue(slimming::opcoes_corte().first());
        if (dialogos::executar(dlg) != QDialog::Accepted || dlg.textValue().isEmpty())
            return;
        // The option's text is itself the key that calcular_data_corte receives, so the entries of
        // opcoes_corte and the ones it understands have to agree.
        opcao_escolhida = dlg.textValue();
        const Resultado<QDateTime> c = slimming::calcular_data_corte(opcao_escolhida, agora);
        if (!c)
            throw ErroFluxo{c.erro};
        data_corte = c.valor;
        // With a count difference the last seven days are kept whatever period was chosen. If now
        // is 20 March and the option gives 18 March, the cut-off becomes 13 March.
        if (prosseguir_com_divergencia)
            data_corte = std::min(data_corte, agora.addDays(-7));
        // The cut-off is also held to one day before the backup. Continuing with 13 March, a
        // backup made on 10 March gives a limit of 9 March, which wins because it is earlier. The
        // flag is set only in that case and adds the explanation to the confirmation.
        const QDateTime limite_backup = data_backup_ref->addDays(-1);
        if (limite_backup < data_corte) {
            data_corte = limite_backup;
            corte_limitado_pelo_backup = true;
        }
    } else {
        // No folder is cleaned by date on this branch, so the date only fills the argument that
        // the planner and the executor take.
        opcao_escolhida = QStringLiteral("empty entirely");
        data_corte = agora;
    }

    // 10. Preview.
    qint64 total_fronteira_apagar = 0, total_fronteira_bytes = 0;
    QList<std::pair<QString, qint64>> necessidades_espaco;
    QStringList ilegiveis;
    slimming::PlanoEmagrecimento plano;
    _abrir_progresso_limpeza(QStringLiteral("Preparing the cleanup"));
    try {
        const Resultado<slimming::PlanoEmagrecimento> p = montar_plano_emagrecimento(arquivos_selecionados, data_corte);
        if (!p)
            throw ErroFluxo{p.erro};
        plano = p.valor;
        // The planner received only the date-based folders, so the ones to empty are added here.
        // It has to follow the assignment of p.valor, which would overwrite them.
        plano.esvaziar_inteiro = esvaziar_itens;
        const int n = int(plano.processar_fronteira.size());
        for (int i = 1; i <= n; ++i) {
            const QString &c = plano.processar_fronteira[i - 1].caminho;
            _limpeza_etapa(QStringLiteral("Calculating what will be deleted — folder %1 of %2").arg(i).arg(n),
                           _limpeza_nome_arquivo(c), double(i - 1) / std::max(n, 1) * 100.0,
                           QStringLiteral("I'm only reading and counting. Nothing is being deleted in this step."));
            const Resultado<slimming::PreviaFronteira> r = calcular_seria_apagado_fronteira(c, data_corte);
            // An unreadable folder does not stop the preview. Its message is kept for the user and
            // it adds nothing to the totals.
            if (!r) {
                ilegiveis << r.erro;
                continue;
            }
            total_fronteira_apagar += r.valor.apagar;
            total_fronteira_bytes += r.valor.tamanho_apagar;
            // Removing part of a file means writing a new copy of what stays, so the space needed
            // is the size minus what goes: 900 MB with 650 MB to delete needs 250 MB. The floor of
            // zero covers a file that shrank after it was read. Files with nothing to delete are
            // not listed.
            const platform::EstadoArquivo e = platform::estado_arquivo(c);
            if (r.valor.apagar > 0 && e.existe)
                necessidades_espaco.append({c, std::max<qint64>(e.tamanho - r.valor.tamanho_apagar, 0)});
        }
    } catch (...) {
        _fechar_progresso_limpeza();
        throw;
    }
    _fechar_progresso_limpeza();

    // 11. Totals.
    qint64 total_inteiro_qtd = 0, total_inteiro_bytes = 0, bytes_esvaziar = 0;
    // Whole files bring their count and size from the plan, while the boundary files were counted
    // in step 10. Whole files of 300 and 200 emails plus 45 from boundary files give 545.
    for (const slimming::ItemApagarInteiro &it : std::as_const(plano.apagar_inteiro)) {
        total_inteiro_qtd += it.qtd;
        total_inteiro_bytes += it.tamanho;
    }
    // Kept apart from the other totals because the confirmation gives the emptied folders a
    // paragraph of their own, with a size but no email count.
    for (const slimming::ItemEsvaziar &it : std::as_const(esvaziar_itens))
        bytes_esvaziar += it.tamanho;
    const qint64 total_apagar_qtd = total_inteiro_qtd + total_fronteira_apagar;
    const qint64 total_apagar_bytes = total_inteiro_bytes + total_fronteira_bytes;
    // Stays an empty string when everything could be read, so the texts below can append it
    // without a test.
    const QString parte_ilegiveis =
        ilegiveis.isEmpty() ? QString()
                            : QStringLiteral("These folders couldn't be read and will be left untouched:\n") +
                                  lista_limitada(ilegiveis, 8) + QStringLiteral("\n\n");
    // Folders to empty are reason enough to go on even when no email falls before the cut-off.
    // Otherwise, unreadable folders are reported first, so that "nothing to delete" is not said of
    // folders that could not be examined.
    if (total_apagar_qtd == 0 && esvaziar_itens.isEmpty()) {
        if (!ilegiveis.isEmpty()) {
            dialogos::aviso(this, QStringLiteral("Some folders couldn't be read"),
                            parte_ilegiveis + QStringLiteral("Nothing was changed."));
            return;
        }
        dialogos::informacao(
            this, QStringLiteral("Nothing to delete"),
            prosseguir_com_divergencia
                ? QStringLiteral("I didn't find any email that can be safely deleted in the selected folders of the "
                                 "active profile (nothing from ") +
                      data_texto(data_corte) +
                      QStringLiteral(" onward is deleted when the Backup count doesn't match). Nothing was changed.")
                : QStringLiteral("I didn't find any email older than \"") + opcao_escolhida +
                      QStringLiteral("\" in the selected folders of the active profile. Nothing was changed."));
        return;
    }

    // 12. Free disk space.
    QStringList sem_espaco;
    for (const auto &[caminho, ficam] : std::as_const(necessidades_espaco)) {
        const cleanup::EspacoRegravacao esp = _verificar_espaco_para_regravar(caminho, ficam);
        // When the free space is unknown, livre has no value and the text shows it as 0. The list
        // only feeds the question below; the plan is passed on unchanged.
        if (!esp.tem_espaco)
            sem_espaco << relativo(caminho, ativo) + QStringLiteral(" — needs ~") + format_bytes(esp.necessario) +
                              QStringLiteral(", ") + format_bytes(esp.livre.value_or(0)) + QStringLiteral(" free");
    }
    if (!sem_espaco.isEmpty() &&
        caixa_pergunta_sim_nao(
            this, QStringLiteral("Low free disk space"),
            QStringLiteral("To remove only the old emails from a large file, the program writes a new copy with only "
                           "what stays and then swaps it for the original. This requires free space on the same disk, "
                           "and these folders don't have it right now:\n\n") +
                lista_limitada(sem_espaco, 8) +
                QStringLiteral("\n\nIf you continue, these folders will be SKIPPED (left intact) and the others will "
                               "be cleaned. Free space is checked again before each folder, and grows as the first "
                               "ones are cleaned.\n\nTip: for a folder you want to delete completely (Trash, for "
                               "example), \"Empty entirely\" doesn't need free space.\n\nDo you want to continue "
                               "anyway?")) != QMessageBox::Yes)
        return;

    // 13. Confirmation.
    QString texto;
    // The text is built from independent paragraphs, so a run that only empties folders does not
    // mention a date cut-off or a count of old emails.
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
        for (const slimming::ItemEsvaziar &it : std::as_const(esvaziar_itens))
            nomes << relativo(it.caminho, ativo) + QStringLiteral(" (") + format_bytes(it.tamanho) + u')';
        texto += QStringLiteral("I will EMPTY ENTIRELY %1 folder(s) (~").arg(esvaziar_itens.size()) +
                 format_bytes(bytes_esvaziar) +
                 QStringLiteral("), deleting all their emails without looking at the date (each has an identical copy "
                                "in the Backup):\n") +
                 lista_limitada(nomes, 8) + QStringLiteral("\n\n");
    }
    // Repeated here because the folders that could not be read may be only some of the chosen
    // ones, and the user should know about them before agreeing.
    texto += parte_ilegiveis;
    // The closing paragraph differs because with a count difference the program cannot tell the
    // user that everything to be deleted is in the backup.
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
    // This is the last consent, and any answer other than Yes leaves before the executor is
    // called.
    if (caixa_pergunta_sim_nao(this, QStringLiteral("Confirm cleaning the active profile?"), texto) != QMessageBox::Yes)
        return;
    // " Check again " may have started Thunderbird on the backup, or the user on the profile.
    if (!_emagrecimento_thunderbird_fechado())
        return;

    // 14. Run, 15. journal, under the busy flag.
    slimming::EstatisticasEmagrecimento est;
    {
        // The guard lives until the end of this block, so it covers both the deletion and the
        // journal entry. It is released before the summary, which would otherwise hold the store
        // busy for as long as the box stays open.
        const mailstore::GuardaArmazemOcupado ocupado(
            QStringLiteral("the profile slimming is deleting old mail from the active profile in the window"));
        _abrir_progresso_limpeza(QStringLiteral("Cleaning the profile"));
        est = executar_emagrecimento_perfil(data_corte, plano, ativo, backup);
        _fechar_progresso_limpeza();
        // The entry is written for a run that ended in an error or a cancel as well, because
        // emails may already have been removed by then. The details carry the full statistics.
        registrar_acao_recuperacao(
            QString::fromLatin1(TIPO_EMAGRECIMENTO_PERFIL),
            QStringLiteral("Cleaned %1 old email(s) from the active profile").arg(est.apagadas),
            slimming::detalhes_emagrecimento(est, opcao_escolhida, backup, prosseguir_com_divergencia)
                .para_json());
    }

    // 16. Summary.
    QString resumo;
    QString titulo;
    // The order sets the priority: an error hides a cancel, and both hide the per-file failures in
    // the heading. Those failures are still listed further down.
    if (est.erro) {
        titulo = QStringLiteral("Cleanup stopped");
        resumo = QStringLiteral("🛑 The cleanup stopped because of an error:\n") + *est.erro +
                 QStringLiteral("\n\nWhat had already been cleaned stays clean; the file being processed and "
                                "everything else were left intact.\n\n• Emails deleted before it stopped: %1")
                     .arg(est.apagadas);
    } else if (est.cancelado) {
        titulo = QStringLiteral("Cleanup canceled");
        resumo = QStringLiteral("⏹️ Cleanup CANCELED by you.\n\nWhat had already been cleaned stays clean; the file "
                                "being processed and everything else were left intact.\n\n• Emails deleted so far: "
                                "%1")
                     .arg(est.apagadas);
    } else if (!est.falhas.isEmpty()) {
        titulo = QStringLiteral("Cleanup complete");
        resumo = QStringLiteral("⚠️ Cleanup finished, but some files could not be processed.\n\n• Emails deleted: %1")
                     .arg(est.apagadas);
    } else {
        titulo = QStringLiteral("Cleanup complete");
        resumo = QStringLiteral("✅ Active profile slimmed down successfully!\n\n• Emails deleted: %1").arg(est.apagadas);
    }
    // This line appears even when the number is zero, while the following ones are added only when
    // they have something to tell.
    resumo += QStringLiteral("\n• Whole-month files removed: %1\n").arg(est.arquivos_removidos);
    if (est.pastas_esvaziadas != 0)
        resumo += QStringLiteral("• Folders emptied entirely: %1 (~").arg(est.pastas_esvaziadas) +
                  format_bytes(est.bytes_liberados) + QStringLiteral(" freed)\n");
    if (est.nao_verificadas != 0)
        resumo += QStringLiteral("• Old emails kept because the Backup has no identical copy of them: %1\n")
                      .arg(est.nao_verificadas);
    // The count covers all the failures, but only the first ten are written out, without a line
    // for the rest. Calling mid on a shorter list returns what there is.
    if (!est.falhas.isEmpty())
        resumo += QStringLiteral("\n🛑 %1 file(s) could not be processed (they remain intact, nothing was lost):\n")
                      .arg(est.falhas.size()) +
                  est.falhas.mid(0, 10).join(u'\n');
    resumo += QStringLiteral("\n\n⚠️ Close and reopen Thunderbird now to see the changes.");
    dialogos::informacao(this, titulo, resumo);
}
