#include "analysis/duplicate_remover_worker.h"

#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/naming.h"
#include "mailstore/restos_sem_uso.h"
#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "platform/nomes_nativos.h"
#include "profiles/local_folders_paths.h"
#include "profiles/thunderbird_program.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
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
    return platform::nome_para_exibir(traduzir_nome_padrao(QFileInfo(caminho).fileName()));
}

namespace {

void avisar(const EventosRemocaoDuplicatas &eventos, const QString &linha) {
    if (eventos.log)
        eventos.log(linha);
}

// The file name as a journal line holds it, when that is its bytes as they stand (no character a
// JSON writer could escape); empty otherwise.
QByteArray nome_tal_qual(const QString &caminho) {
    const QByteArray nome = QFileInfo(caminho).fileName().toUtf8();
    for (const char c : nome)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F || c == '"' || c == '\\')
            return {};
    return nome;
}

// Every copy path the journal names, as given and canonical, among the lines that can name one of
// `candidatas` (a line without its file name is never parsed).
QSet<QString> copias_no_diario(const QStringList &candidatas) {
    QList<QByteArray> agulhas;
    for (const QString &c : candidatas) {
        const QByteArray nome = nome_tal_qual(c);
        if (nome.isEmpty()) {
            agulhas.clear(); // a name a line may hold escaped: every removal line is read
            break;
        }
        agulhas << nome;
    }
    QSet<QString> nomes;
    percorrer_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31), [&](const LinhaRegistro &l) {
        if (!contem_bytes(l.bytes(), "\"remocao_duplicatas\""))
            return;
        if (!agulhas.isEmpty() && std::none_of(agulhas.cbegin(), agulhas.cend(),
                                               [&](const QByteArray &a) { return contem_bytes(l.bytes(), a); }))
            return;
        const std::optional<EntradaRegistroAcoes> e = l.entrada();
        const std::optional<EntradaRemocaoDuplicatas> r = e ? EntradaRemocaoDuplicatas::ler(*e) : std::nullopt;
        if (!r)
            return;
        for (const ArquivoRemocaoDuplicatas &a : r->arquivos) {
            if (!a.copia || a.copia->isEmpty())
                continue;
            nomes.insert(QDir::cleanPath(*a.copia));
            const QString c = QFileInfo(*a.copia).canonicalFilePath();
            if (!c.isEmpty())
                nomes.insert(c);
        }
    });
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
    const QSet<QString> journalled = copias_no_diario(candidatas);
    QStringList livres;
    for (const QString &c : std::as_const(candidatas))
        if (!journalled.contains(QDir::cleanPath(c)) && !journalled.contains(QFileInfo(c).canonicalFilePath()))
            livres << c;
    // A copy still being written by another run is left to that run.
    return mailstore::remover_restos_sem_uso(livres);
}

RemocaoPorArquivo pedido_todas_menos_a_primeira(const QList<GrupoDuplicatas> &grupos) {
    RemocaoPorArquivo pedido;
    QHash<QString, qsizetype> posicao;
    for (const GrupoDuplicatas &g : grupos) {
        if (g.itens.isEmpty())
            continue;
        const ItemDuplicata &mantida = g.itens.first();
        for (qsizetype i = 1; i < g.itens.size(); ++i) {
            const ItemDuplicata &item = g.itens.at(i);
            auto p = posicao.find(item.caminho);
            if (p == posicao.end()) {
                p = posicao.insert(item.caminho, pedido.size());
                pedido.append({item.caminho, {}, item.estado, item.identidade, {}});
            }
            pedido[*p].numeros.insert(item.indice);
            pedido[*p].mantidas[item.indice].append({mantida.caminho, mantida.estado, mantida.identidade});
        }
    }
    return pedido;
}

namespace {

// Still the file that was read: same device and inode (when known), same size and modification time.
bool ainda_o_lido(const QString &caminho, const platform::EstadoArquivo &estado,
                  const std::optional<platform::IdentidadeArquivo> &identidade) {
    const platform::EstadoArquivo agora = platform::estado_arquivo(caminho);
    if (!agora.existe || !agora.eh_arquivo || agora.tamanho != estado.tamanho || agora.mtime_ns != estado.mtime_ns)
        return false;
    return !identidade || platform::identidade_arquivo(caminho) == identidade;
}

// The request as it still holds under the locks: a file that changed since it was read is left out, and so
// is every number whose kept copy lies in a file that changed (an unproven tail cut back by the lock, say).
RemocaoPorArquivo conferir_sob_trava(const RemocaoPorArquivo &pedido, const EventosRemocaoDuplicatas &eventos,
                                     QStringList &deixados) {
    RemocaoPorArquivo r;
    QHash<QString, bool> conferidos; // path -> still as read
    const auto conferir = [&](const QString &caminho, const platform::EstadoArquivo &estado,
                              const std::optional<platform::IdentidadeArquivo> &identidade) {
        const QString chave =
            caminho + u'\n' + QString::number(estado.tamanho) + u'\n' + QString::number(estado.mtime_ns);
        auto it = conferidos.find(chave);
        if (it == conferidos.end())
            it = conferidos.insert(chave, ainda_o_lido(caminho, estado, identidade));
        return *it;
    };
    for (const RemocaoArquivo &a : pedido) {
        const QString nome = nome_exibicao_remocao(a.caminho);
        if (!conferir(a.caminho, a.estado_indexado, a.identidade)) {
            deixados << nome;
            avisar(eventos, QStringLiteral("⚠️ \"%1\" changed after its messages were read. For safety, NOTHING "
                                           "was deleted from it; search again and retry.")
                                .arg(nome));
            continue;
        }
        RemocaoArquivo fica = a;
        QStringList mudados;
        for (qsizetype n : a.numeros) {
            for (const ArquivoLidoRemocao &m : a.mantidas.value(n)) {
                if (conferir(m.caminho, m.estado, m.identidade))
                    continue;
                fica.numeros.remove(n);
                const QString nm = nome_exibicao_remocao(m.caminho);
                if (!mudados.contains(nm))
                    mudados << nm;
                break;
            }
        }
        if (!mudados.isEmpty())
            avisar(eventos, QStringLiteral("⚠️ %1 duplicate(s) in \"%2\" were left alone: the copy kept of each is "
                                           "in \"%3\", which changed after it was read. Search again and retry.")
                                .arg(a.numeros.size() - fica.numeros.size())
                                .arg(nome, mudados.join(QStringLiteral("\", \""))));
        if (!fica.numeros.isEmpty())
            r << fica;
    }
    return r;
}

} // namespace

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
        for (const QString &linha : std::as_const(t.reparos))
            avisar(eventos, linha);
    }
    // Asked again under the locks: a Thunderbird started while the user was asked is not a write failure.
    if (eventos.thunderbird_aberto ? eventos.thunderbird_aberto() : thunderbird_aberto()) {
        resultado.recusa = TEXTO_REMOCAO_THUNDERBIRD_ABERTO;
        resultado.thunderbird_aberto = true;
        avisar(eventos, QStringLiteral("🛑 ") + resultado.recusa);
        return resultado;
    }

    for (const QString &c : limpar_copias_inacabadas_do_cofre())
        avisar(eventos, QStringLiteral("🧹 Removed an unfinished safety copy left by an interrupted run: ") +
                            QDir::toNativeSeparators(c));

    // The files were read before the locks were taken (the user ticked a list): what they rest on is checked again.
    const RemocaoPorArquivo conferido = conferir_sob_trava(por_arquivo, eventos, resultado.arquivos_com_falha);

    const QString execucao = nova_chave_execucao_remocao();
    qint64 parte = 0;
    for (const RemocaoArquivo &pedido : conferido) {
        const QString nome = nome_exibicao_remocao(pedido.caminho);
        if (eventos.progresso)
            eventos.progresso(nome);
        // The file's journal line, on disk before the file is replaced: pending, naming the file the replace
        // makes and the one it replaces, so that a kill in between is settled from the disk.
        bool linha_escrita = false;
        const auto journalizar = [&](const mailstore::ResultadoRemocaoMbox &previsto) -> QString {
            const Resultado<ArquivoRemocaoDuplicatas> a =
                arquivo_remocao_previsto(pedido.caminho, descrever_pasta_thunderbird(pedido.caminho), previsto);
            if (!a)
                return a.erro;
            const QString erro =
                registrar_arquivo_remocao(QDateTime::currentDateTime(), execucao, parte, a.valor.qtd, a.valor);
            // A line that may be on disk is settled whatever happens next.
            linha_escrita = true;
            return erro;
        };
        // The replace did not happen: its line is withdrawn at once (its copy is already gone).
        const auto retirar = [&] {
            if (!linha_escrita)
                return;
            if (const QString e = registrar_liquidacao(execucao, parte, false); !e.isEmpty())
                avisar(eventos, QStringLiteral("⚠️ The journal line of ") + nome +
                                    QStringLiteral(" could not be withdrawn (") + e +
                                    QStringLiteral("); it is settled at the next run."));
            ++parte;
        };
        try {
            mailstore::ResultadoRemocaoMbox r = mailstore::remover_mensagens_de_mbox(
                pedido.caminho, pedido.numeros, pedido.estado_indexado, true, journalizar);
            // Replaced: the line is confirmed (when this cannot be written, the next lock confirms it from the disk).
            (void)registrar_liquidacao(execucao, parte, true);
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
            retirar();
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("🛑 ") + e.texto());
        } catch (const mailstore::ArquivoAlteradoDesdeIndice &e) {
            retirar();
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ ") + e.texto());
        } catch (const mailstore::ErroArquivoMbox &e) {
            retirar();
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ I couldn't rewrite ") + nome +
                                (e.causa() == platform::CausaFalha::em_uso
                                     ? QStringLiteral(" -- Thunderbird is probably still open and locking the file (") +
                                           e.motivo() + QStringLiteral(").")
                                     : QStringLiteral(" -- ") + e.motivo() +
                                           (e.motivo().endsWith(u'.') ? QString() : QStringLiteral("."))));
        } catch (const std::exception &e) {
            retirar();
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ Unexpected error in ") + nome + QStringLiteral(": ") +
                                QString::fromStdString(e.what()));
        } catch (...) {
            retirar();
            resultado.arquivos_com_falha << nome;
            avisar(eventos, QStringLiteral("⚠️ Unexpected error in ") + nome + QStringLiteral(": unknown error"));
        }
    }
    return resultado;
}

void DuplicateRemoverWorker::run() {
    ResultadoExecucaoRemocao r;
    executar_protegido([&] {
        EventosRemocaoDuplicatas eventos;
        eventos.log = [this](const QString &t) { Q_EMIT log_signal(t); };
        eventos.progresso = [this](const QString &t) { Q_EMIT progress_signal(t); };
        r = executar_remocao_duplicatas(por_arquivo, eventos);
    });
    if (_fim.falhou())
        Q_EMIT log_signal(QStringLiteral("⚠️ Unexpected error in the removal: ") + _fim.causa);
    recusa = r.recusa;
    recusa_thunderbird = r.thunderbird_aberto;
    Q_EMIT finished_signal(r.total_removidos, r.arquivos_com_falha, r.resultados);
}
