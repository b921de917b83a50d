#include "analysis/duplicate_remover_worker.h"

#include "mailstore/naming.h"
#include "profiles/local_folders_paths.h"

#include <QFileInfo>

QString nome_exibicao_remocao(const QString& caminho) {
    // Every account has its "Inbox": inside a mail store the account folder is named too.
    const QStringList partes = QString(caminho).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QString marcador : {QStringLiteral("Mail"), QStringLiteral("ImapMail")}) {
        const qsizetype i = partes.lastIndexOf(marcador);
        if (i >= 0 && i + 2 < partes.size())
            return descrever_pasta_thunderbird(caminho);
    }
    return traduzir_nome_padrao(QFileInfo(caminho).fileName());
}

void DuplicateRemoverWorker::run() {
    qint64 total_removidos = 0;
    QStringList arquivos_com_falha;
    QList<ResultadoRemocaoArquivo> resultados;
    for (const RemocaoArquivo& pedido : por_arquivo) {
        const QString nome = nome_exibicao_remocao(pedido.caminho);
        Q_EMIT progress_signal(nome);
        try {
            mailstore::ResultadoRemocaoMbox r =
                mailstore::remover_mensagens_de_mbox(pedido.caminho, pedido.numeros, pedido.estado_indexado);
            total_removidos += r.removidas;
            QString linha = QStringLiteral("🗑️ %1 duplicate(s) removed from: %2").arg(r.removidas).arg(nome);
            if (r.removidas < pedido.numeros.size())
                linha += QStringLiteral(" (%1 of the %2 asked for were no longer in the file)")
                             .arg(pedido.numeros.size() - r.removidas)
                             .arg(pedido.numeros.size());
            Q_EMIT log_signal(linha);
            if (r.copia && !r.copia->isEmpty())
                Q_EMIT log_signal(QStringLiteral("🛟 Safety copy stored in: ") + *r.copia);
            resultados.append({pedido.caminho, std::move(r)});
        } catch (const mailstore::FalhaCopiaExcluidos& e) {
            arquivos_com_falha << nome;
            Q_EMIT log_signal(QStringLiteral("🛑 ") + e.texto());
        } catch (const mailstore::ArquivoAlteradoDesdeIndice& e) {
            arquivos_com_falha << nome;
            Q_EMIT log_signal(QStringLiteral("⚠️ ") + e.texto());
        } catch (const mailstore::ErroArquivoMbox& e) {
            arquivos_com_falha << nome;
            Q_EMIT log_signal(QStringLiteral("⚠️ I couldn't rewrite ") + nome +
                              QStringLiteral(" -- Thunderbird is probably still open and locking the file (") +
                              e.motivo() + QStringLiteral(")."));
        } catch (const std::exception& e) {
            arquivos_com_falha << nome;
            Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in ") + nome + QStringLiteral(": ") +
                              QString::fromStdString(e.what()));
        } catch (...) {
            arquivos_com_falha << nome;
            Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in ") + nome + QStringLiteral(": unknown error"));
        }
    }
    Q_EMIT finished_signal(total_removidos, arquivos_com_falha, resultados);
}
