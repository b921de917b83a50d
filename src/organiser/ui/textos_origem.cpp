/*
 * Turns the results of the detection and the planned passes into the texts shown to the user.
 * Counts are first put in a fixed order by contagens_ordenadas, which feeds both the detection box
 * and the final summary, so the two list accounts alike. The detection, details and structure
 * texts are plain and break lines with "\n". The summary is rich text: it breaks lines with "<br>"
 * and must escape the names it inserts.
 */
#include "organiser/ui/textos_origem.h"

#include "organiser/estrutura_organizada.h"
#include "viewer/texto_html.h"

#include <algorithm>

namespace {

QString citado(const QString &s) {
    return QStringLiteral("\"") + s + QStringLiteral("\"");
}

// QString's own comparison works on UTF-16 units, where characters above U+FFFF start with a
// surrogate and sort too early. U+1F600 begins with D83D and would come before U+FF21; by code
// points it comes after it.
bool menor_em_pontos_de_codigo(const QString &a, const QString &b) {
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

QString _rotulo_categoria(const QString &cat) {
    return cat == QLatin1String("Received messages") ? QStringLiteral("Received") : QStringLiteral("Sent");
}

QString _rotulo_categoria_confirm(const QString &cat) {
    return cat == QLatin1String("Received messages") ? QStringLiteral("received") : QStringLiteral("sent");
}

// Sorts a copy, so the order inside `contagens` is untouched. The key holds the category first and
// the account second, which puts all "Received messages" entries before the "Sent messages" ones.
QList<std::pair<ChaveCategoriaConta, qint64>> contagens_ordenadas(const ContagensDeteccao &contagens) {
    QList<std::pair<ChaveCategoriaConta, qint64>> r(contagens.itens().begin(), contagens.itens().end());
    std::stable_sort(r.begin(), r.end(), [](const auto &x, const auto &y) {
        if (x.first.first != y.first.first)
            return menor_em_pontos_de_codigo(x.first.first, y.first.first);
        return menor_em_pontos_de_codigo(x.first.second, y.first.second);
    });
    return r;
}

QString linhas_detectadas(const ContagensDeteccao &contagens) {
    QStringList linhas;
    for (const auto &[chave, n] : contagens_ordenadas(contagens))
        linhas.append(QStringLiteral("• ") + _rotulo_categoria(chave.first) + QStringLiteral(" / ") + chave.second +
                      QStringLiteral(": ") + QString::number(n) + QStringLiteral(" email(s)"));
    return linhas.join(QLatin1Char('\n'));
}

QString texto_caixa_deteccao(const QString &pasta_citada, const ResultadoDeteccao &r) {
    QString texto = QStringLiteral("What I already figured out on my own:\n\nI looked at the Sender and the Recipient "
                                   "of each email inside ") +
                    pasta_citada + QStringLiteral(" and automatically identified:\n\n") +
                    linhas_detectadas(r.contagens);
    // Exactly one of the two endings is added: where the leftover messages will go, or that none
    // are left.
    if (r.nao_identificadas > 0)
        texto += QStringLiteral("\n\n") + QString::number(r.nao_identificadas) +
                 QStringLiteral(" email(s) remained with an address that doesn't match any registered account -- they "
                                "will be moved to a folder named ") +
                 citado(NOME_PASTA_NAO_IDENTIFICADOS) +
                 QStringLiteral(". If that folder doesn't exist yet, it will be created now.");
    else
        texto += QStringLiteral("\n\nAll emails were recognized automatically -- no extra question is needed.");
    return texto;
}

// Used when no message matched an account, so the number given is that of the unidentified ones.
// The text points to "Show Details...", so the box that shows it must be given a detailed text.
QString texto_caixa_nao_identificou(const QString &pasta_citada, qint64 nao_identificadas) {
    return QStringLiteral("What I already figured out on my own:\n\nI looked at the Sender and the Recipient of each "
                          "of the ") +
           QString::number(nao_identificadas) + QStringLiteral(" email(s) inside ") + pasta_citada +
           QStringLiteral(", but NONE matched the accounts registered in Thunderbird.\n\nClick ") +
           citado(QStringLiteral("Show Details...")) +
           QStringLiteral(" below to see exactly which emails I understood as being from your accounts, and the raw "
                          "Sender/Recipient of some emails that remained -- this helps find out if it's a different "
                          "domain, an old account, etc.\n\nThey will be moved to a folder named ") +
           citado(NOME_PASTA_NAO_IDENTIFICADOS) +
           QStringLiteral(". If that folder doesn't exist yet, it will be created now.");
}

QString texto_diagnostico_deteccao(const std::optional<DiagnosticoDeteccao> &diagnostico,
                                   const QString &texto_diagnostico_prefs) {
    // Without a diagnosis an empty one is used, so the text still gets its heading, "(none)" and
    // the prefs report.
    const DiagnosticoDeteccao d = diagnostico.value_or(DiagnosticoDeteccao{});
    QStringList partes{QStringLiteral("ACCOUNTS THE PROGRAM FOUND REGISTERED (emails used in the comparison):\n")};
    if (d.emails_cadastrados.vazio())
        partes.append(QStringLiteral("(none)"));
    // An account without addresses is listed with a remark, since no message could be matched to
    // it by address.
    for (const auto &[conta, emails] : d.emails_cadastrados)
        partes.append(QStringLiteral("• ") + conta + QStringLiteral(": ") +
                      (emails.isEmpty() ? QStringLiteral("(no email at all!)") : emails.join(QStringLiteral(", "))));
    if (!d.amostras_nao_identificadas.isEmpty()) {
        // This counts the samples held in the diagnosis, not the total of unidentified messages
        // that the box itself shows.
        partes.append(QStringLiteral("\nSAMPLE OF ") + QString::number(d.amostras_nao_identificadas.size()) +
                      QStringLiteral(" EMAIL(S) THAT MATCHED NOTHING (header exactly as it is in the file):\n"));
        int i = 0;
        for (const AmostraNaoIdentificada &a : d.amostras_nao_identificadas)
            partes.append(QStringLiteral("[") + QString::number(++i) + QStringLiteral("] From: ") + a.from +
                          QStringLiteral("\n    To:   ") + a.to + QStringLiteral("\n    Cc:   ") + a.cc +
                          QStringLiteral("\n"));
    }
    partes.append(QStringLiteral("\n") + texto_diagnostico_prefs);
    // Parts are joined by a line break, so those that begin or end with their own "\n" get a blank
    // line around them.
    return partes.join(QLatin1Char('\n'));
}

QString texto_estrutura_nao_encontrada(const QStringList &contas_sem_estrutura) {
    QStringList lista;
    for (const QString &n : contas_sem_estrutura)
        lista.append(QStringLiteral("• ") + n);
    return QStringLiteral("I couldn't find the folder structure (Year/Month) of the following accounts inside ") +
           citado(QStringLiteral("Received messages")) + QStringLiteral(" / ") +
           citado(QStringLiteral("Sent messages")) + QStringLiteral(":\n\n") + lista.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nThis usually means that Button 1 (") +
           citado(QStringLiteral("Organize Thunderbird by creating new folders...")) +
           QStringLiteral(
               ") hasn't been used yet for those account(s).\n\nDo you want to continue anyway? (the program "
               "will create the folder structure on the fly, as needed)");
}

// Gives one line for a simple pass. An automatic pass gives one line per category and account,
// plus one for unidentified mail: Received/A with 5, Sent/A with 2 and 1 unidentified make three
// lines. Names are escaped because a "<" or "&" in an account name would otherwise be read as
// markup.
QStringList linhas_resumo_lista(const QList<PassadaTransferencia> &passadas) {
    using viewer::escapar_html;
    QStringList linhas;
    for (const PassadaTransferencia &p : passadas) {
        // The count of a simple pass is optional; when it is not set, "?" stands in its place.
        if (const auto *s = std::get_if<PassadaSimples>(&p)) {
            linhas.append(QStringLiteral("• ") + escapar_html(s->nome_conta) + QStringLiteral(" (") +
                          _rotulo_categoria_confirm(s->categoria) + QStringLiteral("): <b>") +
                          (s->quantidade ? QString::number(*s->quantidade) : QStringLiteral("?")) +
                          QStringLiteral(" email(s) found in this folder</b>"));
            continue;
        }
        // A pass that is not simple must be an automatic one: std::get throws if the variant holds
        // anything else, so a new kind of pass needs its own branch above.
        const auto &a = std::get<PassadaAuto>(p);
        for (const auto &[chave, n] : contagens_ordenadas(a.contagens))
            linhas.append(QStringLiteral("• ") + escapar_html(chave.second) + QStringLiteral(" (") +
                          _rotulo_categoria_confirm(chave.first) + QStringLiteral("): <b>") + QString::number(n) +
                          QStringLiteral(" email(s) found in this folder</b>"));
        // A missing count is treated as 0 and adds no line, which also makes the dereference below
        // valid.
        if (a.nao_identificadas.value_or(0) > 0)
            linhas.append(QStringLiteral("• Local Folders / ") + escapar_html(NOME_PASTA_NAO_IDENTIFICADOS) +
                          QStringLiteral(": <b>") + QString::number(*a.nao_identificadas) +
                          QStringLiteral(" email(s) not identified automatically</b>"));
    }
    return linhas;
}

// The caller must show this as rich text, or the tags would appear literally. An empty list of
// passes leaves only the fixed sentences.
QString texto_confirmacao_transferencia(const QList<PassadaTransferencia> &passadas) {
    return QStringLiteral(
               "OK, I know where the emails you want to organize are. They're in the folder below:<br><br>") +
           linhas_resumo_lista(passadas).join(QStringLiteral("<br>")) +
           QStringLiteral(
               "<br><br>Now I'll send them to the folders we created, respecting the month/year date and the "
               "account they belong to.<br><br>Can we continue?");
}
