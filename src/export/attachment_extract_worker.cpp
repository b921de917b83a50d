/*
 * Runs through the found messages in order, decodes the attachments of each and writes them below
 * the destination folder. A message or attachment that fails is counted and logged, and the loop
 * moves on to the next. The counters start at zero in each run and are filled by executar, and the
 * totals are sent in the last signal. Cancellation is polled before each message and each
 * attachment, so a cancelled run also ends with the totals reached so far.
 */
#include "export/attachment_extract_worker.h"

#include "export/nomes_export.h"
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/mboxrd.h"
#include "mailstore/naming.h"

#include <QDir>

#include <exception>

AttachmentExtractWorker::AttachmentExtractWorker(QList<FoundEmail> lista, QString pasta, QObject *parent)
    : WorkerThread(parent), found_emails_store(std::move(lista)), pasta_destino(std::move(pasta)) {}

QString AttachmentExtractWorker::pasta_do_mes(const QString &date) {
    const std::optional<QDate> d = exportacao::data_do_texto_exibido(date);
    if (!d)
        return QStringLiteral("Unknown_Date");
    // Month and year are padded with zeros, so 5 March 2024 gives "03-2024".
    return QStringLiteral("%1-%2").arg(d->month(), 2, 10, QLatin1Char('0')).arg(d->year(), 4, 10, QLatin1Char('0'));
}

QString AttachmentExtractWorker::pasta_da_mensagem(const QString &destino, const EmailData &dados) {
    // Each name is sanitised and then fitted on its own, before the levels are joined. Names "a"
    // and "b" that pass unchanged, with a date in March 2024, give a/b/03-2024 below the
    // destination.
    const QString conta =
        exportacao::nome_que_cabe(sanitizar_nome_para_pasta_ou_arquivo(dados.to, QStringLiteral("Unknown_Account")));
    const QString remetente =
        exportacao::nome_que_cabe(sanitizar_nome_para_pasta_ou_arquivo(dados.from, QStringLiteral("Unknown_Sender")));
    return QDir(destino).filePath(conta + QLatin1Char('/') + remetente + QLatin1Char('/') + pasta_do_mes(dados.date));
}

QString AttachmentExtractWorker::_caminho_sem_colisao(const QString &caminho) {
    return exportacao::caminho_sem_colisao(caminho);
}

void AttachmentExtractWorker::run() {
    _total_anexos = 0;
    _emails_com_anexo = 0;
    _anexos_nao_salvos = 0;
    _emails_ilegiveis = 0;
    // A failure inside executar is left in _fim rather than ending run, so the final signal still
    // goes out with what was counted before it.
    executar_protegido([this] { executar(); });
    if (_fim.falhou())
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the attachment extraction: ") + _fim.causa);
    Q_EMIT finished_signal(_total_anexos, _emails_com_anexo, pasta_destino);
}

void AttachmentExtractWorker::executar() {
    const int total = int(found_emails_store.size());
    // Declared outside the loops so that one record of used numbers serves every message of the
    // run.
    exportacao::NumerosLivres numeros; // attachments often share one name
    for (int i = 0; i < total; ++i) {
        if (is_cancelled())
            break;
        // Sent before the work on the message, so the full count is reported while the last
        // message is still being processed.
        Q_EMIT progress_signal(i + 1, total);
        const FoundEmail &achado = found_emails_store.at(i);
        QList<AnexoMensagem> anexos;
        // Covers only reading and decoding, so one damaged message costs just itself. An exception
        // from the saving code below is not caught here and leaves executar.
        try {
            Resultado<RawMessage> raw = achado.raw_msg();
            if (!raw) {
                ++_emails_ilegiveis;
                Q_EMIT log_signal(QStringLiteral("⚠️ Error reading the attachments of an email: ") + raw.erro);
                continue;
            }
            // mboxrd storage adds ">" to body lines that begin with "From ", or with ">" signs
            // followed by it. It is taken off before decoding, or plain-text attachments would
            // keep the extra character.
            anexos = extrair_anexos_da_mensagem(mailstore::mensagem_sem_citacao_mboxrd(raw.valor));
        } catch (const std::exception &e) {
            ++_emails_ilegiveis;
            Q_EMIT log_signal(QStringLiteral("⚠️ Error reading the attachments of an email: ") +
                              QString::fromUtf8(e.what()));
            continue;
        }
        if (anexos.isEmpty()) {
            if (achado.email_data.has_attachment) {
                // The list said it has an attachment: finding none is a failure, never a quiet success.
                ++_emails_ilegiveis;
                Q_EMIT log_signal(
                    QStringLiteral("⚠️ No attachment could be taken out of an email marked as having "
                                   "one: ") +
                    (achado.email_data.subject.isEmpty() ? QStringLiteral("(no subject)") : achado.email_data.subject));
            }
            continue;
        }
        // Counts messages in which attachments were found, whether or not saving them succeeds.
        ++_emails_com_anexo;
        const EmailData &dados = achado.email_data;
        const QString pasta = pasta_da_mensagem(pasta_destino, dados);
        for (const AnexoMensagem &anexo : anexos) {
            // Leaves only the attachment loop; the check at the top of the message loop then stops
            // the run.
            if (is_cancelled())
                break;
            // Created only once there is an attachment to save, so other messages leave no empty
            // folders. It is tried again for each attachment, so a folder that cannot be made adds
            // 3 failures for a message with 3 attachments.
            const ResultadoSimples criada = exportacao::criar_pasta(pasta);
            if (!criada) {
                ++_anexos_nao_salvos;
                Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't save '") + anexo.nome + QStringLiteral("': ") +
                                  criada.erro);
                continue;
            }
            const QString nome = sanitizar_nome_para_pasta_ou_arquivo(anexo.nome, QStringLiteral("anexo.bin"));
            const Resultado<QString> gravado =
                exportacao::gravar_arquivo_novo(QDir(pasta).filePath(nome), anexo.conteudo, &numeros);
            if (!gravado) {
                ++_anexos_nao_salvos;
                Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't save '") + anexo.nome + QStringLiteral("': ") +
                                  gravado.erro);
                continue;
            }
            ++_total_anexos;
        }
        const QString assunto = dados.subject.isEmpty() ? QStringLiteral("(no subject)") : dados.subject;
        Q_EMIT log_signal(QStringLiteral("📎 ") + QString::number(anexos.size()) +
                          QStringLiteral(" attachment(s) extracted from: ") + assunto);
    }
}
