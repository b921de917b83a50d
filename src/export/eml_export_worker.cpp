/*
 * Writes messages from a list to separate .eml files, one after another, on a worker thread. run()
 * resets the counters, lets executar() do the work under executar_protegido, then reports the
 * totals that executar() left in _exportados and _falhas. A message that can't be read or written
 * is logged and counted, and the loop goes on to the next.
 */
#include "export/eml_export_worker.h"

#include "export/leitura_mensagem.h"
#include "export/nomes_export.h"
#include "mailstore/mboxrd.h"
#include "mailstore/naming.h"

#include <QDir>

#include <exception>

EmlExportWorker::EmlExportWorker(QList<FoundEmail> lista, QString pasta, QObject *parent)
    : WorkerThread(parent), lista_emails(std::move(lista)), pasta_destino(std::move(pasta)) {}

QString EmlExportWorker::nome_arquivo(const EmailData &dados) {
    const QString assunto = sanitizar_nome_para_pasta_ou_arquivo(dados.subject, QStringLiteral("no_subject"));
    // Without a date that can be read from the displayed text, the name starts with "no-date".
    const std::optional<QDate> d = exportacao::data_do_texto_exibido(dados.date);
    const QString data = d ? d->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("no-date");
    return data + QStringLiteral(" - ") + assunto + QStringLiteral(".eml");
}

QString EmlExportWorker::_caminho_sem_colisao(const QString &caminho) {
    return exportacao::caminho_sem_colisao(caminho);
}

void EmlExportWorker::run() {
    _exportados = 0;
    _falhas = 0;
    executar_protegido([this] { executar(); });
    if (_fim.falhou())
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the .EML export: ") + _fim.causa);
    // Sent after an unexpected error too, with the counts reached so far.
    Q_EMIT finished_signal(_exportados, _falhas, pasta_destino);
}

void EmlExportWorker::executar() {
    const int total = int(lista_emails.size());
    const ResultadoSimples criada = exportacao::criar_pasta(pasta_destino);
    if (!criada) {
        Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't create the destination subfolder: ") + criada.erro);
        // No folder means no message can be written: for 12 messages the totals are 0 exported and
        // 12 failed.
        _falhas = total;
        return;
    }
    exportacao::NumerosLivres numeros; // many messages often share one subject and date
    for (int i = 0; i < total; ++i) {
        // Messages left after a stop enter neither counter, so the two may add up to less than
        // total.
        if (is_cancelled())
            break;
        Q_EMIT progress_signal(i + 1, total);
        const FoundEmail &achado = lista_emails.at(i);
        const QString erro = exportacao::com_mensagem_original(achado, [&](const RawMessage &raw) {
            const QString caminho = QDir(pasta_destino).filePath(nome_arquivo(achado.email_data));
            const Resultado<QString> gravado =
                exportacao::gravar_arquivo_novo(caminho, mailstore::desfazer_citacao_mboxrd(raw.to_bytes()), &numeros);
            // An empty string stands for success; the error text is what marks the message as
            // failed below.
            return gravado ? QString() : gravado.erro;
        });
        if (erro.isEmpty()) {
            ++_exportados;
            continue;
        }
        ++_falhas;
        const QString &assunto = achado.email_data.subject;
        Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't export '") +
                          (assunto.isEmpty() ? QStringLiteral("(no subject)") : assunto) + QStringLiteral("': ") +
                          erro);
    }
}
