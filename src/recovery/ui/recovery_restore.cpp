// The Recovery sub-tab's restore: the vault copies of the chosen duplicate
// removal come back as one new folder in the active profile's Local Folders.
#include "recovery/ui/pagina_recuperacao.h"

#include "base/ui/caixas.h"
#include "base/ui/dialogos.h"
#include "mailstore/journal_description.h"
#include "platform/nomes_nativos.h"
#include "profiles/thunderbird_program.h"
#include "profiles/ui/perfil_em_uso.h"
#include "recovery/restauracao.h"
#include "recovery/ui/recuperacao_comum.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One "copy (reason)" item for each copy, with the separator only between items: two copies and ";
// " give "a (x); b (y)". An empty list gives an empty text, so callers test for that before adding
// their heading.
QString lista_deixadas(const QList<CopiaListada> &copias, const QString &separador) {
    QStringList linhas;
    for (const CopiaListada &c : copias)
        linhas << QDir::toNativeSeparators(c.copia) + QStringLiteral(" (") + c.motivo + u')';
    return linhas.join(separador);
}

} // namespace

// Checks what can be known without the profile lock, then hands the entry to executar_restauracao,
// which asks the questions through the callbacks given here. Each state it returns other than
// Feita ends in its own return; what follows them is the success path.
void PaginaRecuperacao::_rec_restaurar() {
    const std::optional<EntradaRegistroAcoes> entrada = _rec_entrada_selecionada();
    if (!entrada) {
        dialogos::informacao(this, QStringLiteral("Nothing selected"),
                             QStringLiteral("Click a row in the report first."));
        return;
    }
    // This plan serves the early check and the repeat question. executar_restauracao receives the
    // entry, not this plan, and passes its own to `confirmar`.
    const PlanoRestauracao plano = planejar_restauracao(*entrada);
    // All three must hold: the description marks the entry restorable, it is a duplicate removal,
    // and at least one copy is usable. An entry whose copies were all refused therefore ends here
    // too.
    if (!descrever_entrada_recuperacao(*entrada).restauravel ||
        entrada->tipo() != QLatin1StringView(TIPO_REMOCAO_DUPLICATAS) || plano.copias.isEmpty()) {
        dialogos::informacao(this, QStringLiteral("Cannot restore"),
                             QStringLiteral("That row has no stored copy to restore."));
        return;
    }
    // Fails closed: a process table that cannot be read counts as a running Thunderbird.
    if (thunderbird_aberto()) {
        dialogos::aviso(this, QStringLiteral("Close Thunderbird first"),
                        QStringLiteral("Thunderbird is open. Close it completely and try again."));
        return;
    }
    const QString perfil = _perfil.encontrar_perfil_ativo();
    if (perfil.isEmpty()) {
        dialogos::aviso(this, QStringLiteral("Profile not found"),
                        QStringLiteral("I couldn't work out which Thunderbird profile is yours."));
        return;
    }
    const QString pasta_cofre = QDir::toNativeSeparators(pasta_cofre_para_mostrar());
    // Both question callbacks capture locals by reference, so they are valid only while this
    // method runs. Any answer other than Yes counts as a no.
    const auto confirmar = [&](const PlanoRestauracao &p) {
        const QString pergunta =
            QStringLiteral("I'll return ") + QString::number(p.total) +
            QStringLiteral(" email(s) to the Thunderbird of profile [") +
            platform::nome_para_exibir(QFileInfo(perfil).fileName()) +
            QStringLiteral("], in a NEW folder called \"Recovered_...\" inside Local Folders.\n\nNo existing folder "
                           "will be changed, and the stored copy in ") +
            pasta_cofre + QStringLiteral(" stays there.\n\nDo you want to continue?");
        return caixa_pergunta_sim_nao(this, QStringLiteral("Restore emails"), pergunta) == QMessageBox::Yes;
    };
    OpcoesRestauracao opcoes;
    // Asked again under the lock, because Thunderbird may have been opened while the question was
    // on screen. The earlier check only spares the user a question that would lead nowhere.
    opcoes.thunderbird_aberto = [] { return thunderbird_aberto(); };
    opcoes.confirmar_repeticao = [&](const JsonOrdenado &restauracoes) {
        return caixa_pergunta_sim_nao(this, QStringLiteral("Restore again?"),
                                      texto_restaurar_de_novo(restauracoes, plano.total)) == QMessageBox::Yes;
    };
    // The time is read before any question is shown, so the new folder's name carries the moment
    // of the request, not that of the answer.
    const ExecucaoRestauracao e =
        executar_restauracao(*entrada, perfil, QDir(perfil).filePath(QStringLiteral("Mail/Local Folders")), confirmar,
                             QDateTime::currentDateTime(), opcoes);
    // Logged before the state is examined, since the lock may have repaired something even when
    // the restore then went no further.
    for (const QString &linha : e.reparos)
        janela().adicionar_log(linha);
    using Estado = ExecucaoRestauracao::Estado;
    // In both cases the user has just answered no, so no further message is shown.
    if (e.estado == Estado::Recusada || e.estado == Estado::JaRestaurada)
        return;
    if (e.estado == Estado::ThunderbirdAberto) {
        dialogos::aviso(this, QStringLiteral("Close Thunderbird first"),
                        QStringLiteral("Thunderbird is open. Close it completely and try again."));
        return;
    }
    // Can still happen after the early check, as the copies are examined again during the run and
    // may have changed meanwhile.
    if (e.estado == Estado::SemCopias) {
        dialogos::informacao(this, QStringLiteral("Cannot restore"),
                             QStringLiteral("That row has no stored copy to restore."));
        return;
    }
    if (e.estado == Estado::PerfilOcupado) {
        dialogos::aviso(this, QStringLiteral("Profile busy"), e.erro);
        return;
    }
    if (e.estado == Estado::Falhou) {
        dialogos::critico(this, QStringLiteral("Error restoring"),
                          QStringLiteral("I couldn't restore: ") + e.erro + QStringLiteral("\n\nNothing was deleted."));
        return;
    }
    // `feito` is filled only for Feita. A state added to the enum needs its own branch above, or
    // it would be announced here as a success.
    const ResultadoRestauracao &feito = e.feito;
    // May be lower than the number in the question: with copies of 120 and 30 messages it asks
    // about 150, but reports 120 if the second fails while read.
    const QString total = QString::number(feito.total);

    // Copies the vault test refused and copies that failed while read are named, never counted.
    const QList<CopiaListada> &deixadas = e.deixadas;
    QString linha =
        QStringLiteral("↩️ ") + total + QStringLiteral(" email(s) restored in Local Folders: ") + feito.nome;
    if (!deixadas.isEmpty())
        linha += QStringLiteral(" -- stored copies left out: ") + lista_deixadas(deixadas, QStringLiteral("; "));
    janela().adicionar_log(linha);

    QString texto = total +
                    QStringLiteral(" email(s) returned!\n\nOpen Thunderbird and look, in Local Folders, for the "
                                   "folder:\n") +
                    feito.nome +
                    QStringLiteral("\n\nIf it doesn't show up right away, close and open Thunderbird one more time.");
    // The heading already ends in the first bullet, because the join puts "\n• " only between
    // items.
    if (!deixadas.isEmpty())
        texto += QStringLiteral("\n\nThese stored copies could not be used and were left out:\n• ") +
                 lista_deixadas(deixadas, QStringLiteral("\n• "));
    // The folder screens are refreshed before the message, so they are up to date while it is
    // open.
    _perfil.atualizar_telas_de_pastas();
    dialogos::informacao(this, QStringLiteral("Emails restored"), texto);
    // The restore added a journal entry, so a report already on screen has to be built again to
    // take it into account.
    _rec_atualizar_tela();
}
