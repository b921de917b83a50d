/*
 * Writes search results as a table, one message at a time, so the complete text is never assembled
 * here. For each message the body is fetched, the six fields are laid out, each field is escaped,
 * and the row is joined and encoded; the heading row takes the same escaping path. A body that
 * cannot be read leaves its cell empty and is counted, while a failed write stops the table.
 */
#include "export/csv_resultados.h"

#include "mailstore/corpo_e_anexos.h"
#include "mailstore/mboxrd.h"
#include "platform/arquivo_inteiro.h"
#include "platform/file_ops.h"

namespace exportacao {

QString campo_csv(const QString &valor) {
    QString v = valor;
    // The apostrophe goes in before the quoting test, so it ends up inside the quotes: -a;b
    // becomes "'-a;b".
    if (!v.isEmpty()) {
        const QChar c = v.at(0);
        if (c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
            c == QLatin1Char('\t') || c == QLatin1Char('\r'))
            v.prepend(QLatin1Char('\''));
    }
    // Quoted also for a comma: many spreadsheets split at commas whatever the separator.
    if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) ||
        v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n'))) {
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled too. The text say "hi" becomes "say ""hi""".
        v.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + v + QLatin1Char('"');
    }
    return v;
}

QString corpo_do_achado(const FoundEmail &achado, bool *legivel) {
    if (legivel)
        *legivel = true;
    const OrigemMensagem *origem = achado.origem();
    // Without a file to read from, the body held in the record is used and legivel stays true.
    if (!origem || !origem->em_arquivo())
        return achado.email_data.body.texto();
    // The same body the record computes, read once so that a failure can be told apart from no body.
    const Resultado<QByteArray> bytes = origem->ler_bytes();
    if (!bytes) {
        if (legivel)
            *legivel = false;
        return QString();
    }
    return extract_email_body(mailstore::mensagem_sem_citacao_mboxrd(RawMessage(bytes.valor)));
}

QStringList campos_linha_csv(const EmailData &dados) {
    return campos_linha_csv(dados, dados.body.texto());
}

QStringList campos_linha_csv(const EmailData &dados, QString corpo) {
    // CR and LF are replaced one by one, so a CR LF pair becomes two spaces. The other fields keep
    // their line breaks, which campo_csv handles by quoting.
    corpo.replace(QLatin1Char('\r'), QLatin1Char(' '));
    corpo.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return {dados.date,
            dados.from,
            dados.to,
            dados.subject,
            dados.has_attachment ? QStringLiteral("Yes") : QStringLiteral("No"),
            corpo};
}

QByteArray linha_csv(const QStringList &campos) {
    QStringList saida;
    saida.reserve(campos.size());
    for (const QString &c : campos)
        saida << campo_csv(c);
    return saida.join(QLatin1Char(';')).toUtf8() + "\r\n";
}

ResultadoSimples gravar_csv_resultados(const QString &caminho, const QList<FoundEmail> &lista_emails, int *sem_corpo) {
    if (sem_corpo)
        *sem_corpo = 0;
    const QString erro = platform::gravar_arquivo_inteiro(caminho, [&](QFileDevice &f) {
        auto escrever = [&](const QByteArray &b) { return platform::escrever_tudo(f, b.constData(), b.size()); };
        // The byte-order mark must be the first bytes of the file, since spreadsheets use it to
        // recognise UTF-8.
        platform::ResultadoArquivo r = escrever(QByteArray("\xEF\xBB\xBF"));
        if (r)
            r = escrever(
                linha_csv({QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("To"),
                           QStringLiteral("Subject"), QStringLiteral("Has Attachment?"), QStringLiteral("Body")}));
        // Testing r in the condition stops at the first failed write and keeps its error for the
        // return below.
        for (qsizetype i = 0; r && i < lista_emails.size(); ++i) {
            bool legivel = true;
            const QString corpo = corpo_do_achado(lista_emails.at(i), &legivel);
            if (!legivel && sem_corpo)
                ++*sem_corpo;
            r = escrever(linha_csv(campos_linha_csv(lista_emails.at(i).email_data, corpo)));
        }
        // An empty string means success to the caller, so a failure without a message needs a text
        // of its own.
        return r ? QString() : (r.erro.isEmpty() ? QStringLiteral("Write failed") : r.erro);
    });
    return erro.isEmpty() ? ResultadoSimples::sucesso({}) : ResultadoSimples::falha(erro);
}

} // namespace exportacao
