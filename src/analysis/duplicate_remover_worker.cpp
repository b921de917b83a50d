#include "analysis/duplicate_remover_worker.h"

#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/naming.h"
#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "profiles/local_folders_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <map>
#include <memory>

QString nome_exibicao_remocao(const QString &caminho) {
    // Every account has its "Inbox": inside a mail store the account folder is named too.
    const QStringList partes = QString(caminho).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
    for (const QLatin1StringView marcador : {QLatin1StringView("Mail"), QLatin1StringView("ImapMail")}) {
        const qsizetype i = partes.lastIndexOf(marcador);
        if (i >= 0 && i + 2 < partes.size())
            return descrever_pasta_thunderbird(caminho);
    }
    return traduzir_nome_padrao(QFileInfo(caminho).fileName());
}

namespace {

void avisar(const EventosRemocaoDuplicatas &eventos, const QString &linha) {
    if (eventos.log)
        eventos.log(linha);
}

// Every copy path the journal names, as given and canonical.
QSet<QString> copias_no_diario() {
    QSet<QString> nomes;
    const QList<EntradaRegistroAcoes> todas = carregar_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31));
    for (const EntradaRegistroAcoes &e : todas) {
        const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
        if (!r)
            continue;
        for (const ArquivoRemocaoDuplicatas &a : r->arquivos) {
            if (!a.copia || a.copia->isEmpty())
                continue;
            nomes.insert(QDir::cleanPath(*a.copia));
            const QString c = QFileInfo(*a.copia).canonicalFilePath();
            if (!c.isEmpty())
                nomes.insert(c);
        }
    }
    return nomes;
}

} // namespace

QStringList limpar_copias_inacabadas_do_cofre() {
    QStringList removidas;
    const Resultado<QString> cofre = obter_pasta_excluidos(false);
    if (!cofre || !QFileInfo(cofre.valor).isDir())
        return removidas;
    QStringList candidatas;
    // Day folders only: the journal folder holds no copies, and links are not followed.
    QDirIterator it(cofre.valor, {QStringLiteral("*.mbox.tmp")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString c = it.next();
        const QFileInfo fi(c);
        if (fi.isSymLink() || !fi.isFile())
            continue;
        if (QDir(cofre.valor).relativeFilePath(c).split(u'/').contains(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS)))
            continue;
        candidatas << fi.absoluteFilePath();
    }
    if (candidatas.isEmpty())
        return removidas;
    // Copies of older versions were journalled under this name: those stay restorable.
    const QSet<QString> journalled = copias_no_diario();
    QStringList livres;
    for (const QString &c : std::as_const(candidatas))
        if (!journalled.contains(QDir::cleanPath(c)) && !journalled.contains(QFileInfo(c).canonicalFilePath()))
            livres << c;
    // A copy still being written by another run is left to that run.
    const QStringList em_uso = platform::arquivos_usados_por_outros_processos(livres);
    for (const QString &c : std::as_const(livres)) {
        if (em_uso.contains(c))
            continue;
        platform::anunciar_passo_escrita(platform::PassoEscrita::Remocao, c);
        if (QFile::remove(c))
            removidas << c;
    }
    return removidas;
}

RemocaoPorArquivo pedido_todas_menos_a_primeira(const QList<GrupoDuplicatas> &grupos) {
    RemocaoPorArquivo pedido;
    QHash<QString, qsizetype> posicao;
    for (const GrupoDuplicatas &g : grupos) {
        for (qsizetype i = 1; i < g.itens.size(); ++i) {
            const ItemDuplicata &item = g.itens.at(i);
            auto p = posicao.find(item.caminho);
            if (p == posicao.end()) {
                p = posicao.insert(item.caminho, pedido.size());
                pedido.append({item.caminho, {}, item.estado});
            }
            pedido[*p].numeros.insert(item.indice);
        }
    }
    return pedido;
}

ResultadoExecucaoRemocao executar_remocao_duplicatas(const RemocaoPorArquivo &por_arquivo,
                                                     const EventosRemocaoDuplicatas &eventos) {
    ResultadoExecucaoRemocao resultado;

    // Every profile of the request is held for the whole run, or the run does not start.
    std::map<QString, QString> perfis; // root -> one of its files
    for (const RemocaoArquivo &pedido : por_arquivo)
        perfis.emplace(mailstore::raiz_perfil_de(pedido.caminho), pedido.caminho);
    std::vector<std::unique_ptr<mailstore::TravaPerfil>> travas;
    for (const auto &[raiz, arquivo] : perfis) {
        mailstore::ResultadoTravaPerfil t = mailstore::tomar_trava_perfil(arquivo, OPERACAO_REMOCAO_DUPLICATAS);
        if (!t) {
            resultado.recusa = t.erro;
            avisar(eventos, QStringLiteral("🛑 ") + t.erro);
            return resultado;
        }
        travas.push_back(std::move(t.trava));
    }

    for (const QString &c : limpar_copias_inacabadas_do_cofre())
        avisar(eventos, QStringLiteral("🧹 Removed an unfinished safety copy left by an interrupted run: ") +
                            QDir::toNativeSeparators(c));

    const QString execucao = nova_chave_execucao_remocao();
    qint64 parte = 0;
    for (const RemocaoArquivo &pedido : por_arquivo) {
        const QString nome = nome_exibicao_remocao(pedido.caminho);
        if (eventos.progresso)
            eventos.progresso(nome);
        // The file's journal line, on disk before the file is replaced.
        const auto journalizar = [&](const mailstore::ResultadoRemocaoMbox &previsto) -> QString {
            ArquivoRemocaoDuplicatas a;
            a.file = pedido.caminho;
            a.pasta = descrever_pasta_thunderbird(pedido.caminho);
            a.qtd = previsto.removidas;
            a.copia = previsto.copia;
            for (const mailstore::ResumoMensagemRemovida &m : previsto.mensagens)
                a.mensagens.push_back(resumo_mensagem_json(m.assunto, m.de, m.para, m.data));
            return registrar_arquivo_remocao(QDateTime::currentDateTime(), execucao, parte, a.qtd, a);
        };
        try {
            mailstore::ResultadoRemocaoMbox r = mailstore::remover_mensagens_de_mbox(
                pedido.caminho, pedido.numeros, pedido.estado_indexado, true, journalizar);
            ++parte;
            resultado.total_removidos = somar_contagens(resultado.total_removidos, r.removidas);
            QString linha = QStringLiteral("🗑️ %1 duplicate(s) removed from: %2").arg(r.removidas).arg(nome);
            if (r.removidas < pedido.numeros.size())
                linha += QStringLiteral(" (%1 of the %2 asked for were no longer in the file)")
                             .arg(pedido.numeros.size() - r.removidas)
                             .arg(pedido.numeros.size());
            avisar(eventos, linha);
            if (r.copia && !r.copia->isEmpty())
                avisar(eventos, QStringLiteral("🛟 Safety copy stored in: ") + *r.copia);
            resultado.resultados.append({pedido.caminho, std::move(r)});
        } catch (const mailstore::FalhaCopiaExcluidos &e) {
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("🛑 ") + e.texto());
        } catch (const mailstore::ArquivoAlteradoDesdeIndice &e) {
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ ") + e.texto());
        } catch (const mailstore::ErroArquivoMbox &e) {
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ I couldn't rewrite ") + nome +
                                (e.causa() == platform::CausaFalha::em_uso
                                     ? QStringLiteral(" -- Thunderbird is probably still open and locking the file (") +
                                           e.motivo() + QStringLiteral(").")
                                     : QStringLiteral(" -- ") + e.motivo() +
                                           (e.motivo().endsWith(u'.') ? QString() : QStringLiteral("."))));
        } catch (const std::exception &e) {
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ Unexpected error in ") + nome + QStringLiteral(": ") +
                                QString::fromStdString(e.what()));
        } catch (...) {
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ Unexpected error in ") + nome + QStringLiteral(": unknown error"));
        }
    }
    return resultado;
}

void DuplicateRemoverWorker::run() {
    ResultadoExecucaoRemocao r;
    try {
        EventosRemocaoDuplicatas eventos;
        eventos.log = [this](const QString &t) { Q_EMIT log_signal(t); };
        eventos.progresso = [this](const QString &t) { Q_EMIT progress_signal(t); };
        r = executar_remocao_duplicatas(por_arquivo, eventos);
    } catch (...) {
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the removal: unknown error"));
    }
    recusa = r.recusa;
    Q_EMIT finished_signal(r.total_removidos, r.arquivos_com_falha, r.resultados);
}
