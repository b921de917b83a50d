/*
 * Counts the messages still in the source mailboxes and those already organised, then words the
 * result for the user. The first public function reads the mailboxes and fills a
 * RelatorioOrganizacao; the second only formats that structure and opens no file. All counting
 * goes through two helpers that add unreadable files to one shared list, while an Inbox in use is
 * not opened and is reported apart.
 */
#include "organiser/relatorio_organizacao.h"

#include "mailstore/mbox_headers.h"
#include "organiser/estrutura_organizada.h"

#include <QDir>
#include <QSet>

namespace {

// Further files are only counted: 13 unreadable files give ten lines and "... and 3 more".
constexpr int MAXIMO_ILEGIVEIS_LISTADOS = 10;

// One file's messages; a failed read adds the file to `falhas` and counts 0.
qint64 contar_arquivo(const QString &caminho, QList<mailstore::FalhaLeituraArquivo> &falhas) {
    // The error is what tells an unreadable file from an empty one, as the count alone would be 0
    // for both.
    std::optional<QString> erro;
    const qint64 n = mailstore::contar_mensagens_mbox(caminho, {}, {}, &erro);
    if (erro)
        falhas.append({caminho, *erro});
    return n;
}

// Uses the same failure list as the single files, so an unreadable organised file is reported
// beside an unreadable Inbox.
qint64 contar_arvore(const QString &diretorio, QList<mailstore::FalhaLeituraArquivo> &falhas) {
    return mailstore::contar_mensagens_arvore(diretorio, nullptr, &falhas);
}

} // namespace

// Received mail is counted per account, Sent mail only as a whole. em_uso must hold a callable,
// since it is called without a test as soon as an Inbox is found.
RelatorioOrganizacao montar_relatorio_organizacao(const QList<ContaReal> &contas_pop3,
                                                  const MapaOrdenado<QString, QString> &mapa_fisico,
                                                  const QString &caminho_local_folders,
                                                  const std::function<bool(const QString &)> &em_uso) {
    RelatorioOrganizacao r;
    const QString recebidos =
        caminhos_estrutura_organizada(caminho_local_folders, QStringLiteral("Received messages")).categoria_sbd;
    for (const ContaReal &conta : contas_pop3) {
        qint64 origem_conta = 0;
        bool leitura_travada = false;
        // An account without a mapped folder, or whose folder has no Inbox, keeps a source count
        // of 0 and still gets an ordinary line.
        if (const QString *caminho_fisico = mapa_fisico.buscar(conta.nome_conta)) {
            const std::optional<QString> inbox =
                mailstore::localizar_arquivo_case_insensitive(*caminho_fisico, QStringLiteral("Inbox"));
            // The probe comes before the count, so a held Inbox is never read here and its account
            // is named in the warning instead.
            if (inbox && em_uso(*inbox)) {
                leitura_travada = true;
                r.contas_com_leitura_travada.append(conta.nome_conta);
            } else if (inbox) {
                origem_conta = contar_arquivo(*inbox, r.arquivos_ilegiveis);
            }
        }
        // Counted even when the Inbox is held, because the organised files are separate; the
        // number goes into both the line and the total.
        const qint64 destino_conta =
            contar_arvore(QDir(recebidos).filePath(conta.nome_conta + SUFIXO_SBD), r.arquivos_ilegiveis);
        r.total_recebidos_destino += destino_conta;
        if (leitura_travada) {
            r.linhas_recebidos.append(
                QStringLiteral("  • ") + conta.nome_conta +
                QStringLiteral(": ⚠️ It was NOT possible to read right now (file in use -- close Thunderbird "
                               "completely, including in the system tray, and try again)  |  already organized: ") +
                QString::number(destino_conta));
        } else {
            r.total_recebidos_origem += origem_conta;
            // With 12 messages in the Inbox and 30 organised, the line ends in "total: 42".
            r.linhas_recebidos.append(QStringLiteral("  • ") + conta.nome_conta +
                                      QStringLiteral(": still in the Inbox: ") + QString::number(origem_conta) +
                                      QStringLiteral("  |  already organized: ") + QString::number(destino_conta) +
                                      QStringLiteral("  |  total: ") + QString::number(origem_conta + destino_conta));
        }
    }

    // Several identities, even of different accounts, can name the same Sent file. Each path is
    // kept once so its messages are not counted twice; paths are compared as exact text.
    QStringList arquivos_sent_unicos;
    for (const ContaReal &conta : contas_pop3)
        for (const IdentidadeConta &id : conta.identidades)
            if (id.sent_path && !id.sent_path->isEmpty() && !arquivos_sent_unicos.contains(*id.sent_path))
                arquivos_sent_unicos.append(*id.sent_path);
    // A Sent file that cannot be read adds 0 here and its reason to the list.
    for (const QString &sent : arquivos_sent_unicos)
        r.total_enviados_origem += contar_arquivo(sent, r.arquivos_ilegiveis);
    r.total_enviados_destino = contar_arvore(
        caminhos_estrutura_organizada(caminho_local_folders, QStringLiteral("Sent messages")).categoria_sbd,
        r.arquivos_ilegiveis);
    return r;
}

QString texto_relatorio_organizacao(const RelatorioOrganizacao &r, const QString &caminho_perfil) {
    QString aviso_travadas;
    // Both warnings are placed above the numbers, so the reader learns what is missing before
    // comparing totals.
    if (!r.contas_com_leitura_travada.isEmpty())
        aviso_travadas =
            QStringLiteral("\n\n🛑 WARNING: it wasn't possible to read the Inbox of ") +
            r.contas_com_leitura_travada.join(QStringLiteral(", ")) +
            QStringLiteral(" because the file is in use by another program (probably Thunderbird still open, even if "
                           "hidden in the system tray). The number shown for that/those account(s) does NOT reflect "
                           "reality -- close Thunderbird completely and run the Check again before drawing any "
                           "conclusion.");
    QString aviso_ilegiveis;
    if (!r.arquivos_ilegiveis.isEmpty()) {
        aviso_ilegiveis = QStringLiteral("\n\n🛑 WARNING: %1 file(s) could not be read, so their emails are NOT in "
                                         "the numbers below (an unreadable folder is not an empty one):")
                              .arg(r.arquivos_ilegiveis.size());
        for (qsizetype i = 0; i < r.arquivos_ilegiveis.size() && i < MAXIMO_ILEGIVEIS_LISTADOS; ++i)
            aviso_ilegiveis +=
                QStringLiteral("\n  • %1 -- %2")
                    .arg(QDir::toNativeSeparators(r.arquivos_ilegiveis[i].caminho), r.arquivos_ilegiveis[i].motivo);
        if (r.arquivos_ilegiveis.size() > MAXIMO_ILEGIVEIS_LISTADOS)
            aviso_ilegiveis +=
                QStringLiteral("\n  • ... and %1 more").arg(r.arquivos_ilegiveis.size() - MAXIMO_ILEGIVEIS_LISTADOS);
    }
    // Each arg call binds only to the literal just before it, ahead of the concatenation, so a
    // "%1" in the profile path or in an account name is left alone. Wrapping the whole sum in a
    // single arg would break that.
    return QStringLiteral("📊 EMAIL CHECK\n(this is just a report -- at this moment, nothing was moved, copied or "
                          "changed)\n\n📁 Profile read: ") +
           caminho_perfil + QStringLiteral("\n(The profile above is the one opened most recently.)") + aviso_travadas +
           aviso_ilegiveis + QStringLiteral("\n\n📥 Received messages, by account:\n") +
           r.linhas_recebidos.join(QLatin1Char('\n')) +
           QStringLiteral("\n\n  TOTAL received (Inbox + already organized): %1")
               .arg(r.total_recebidos_origem + r.total_recebidos_destino) +
           QStringLiteral("\n\n📤 Sent messages:\n  • Still in the source file(s) (Sent): %1")
               .arg(r.total_enviados_origem) +
           QStringLiteral("\n  • Already organized: %1").arg(r.total_enviados_destino) +
           QStringLiteral("\n  TOTAL sent: %1").arg(r.total_enviados_origem + r.total_enviados_destino) +
           QStringLiteral("\n\n🧮 GRAND TOTAL OF EMAILS FOUND IN THIS PROFILE: %1").arg(r.total_geral()) +
           QStringLiteral(
               "\n\nℹ️ Compare this number with what you saw in Thunderbird before starting to organize. "
               "If it matches (or is very close), no email was lost -- they just changed folders.");
}
