#include "recovery/restauracao.h"

#include "base/desfecho.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/hash.h"
#include "mailstore/mbox_append.h"
#include "mailstore/naming.h"
#include "mailstore/restos_sem_uso.h"
#include "mailstore/trava_perfil.h"
#include "mailstore/vault.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/nomes_nativos.h"
#include "profiles/thunderbird_program.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <vector>

namespace {

// One copy as written into the new file: where it lies there and the digest of its bytes.
struct Segmento {
    qint64 inicio = 0;
    qint64 tamanho = 0;
    QByteArray sha256;
};

// The new file's last bytes (at most the junction tail), kept while writing.
void guardar_cauda(QByteArray &cauda, const char *dados, qint64 n) {
    const qint64 k = std::min(n, mailstore::CAUDA_JUNCAO);
    cauda.append(dados + (n - k), qsizetype(k));
    if (cauda.size() > mailstore::CAUDA_JUNCAO)
        cauda.remove(0, cauda.size() - qsizetype(mailstore::CAUDA_JUNCAO));
}

bool nome_ocupado(const QString &caminho) {
    // A stale index of a folder of that name would be taken for the new folder's.
    return platform::tipo_entrada(caminho) != platform::TipoEntrada::Nada ||
           platform::estado_arquivo(caminho + QStringLiteral(".msf")).existe;
}

// Removes the temporary file on every way out but the rename.
struct TemporarioDescartavel {
    QString caminho;
    ~TemporarioDescartavel() {
        if (!caminho.isEmpty())
            platform::remover_arquivo(caminho);
    }
};

QString falha_destino(const QString &nome, const QString &erro) {
    return QStringLiteral("the new folder \"%1\" could not be written (%2)").arg(nome, erro);
}

// Reads the new file back and compares every copy's bytes with what was written.
bool releitura_confere(const QString &caminho, const std::vector<Segmento> &segmentos, qint64 total, QString &erro) {
    platform::ArquivoNativo f(caminho);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        erro = f.errorString();
        return false;
    }
    QByteArray bloco(qsizetype(std::min<qint64>(BLOCO_RESTAURACAO, std::max<qint64>(total, 1))), Qt::Uninitialized);
    for (const Segmento &s : segmentos) {
        if (!f.seek(s.inicio)) {
            erro = f.errorString();
            return false;
        }
        mailstore::HashEvp h(mailstore::AlgoritmoHash::Sha256);
        qint64 restante = s.tamanho;
        while (restante > 0) {
            const qint64 n = platform::ler(f, bloco.data(), std::min<qint64>(bloco.size(), restante));
            if (n <= 0)
                break;
            h.adicionar(bloco.constData(), qsizetype(n));
            restante -= n;
        }
        if (restante != 0 || h.resultado() != s.sha256) {
            erro = QStringLiteral("re-reading it didn't match what was written");
            return false;
        }
    }
    return true;
}

} // namespace

PlanoRestauracao planejar_restauracao(const EntradaRegistroAcoes &entrada) {
    PlanoRestauracao plano;
    plano.ref_acao = entrada.quando();
    const std::optional<EntradaRemocaoDuplicatas> remocao = EntradaRemocaoDuplicatas::ler(entrada);
    if (!remocao)
        return plano;
    for (const ArquivoRemocaoDuplicatas &a : remocao->arquivos) {
        if (!a.copia || a.copia->isEmpty())
            continue; // no safety copy was made for that file
        CopiaListada l;
        l.copia = *a.copia;
        l.qtd = a.qtd;
        const Resultado<QString> teste = copia_do_cofre_utilizavel(l.copia);
        if (!teste) {
            l.motivo = teste.erro;
            plano.recusadas << l;
            continue;
        }
        QString erro;
        const std::optional<platform::EntradaVista> vista = platform::ver_arquivo_regular_sem_link(teste.valor, &erro);
        if (!vista) {
            l.motivo = erro;
            plano.recusadas << l;
            continue;
        }
        if (vista->ligacoes > 1) {
            l.motivo = QStringLiteral("a hard link: the file also has a name outside the deleted-items folder");
            plano.recusadas << l;
            continue;
        }
        l.caminho = teste.valor;
        l.vista = *vista;
        plano.total = somar_contagens(plano.total, l.qtd);
        plano.copias << l;
    }
    return plano;
}

Resultado<ResultadoRestauracao> restaurar_copias(const PlanoRestauracao &plano, const QString &pasta_local_folders,
                                                 const QDateTime &agora, const DiarioRestauracao *diario) {
    using R = Resultado<ResultadoRestauracao>;
    if (plano.copias.isEmpty())
        return R::falha(QStringLiteral("none of the stored copies can be used"));
    if (!platform::criar_pasta(pasta_local_folders).ok)
        return R::falha(QStringLiteral("the folder %1 could not be created")
                            .arg(platform::nome_para_exibir(QDir::toNativeSeparators(pasta_local_folders))));
    const QDir pasta(pasta_local_folders);
    const QString base = PREFIXO_RECUPERADO + agora.toString(QStringLiteral("dd-MM-yyyy_HHmmss"));
    // A killed restore's unfinished file is never mail; the caller holds the profile, so no live run owns it.
    limpar_restos_de_restauracao(pasta_local_folders);

    const auto nome_final = [&](int k) { return base + (k ? u'_' + QString::number(k) : QString()); };
    int indice_nome = 0;
    while (nome_ocupado(pasta.filePath(nome_final(indice_nome))))
        ++indice_nome;

    // Hidden (leading dot) so that Thunderbird never shows a folder still being written.
    platform::ArquivoNativo saida;
    TemporarioDescartavel temporario;
    for (int k = 0;; ++k) {
        // Named by this run, so another process's lock leaves it alone while this run lives.
        const QString nome = nome_temporario_oculto(nome_final(indice_nome), QRandomGenerator::system()->generate64());
        saida.setFileName(pasta.filePath(nome));
        if (saida.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            break;
        if (platform::tipo_entrada(saida.fileName()) == platform::TipoEntrada::Nada)
            return R::falha(falha_destino(base, saida.errorString()));
        if (k >= 1000)
            return R::falha(falha_destino(base, QStringLiteral("no free temporary name")));
    }
    temporario.caminho = saida.fileName();
    saida.close(); // each copy goes in through the verified append
    platform::set_hidden(temporario.caminho);

    ResultadoRestauracao resultado;
    std::vector<Segmento> segmentos;
    QByteArray cauda;
    qint64 posicao = 0;
    QByteArray bloco(qsizetype(BLOCO_RESTAURACAO), Qt::Uninitialized);
    for (const CopiaListada &c : plano.copias) {
        // One verified append per copy: a copy that cannot be read is cut back exactly, the ones before it stay.
        mailstore::AnexacaoVerificadaMbox anexo(false);
        if (const ResultadoSimples r = anexo.abrir(temporario.caminho); !r)
            return R::falha(falha_destino(base, r.erro));
        if (anexo.tamanho_antes() != posicao)
            return R::falha(falha_destino(base, QStringLiteral("its size on disk differs from what was written")));
        const auto escrever = [&](const char *dados, qint64 n, mailstore::HashEvp &h) -> ResultadoSimples {
            ResultadoSimples r = anexo.escrever(QByteArrayView(dados, qsizetype(n)));
            if (r) {
                h.adicionar(dados, qsizetype(n));
                posicao += n;
                guardar_cauda(cauda, dados, n);
            }
            return r;
        };
        const qint64 inicio = posicao;
        const QByteArray cauda_antes = cauda;
        mailstore::HashEvp h(mailstore::AlgoritmoHash::Sha256);
        QString erro_leitura;
        QFile origem(c.caminho);
        qint64 lidos = 0;
        char ultimo = 0;
        platform::EntradaVista aberta;
        if (!platform::abrir_arquivo_regular_sem_link(origem, QIODevice::Unbuffered, &aberta, &erro_leitura)) {
        } else if (aberta.identidade != c.vista.identidade || aberta.tamanho != c.vista.tamanho ||
                   aberta.ligacoes > 1) {
            // Swapped or changed after the plan the user said Yes to: never read.
            erro_leitura = QStringLiteral("it is no longer the stored copy that was planned");
            origem.close();
        } else {
            const qint64 tamanho = aberta.tamanho;
            for (;;) {
                const qint64 n = platform::ler(origem, bloco.data(), bloco.size());
                if (n < 0) {
                    erro_leitura = origem.errorString().isEmpty() ? QStringLiteral("read error") : origem.errorString();
                    break;
                }
                if (n == 0)
                    break;
                if (auto r = escrever(bloco.constData(), n, h); !r)
                    return R::falha(falha_destino(base, r.erro));
                lidos += n;
                ultimo = bloco.at(qsizetype(n - 1));
            }
            if (erro_leitura.isEmpty() && lidos != tamanho)
                erro_leitura = QStringLiteral("it changed or could not be read to its end");
        }
        if (!erro_leitura.isEmpty()) {
            // Its bytes so far go; the copies before it stay.
            if (const QString resto = anexo.desfazer(); !resto.isEmpty())
                return R::falha(falha_destino(base, resto.trimmed()));
            posicao = inicio;
            cauda = cauda_antes;
            CopiaListada pulada = c;
            pulada.motivo = erro_leitura;
            resultado.puladas << pulada;
            continue;
        }
        QByteArray juncao;
        if (lidos > 0 && ultimo != '\n')
            juncao += '\n';
        if (lidos > 0 && mailstore::ultima_mensagem_depende_do_fim(cauda + juncao))
            juncao += '\n';
        if (auto r = escrever(juncao.constData(), juncao.size(), h); !r)
            return R::falha(falha_destino(base, r.erro));
        if (const ResultadoSimples r = anexo.concluir(); !r)
            return R::falha(falha_destino(base, r.erro));
        segmentos.push_back({inicio, posicao - inicio, h.resultado()});
        resultado.total = somar_contagens(resultado.total, c.qtd);
    }

    if (segmentos.empty())
        return R::falha(QStringLiteral("none of the stored copies could be read"));
    if (posicao == 0)
        return R::falha(QStringLiteral("the stored copies hold no email"));
    if (platform::estado_arquivo(temporario.caminho).tamanho != posicao)
        return R::falha(falha_destino(base, QStringLiteral("its size on disk differs from what was written")));
    if (QString erro; !releitura_confere(temporario.caminho, segmentos, posicao, erro))
        return R::falha(falha_destino(base, erro));

    for (int k = indice_nome;; ++k) {
        const QString nome = nome_final(k);
        const QString destino = pasta.filePath(nome);
        if (nome_ocupado(destino))
            continue;
        // The line naming the new folder is on disk before the folder appears under its name.
        if (diario && diario->antes) {
            const std::optional<MarcaArquivo> novo = marca_de(temporario.caminho);
            if (!novo)
                return R::falha(falha_destino(nome, QStringLiteral("its device and inode could not be read")));
            if (const QString e = diario->antes(destino, nome, resultado.total, *novo); !e.isEmpty()) {
                if (diario->depois)
                    diario->depois(false);
                return R::falha(falha_destino(nome, QStringLiteral("the journal could not record it: ") + e));
            }
        }
        bool ja_existe = false;
        const platform::ResultadoArquivo r = platform::renomear_sem_substituir(temporario.caminho, destino, &ja_existe);
        if (diario && diario->depois)
            diario->depois(bool(r));
        if (r) {
            temporario.caminho.clear();
            resultado.arquivo = destino;
            resultado.nome = nome;
            return R::sucesso(resultado);
        }
        if (!ja_existe)
            return R::falha(falha_destino(nome, r.erro));
    }
}

DetalhesRestauracao detalhes_da_restauracao(const ResultadoRestauracao &r, const QString &perfil,
                                            const QString &ref_acao) {
    DetalhesRestauracao d;
    d.total = r.total;
    d.pastas << r.nome;
    d.perfil = perfil;
    d.ref_acao = ref_acao;
    return d;
}

QStringList limpar_restos_de_restauracao(const QString &pasta_local_folders) {
    QStringList candidatos;
    const QDir pasta(pasta_local_folders);
    // Regular files only (links left out), listed by their own bytes.
    for (const QString &n : platform::listar_pasta(pasta_local_folders).arquivos)
        if (n.startsWith(u'.' + PREFIXO_RECUPERADO) && n.endsWith(QStringLiteral(".tivore_tmp")))
            candidatos << QFileInfo(pasta.filePath(n)).absoluteFilePath();
    return mailstore::remover_restos_sem_uso(candidatos);
}

namespace {

ExecucaoRestauracao executar_restauracao_sem_guarda(const EntradaRegistroAcoes &entrada, const QString &perfil,
                                                    const QString &pasta_local_folders,
                                                    const ConfirmarRestauracao &confirmar, const QDateTime &agora,
                                                    const OpcoesRestauracao &opcoes) {
    using Estado = ExecucaoRestauracao::Estado;
    ExecucaoRestauracao e;
    // Planned before the question: what is read later must be what was planned.
    e.plano = planejar_restauracao(entrada);
    e.deixadas = e.plano.recusadas;
    if (e.plano.copias.isEmpty()) {
        e.estado = Estado::SemCopias;
        return e;
    }
    if (confirmar && !confirmar(e.plano)) {
        e.estado = Estado::Recusada;
        return e;
    }
    mailstore::ResultadoTravaPerfil trava = mailstore::tomar_trava_perfil(pasta_local_folders, OPERACAO_RESTAURACAO);
    if (!trava) {
        e.estado = Estado::PerfilOcupado;
        e.erro = trava.erro;
        return e;
    }
    e.reparos = trava.reparos;
    // The lock may have settled lines of this removal: what is restored is what the journal says now. Read
    // under the lock, once a killed restore's line was settled: its copies are never added twice unasked.
    RemocaoComRestauracoes no_diario = remocao_com_restauracoes(entrada);
    if (const std::optional<EntradaRemocaoDuplicatas> lida = EntradaRemocaoDuplicatas::ler(entrada);
        lida && !lida->execucao.isEmpty()) {
        const std::optional<EntradaRegistroAcoes> &agora_lida = no_diario.remocao;
        QStringList antes, depois;
        for (const CopiaListada &c : std::as_const(e.plano.copias))
            antes << c.copia;
        if (agora_lida)
            for (const CopiaListada &c : planejar_restauracao(*agora_lida).copias)
                depois << c.copia;
        if (antes != depois) {
            // Restored as the journal now reads, never from the plan the user saw: asked again on the new one.
            e.plano = agora_lida ? planejar_restauracao(*agora_lida) : PlanoRestauracao{};
            e.deixadas = e.plano.recusadas;
            if (e.plano.copias.isEmpty()) {
                e.estado = Estado::SemCopias;
                return e;
            }
            if (confirmar && !confirmar(e.plano)) {
                e.estado = Estado::Recusada;
                return e;
            }
            // A restore elsewhere may have come while the user was asked.
            no_diario.restauracoes = restauracoes_da_remocao(entrada);
        }
    }
    e.restauracoes = no_diario.restauracoes;
    if (!e.restauracoes.empty() && !(opcoes.confirmar_repeticao && opcoes.confirmar_repeticao(e.restauracoes))) {
        e.estado = Estado::JaRestaurada;
        return e;
    }
    // Asked again under the lock: a Thunderbird started during a question is refused, not met as a write failure.
    if (opcoes.thunderbird_aberto ? opcoes.thunderbird_aberto() : thunderbird_aberto()) {
        e.estado = Estado::ThunderbirdAberto;
        e.erro = QStringLiteral("Thunderbird is open. Close it completely and try again.");
        return e;
    }
    e.restos_removidos = limpar_restos_de_restauracao(pasta_local_folders);

    const std::optional<EntradaRemocaoDuplicatas> remocao = EntradaRemocaoDuplicatas::ler(entrada);
    QString execucao;
    DiarioRestauracao diario;
    diario.antes = [&](const QString &destino, const QString &nome, qint64 total, const MarcaArquivo &novo) {
        ResultadoRestauracao previsto;
        previsto.nome = nome;
        previsto.total = total;
        DetalhesRestauracao d = detalhes_da_restauracao(previsto, perfil, e.plano.ref_acao);
        d.ref_execucao = remocao ? remocao->execucao : QString();
        d.execucao = nova_chave_execucao_remocao();
        d.destino = destino;
        d.novo = marca_json(novo);
        execucao = d.execucao;
        return registrar_acao_recuperacao_confirmada(
            QDateTime::currentDateTime(), QString::fromLatin1(TIPO_RESTAURACAO),
            QStringLiteral("Restored ") + QString::number(total) + QStringLiteral(" email(s) in Thunderbird"),
            d.para_json());
    };
    // Not confirmed on disk here: the next lock confirms it from the folder standing under its name.
    diario.depois = [&](bool feito) { (void)registrar_liquidacao(execucao, 0, feito); };
    const Resultado<ResultadoRestauracao> r = restaurar_copias(e.plano, pasta_local_folders, agora, &diario);
    if (!r) {
        e.estado = Estado::Falhou;
        e.erro = r.erro;
        return e;
    }
    e.feito = r.valor;
    e.deixadas += e.feito.puladas;
    e.estado = Estado::Feita;
    return e;
}

} // namespace

ExecucaoRestauracao executar_restauracao(const EntradaRegistroAcoes &entrada, const QString &perfil,
                                         const QString &pasta_local_folders, const ConfirmarRestauracao &confirmar,
                                         const QDateTime &agora, const OpcoesRestauracao &opcoes) {
    // An error outside the steps' own checks ends the restore as failed (the lock and the temporary file go
    // with their owners); the mail files are never written by a restore.
    try {
        return executar_restauracao_sem_guarda(entrada, perfil, pasta_local_folders, confirmar, agora, opcoes);
    } catch (...) {
        ExecucaoRestauracao e;
        e.estado = ExecucaoRestauracao::Estado::Falhou;
        e.erro = QStringLiteral("unexpected error: ") + causa_da_excecao_atual();
        return e;
    }
}

QString texto_restaurar_de_novo(const JsonOrdenado &restauracoes, qint64 total) {
    QStringList vezes;
    for (const JsonOrdenado &r : restauracoes) {
        const QString q = texto_json(r.is_object() && r.contains("quando") ? r["quando"] : JsonOrdenado());
        const std::optional<QDateTime> dt = analisar_quando(q);
        vezes << QStringLiteral("• ") + (dt ? dt->toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : q) +
                     QStringLiteral(" into Local Folders / ") +
                     texto_json(r.is_object() && r.contains("pasta") ? r["pasta"] : JsonOrdenado());
    }
    return QStringLiteral("This removal was already restored:\n") + vezes.join(u'\n') +
           QStringLiteral("\n\nRestoring it again adds its ") + QString::number(total) +
           QStringLiteral(" email(s) a second time: each of them will then stand twice in Thunderbird.\n\nRestore "
                          "them again?");
}

std::optional<EntradaRegistroAcoes> ultima_remocao_duplicatas() {
    return remocao_mais_recente();
}
