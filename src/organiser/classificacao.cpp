/*
 * Decides which category and account a message belongs to by matching its header addresses against
 * the user's own accounts, and surveys a whole mbox file that way. The address map is built once
 * from the accounts, with lower-case keys, and each message's From, To and Cc addresses are
 * lowered before being looked up in it. The survey streams the source message by message, tallies
 * every destination found and keeps a few samples of unmatched mail for diagnosis. A read failure
 * is returned in the result beside the counts.
 */
#include "organiser/classificacao.h"

#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_scanner.h"
#include "profiles/folder_tree.h"

#include <QSet>

#include <algorithm>

MapaEmailConta montar_mapa_email_para_conta(const QList<ContaReal> &contas_reais) {
    MapaEmailConta mapa;
    for (const ContaReal &conta : contas_reais) {
        for (const QString &email : conta.emails) {
            if (!email.isEmpty())
                mapa.insert(email.toLower(), conta.nome_conta);
        }
    }
    return mapa;
}

QStringList enderecos_destinatarios(const QByteArray &cabecalho) {
    const QString to = mailstore::extrair_cabecalho_mensagem(cabecalho, QStringLiteral("To")).value_or(QString());
    const QString cc = mailstore::extrair_cabecalho_mensagem(cabecalho, QStringLiteral("Cc")).value_or(QString());
    // Each header is its own address list: joined, one's last element would run into the other's first.
    QStringList r = mailstore::extrair_emails_multiplos(to) + mailstore::extrair_emails_multiplos(cc);
    for (QString &e : r)
        e = e.toLower();
    return r;
}

std::optional<QString> endereco_remetente(const QByteArray &cabecalho) {
    const std::optional<QString> e = mailstore::extrair_email(
        mailstore::extrair_cabecalho_mensagem(cabecalho, QStringLiteral("From")).value_or(QString()));
    if (!e)
        return std::nullopt;
    return e->toLower();
}

// The sender wins: mail from account A to account B yields only the sent entry of A, never a
// received entry for B. Recipients are examined only when From is missing or is not an own
// address. An empty list means that no own account was matched.
QList<ChaveCategoriaConta> classificar_mensagem(const QByteArray &cabecalho, const MapaEmailConta &mapa) {
    if (mapa.isEmpty())
        return {};
    if (const std::optional<QString> email = endereco_remetente(cabecalho)) {
        const auto it = mapa.constFind(*email);
        if (it != mapa.constEnd())
            return {ChaveCategoriaConta(CATEGORIA_ENVIADAS, *it)};
    }
    QStringList contas;
    for (const QString &e : enderecos_destinatarios(cabecalho)) {
        const auto it = mapa.constFind(e);
        // Two addresses of one account, or one address in both To and Cc, must give a single
        // destination, or the message would be counted twice for it.
        if (it != mapa.constEnd() && !contas.contains(*it))
            contas.append(*it);
    }
    // Sorting makes the result independent of header order: To naming B and Cc naming A still
    // gives A, then B.
    std::sort(contas.begin(), contas.end(), [](const QString &a, const QString &b) { return a.compare(b) < 0; });
    QList<ChaveCategoriaConta> r;
    for (const QString &c : contas)
        r.append(ChaveCategoriaConta(CATEGORIA_RECEBIDAS, c));
    return r;
}

namespace {

// A header that is present but empty gets the same placeholder as a missing one.
QString valor_ou(const QByteArray &cabecalho, const QString &nome, const QString &ausente) {
    const QString v = mailstore::extrair_cabecalho_mensagem(cabecalho, nome).value_or(QString());
    return v.isEmpty() ? ausente : v;
}

} // namespace

LeituraDeteccao detectar_categoria_e_conta(const QString &caminho_origem, const QList<ContaReal> &contas_reais,
                                           const mailstore::BombaEventos &bomba) {
    LeituraDeteccao r;
    const MapaEmailConta mapa = montar_mapa_email_para_conta(contas_reais);
    for (const ContaReal &c : contas_reais)
        r.diagnostico.emails_cadastrados.definir(c.nome_conta, c.emails);

    const auto amostrar = [&](const QByteArray &cab) {
        // Past the limit only the samples stop; the caller has already counted the message.
        if (r.diagnostico.amostras_nao_identificadas.size() >= LIMITE_AMOSTRAS_DIAGNOSTICO)
            return;
        r.diagnostico.amostras_nao_identificadas.append(
            {valor_ou(cab, QStringLiteral("From"), QStringLiteral("(no From)")),
             valor_ou(cab, QStringLiteral("To"), QStringLiteral("(no To)")),
             valor_ou(cab, QStringLiteral("Cc"), QStringLiteral("(no Cc)"))});
    };

    mailstore::SequenciaPorFaixa seq(caminho_origem, bomba);
    try {
        mailstore::MensagemPorFaixa m;
        while (seq.proxima(m)) {
            ++r.resultado.total;
            if (bomba)
                bomba();
            const QList<ChaveCategoriaConta> destinos = classificar_mensagem(m.cabecalho, mapa);
            if (destinos.isEmpty()) {
                ++r.resultado.nao_identificadas;
                amostrar(m.cabecalho);
                continue;
            }
            // Counts are per destination, so their sum can exceed the total: one message to two
            // own accounts adds 1 to the total and 1 to each account.
            for (const ChaveCategoriaConta &d : destinos)
                ++r.resultado.contagens[d];
        }
    } catch (const mailstore::ErroArquivoMbox &e) {
        // Unreadable half-way is unreadable: never report a partial count as the folder's.
        r.resultado = ResultadoDeteccao();
        // Only the counts were reset; the samples gathered before the failure stay in the
        // diagnosis.
        r.erro_leitura = mailstore::TEXTO_ERRO_INESPERADO + e.motivo();
        return r;
    }
    // An index error is not thrown but held by the sequence, so it must be asked for after the
    // loop; otherwise the caller would see plain counts and no error.
    if (seq.erro_indice())
        r.erro_leitura = seq.erro_indice();
    return r;
}
