// The slimming members of AbaOrganizacao: the plan and the executor under the
// cleanup progress dialog, and the guided slimming of the active profile.
#include "organiser/ui/aba_organizacao.h"

#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "cleanup/contagem_backup.h"
#include "mailstore/armazem_ocupado.h"
#include "mailstore/journal.h"
#include "mailstore/naming.h"
#include "organiser/ui/atualizar_pastas.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"
#include "profiles/thunderbird_program.h"
#include "slimming/emagrecimento_perfil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QSet>

// Hands the planning to the engine and wires its reports to the cleanup progress dialog. The event
// pump is given only while that dialog is active; without it the plan is made without letting the
// interface run in between.
Resultado<slimming::PlanoEmagrecimento>
AbaOrganizacao::montar_plano_emagrecimento(const QStringList &arquivos_selecionados, const QDateTime &data_corte) {
    slimming::AcompanhamentoPlano a;
    a.etapa = [this](const QString &e, const QString &d, std::optional<double> p, std::optional<QString> av) {
        _limpeza_etapa(e, d, p, av);
    };
    a.nome_arquivo = [this](const QString &c) { return _limpeza_nome_arquivo(c); };
    if (_limpeza_ativa())
        a.bomba = [this] { _dar_folga_para_interface(); };
    return slimming::montar_plano_emagrecimento(arquivos_selecionados, data_corte, a);
}

// Counts through the engine what the cut-off date would remove from one file. Without an active
// progress dialog the plain call is used, with neither pump nor progress.
Resultado<slimming::PreviaFronteira> AbaOrganizacao::calcular_seria_apagado_fronteira(const QString &caminho_arquivo,
                                                                                      const QDateTime &data_corte) {
    if (!_limpeza_ativa())
        return slimming::calcular_seria_apagado_fronteira(caminho_arquivo, data_corte);
    // Worked out once and copied into the callback, which may run many times for a large file.
    const QString nome = platform::nome_para_exibir(QFileInfo(caminho_arquivo).fileName());
    return slimming::calcular_seria_apagado_fronteira(
        caminho_arquivo, data_corte, [this] { _dar_folga_para_interface(); },
        [this, nome](qint64 lidas, qint64 pos, qint64 tamanho) {
            // The dialog is checked on every report instead of being assumed from the test above.
            // The percentage uses whole-number division, so position 150 of 400 shows 37%, and it
            // is capped at 100 in case the position runs past the size. It needs `tamanho` to be
            // above zero.
            if (_limpeza_progresso)
                _limpeza_progresso->definir_detalhe(QStringLiteral("%1 — reading the email dates: %2% (%3 emails read)")
                                                        .arg(nome)
                                                        .arg(std::min<qint64>(100, pos * 100 / tamanho))
                                                        .arg(lidas));
        });
}

// Runs a finished plan. The file name hook is always set, but the steps, details, pump and
// callback only while the progress dialog is active. The clock is read once here and its value
// passed on, so the engine works from one fixed moment.
slimming::EstatisticasEmagrecimento
AbaOrganizacao::executar_emagrecimento_perfil(const QDateTime &data_corte, const slimming::PlanoEmagrecimento &plano,
                                              const QString &caminho_perfil_ativo,
                                              const QString &caminho_perfil_backup) {
    slimming::AcompanhamentoExecucao a;
    a.nome_arquivo = [this](const QString &c) { return _limpeza_nome_arquivo(c); };
    if (_limpeza_ativa()) {
        // A LimpezaCancelada thrown by the step or the pump is not caught here and passes into the
        // engine, unlike in the guided flow further down, which swallows it.
        a.etapa = [this](const QString &e, const QString &d, std::optional<double> p, std::optional<QString> av) {
            _limpeza_etapa(e, d, p, av);
        };
        a.detalhe = [this](const QString &d, std::optional<double> p) {
            if (!_limpeza_progresso)
                return;
            _limpeza_progresso->definir_detalhe(d);
            // Without a percentage the bar stays where it was and only the text changes.
            if (p)
                _limpeza_progresso->definir_percentual(*p);
        };
        a.bomba = [this] { _dar_folga_para_interface(); };
        a.processar_eventos = [] { QCoreApplication::processEvents(); };
        a.callback = [this](int passo, int total, const QString &prefixo) {
            return _limpeza_callback(passo, total, prefixo);
        };
    }
    return slimming::executar_emagrecimento(plano, data_corte, _relogio_emagrecimento(), caminho_perfil_ativo,
                                            caminho_perfil_backup, a);
}

// True once Thunderbird is seen closed, false as soon as the user declines. The first box explains
// what to do; a "Yes" there is not taken as proof, because the loop checks the program again after
// each answer.
bool AbaOrganizacao::_emagrecimento_thunderbird_fechado() {
    if (!thunderbird_aberto())
        return true;
    if (caixa_pergunta_sim_nao(
            this, QStringLiteral("Close Thunderbird first"),
            QStringLiteral("Thunderbird is open. Close it completely (also check its icon in the system tray, near the "
                           "clock) before slimming down the active profile.\n\nAfter closing it, click \"Yes\" to "
                           "continue.\nIf it is still open, I'll warn you again.")) != QMessageBox::Yes)
        return false;
    while (thunderbird_aberto()) {
        if (caixa_pergunta_sim_nao(this, QStringLiteral("Still open"),
                                   QStringLiteral("Thunderbird is still open (or hasn't finished closing yet). Close "
                                                  "it completely and click \"Yes\" to try again.")) != QMessageBox::Yes)
            return false;
    }
    return true;
}

// The folder lists are read again and the signal is sent however the flow ended, a cancel
// included, since files may already have changed by then. The flow runs to its end first, so the
// lists show the final state on disk.
void AbaOrganizacao::iniciar_fluxo_emagrecer_perfil(const QString &caminho_perfil_ativo,
                                                    const QString &caminho_perfil_backup) {
    _fluxo_emagrecer_perfil(caminho_perfil_ativo, caminho_perfil_backup);
    atualizar_telas_de_pastas();
    Q_EMIT correio_alterado(QStringLiteral("slimming removed old mail from the profile's files"));
}

// The engine's flow with this window's dialogs as its answers, the cleanup
// progress dialog as its progress and cancel, and its end box.

void AbaOrganizacao::_fluxo_emagrecer_perfil(const QString &ativo, const QString &backup) {
    // The lambdas below hold references to `ativo` and `backup`. That works because the engine is
    // called inside this function, while both are still alive.
    slimming::PerguntasEmagrecimento p;
    p.thunderbird_fechado = [this] { return _emagrecimento_thunderbird_fechado(); };
    p.escolher_pastas = [this, &ativo](QSet<QString> &esvaziar) {
        // A replacement chooser is used if one was set, otherwise the dialog of this widget.
        const std::optional<QStringList> r = _escolher_pastas_emagrecimento ? _escolher_pastas_emagrecimento(ativo)
                                                                            : escolher_pastas_para_limpeza(ativo);
        // The chooser leaves its marks in the member as a side effect, so they can be read only
        // after it has returned. With no set stored the engine gets an empty one: nothing is to be
        // emptied entirely.
        esvaziar = _esvaziar_escolhidas.value_or(QSet<QString>());
        return r;
    };
    p.sim_nao = [this](const QString &titulo, const QString &texto) {
        return caixa_pergunta_sim_nao(this, titulo, texto) == QMessageBox::Yes;
    };
    p.prosseguir_com_divergencia = [this](const cleanup::ComparacaoContagem &c) {
        return confirmar_prosseguir_com_divergencia(c.divergencias, c.total_a, c.total_b);
    };
    // Asks until there is a clear decision: button 1 returns false, button 2 returns true. Button
    // 0 opens the Backup in Thunderbird and the loop shows the box again, as it does for any other
    // result.
    p.conferir_backup = [this, &backup](const QString &titulo, const QString &texto) {
        for (;;) {
            dialogos::CaixaPersonalizada cx;
            cx.parent = this;
            cx.icone = QMessageBox::Question;
            cx.titulo = titulo;
            cx.texto = texto;
            cx.botoes = {
                {QStringLiteral(" Check again "), QMessageBox::ActionRole},
                {QStringLiteral(" CANCEL (delete nothing) "), QMessageBox::ActionRole},
                {QStringLiteral(" I've checked the Backup. Go ahead with the cleanup! "), QMessageBox::ActionRole}};
            // Styles and the default index go by position, so they must keep the order of
            // `botoes`; the empty first entry leaves "Check again" with its normal look.
            // Reordering the buttons also means changing the comparisons with `r` below.
            cx.estilos_botoes = {QString(),
                                 QStringLiteral("background-color: #ED1C24; color: white; font-weight: bold;"),
                                 QStringLiteral("background-color: #0782D8; color: white; font-weight: bold;")};
            cx.indice_padrao = 2;
            const int r = dialogos::caixa_personalizada(cx);
            if (r == 1)
                return false;
            if (r == 2)
                return true;
            if (r == 0) {
                // A failed start is only reported; the box then comes back, so the user can retry,
                // cancel or go ahead.
                const auto [ok, msg] = abrir_copia_no_thunderbird(backup);
                if (!ok)
                    dialogos::aviso(this, QStringLiteral("Couldn't open"), msg);
            }
        }
    };
    // Gives the text of the chosen option, not a date. Cancelling gives nullopt, as an empty text
    // does.
    p.escolher_periodo = [this]() -> std::optional<QString> {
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
        // With editing off, the answer can only be one of the engine's own options, which matters
        // because it is handed back as text.
        dlg.setComboBoxEditable(false);
        dlg.setTextValue(slimming::opcoes_corte().first());
        if (dialogos::executar(dlg) != QDialog::Accepted || dlg.textValue().isEmpty())
            return std::nullopt;
        return dlg.textValue();
    };

    slimming::AcompanhamentoEmagrecimento a;
    a.abrir_progresso = [this](const QString &titulo) { _abrir_progresso_limpeza(titulo); };
    a.fechar_progresso = [this] { _fechar_progresso_limpeza(); };
    // The engine asks for the cancel itself after every step and pump: the dialog's own throw is left to it.
    a.cancelado = [this] { return _limpeza_progresso && _limpeza_progresso->cancelado; };
    // Only LimpezaCancelada is swallowed here and in the pump; any other exception still passes
    // through to the engine.
    a.execucao.etapa = [this](const QString &e, const QString &d, std::optional<double> pct,
                              std::optional<QString> av) {
        try {
            _limpeza_etapa(e, d, pct, av);
        } catch (const mailstore::LimpezaCancelada &) {
        }
    };
    // The dialog may be absent between phases, since the engine opens and closes it through the
    // hooks above, so each report checks for it.
    a.execucao.detalhe = [this](const QString &d, std::optional<double> pct) {
        if (!_limpeza_progresso)
            return;
        _limpeza_progresso->definir_detalhe(d);
        if (pct)
            _limpeza_progresso->definir_percentual(*pct);
    };
    a.execucao.bomba = [this] {
        try {
            _dar_folga_para_interface();
        } catch (const mailstore::LimpezaCancelada &) {
        }
    };
    a.execucao.processar_eventos = [] { QCoreApplication::processEvents(); };
    a.execucao.callback = [this](int passo, int total, const QString &prefixo) {
        return _limpeza_callback(passo, total, prefixo);
    };
    a.execucao.nome_arquivo = [this](const QString &c) { return _limpeza_nome_arquivo(c); };

    slimming::EntradaEmagrecimento entrada;
    entrada.caminho_perfil_ativo = ativo;
    entrada.caminho_perfil_backup = backup;
    // The clock itself is handed over here, not a moment read from it as in
    // executar_emagrecimento_perfil.
    entrada.relogio = _relogio_emagrecimento;
    const slimming::FimEmagrecimento fim = slimming::emagrecer_perfil(entrada, p, a);
    // Closed before the end box, so that no progress dialog stays up beside the final message.
    _fechar_progresso_limpeza();
    // The engine chooses the kind of box and its text. When it names neither kind, the flow ends
    // without a message.
    if (fim.caixa == slimming::FimEmagrecimento::Caixa::Aviso)
        dialogos::aviso(this, fim.titulo, fim.texto);
    else if (fim.caixa == slimming::FimEmagrecimento::Caixa::Informacao)
        dialogos::informacao(this, fim.titulo, fim.texto);
}
