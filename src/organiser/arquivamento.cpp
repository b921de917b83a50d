#include "organiser/arquivamento.h"

#include "mailstore/dates.h"
#include "mailstore/entrada_remocao_duplicatas.h"
#include "mailstore/escrita_verificada.h"
#include "mailstore/hash.h"
#include "mailstore/intencao_anexo.h"
#include "mailstore/liquidacao_registro.h"
#include "mailstore/mbox_append.h"
#include "mailstore/mbox_headers.h"
#include "mailstore/mbox_index.h"
#include "mailstore/mbox_rewrite.h"
#include "mailstore/mbox_stream.h"
#include "mailstore/naming.h"
#include "organiser/classificacao.h"
#include "organiser/estrutura_organizada.h"
#include "organiser/pastas_destino.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using mailstore::FaixaMensagem;

QMap<int, QString> mapa_meses_padrao() {
    QMap<int, QString> m;
    for (const auto &[numero, nome] : mailstore::obter_mapa_meses())
        m.insert(numero, nome);
    return m;
}

QDateTime agora_relogio_local(const QTimeZone &fuso) {
    const QDateTime local = QDateTime::currentDateTimeUtc().toTimeZone(fuso);
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

std::optional<QDateTime> data_local_da_mensagem(const QString &valor_date, const QTimeZone &fuso) {
    if (valor_date.trimmed().isEmpty())
        return std::nullopt;
    const std::optional<DataEmail> d = analisar_data_rfc2822(valor_date);
    if (!d)
        return std::nullopt;
    // "-0000" states no zone: the clock as written is taken as local time, like a date without one.
    if (!d->deslocamento_segundos || d->menos_zero)
        return so_se_representavel(d->sem_fuso());
    const QDateTime com_fuso(d->data, d->hora, QTimeZone(*d->deslocamento_segundos));
    if (!com_fuso.isValid())
        return std::nullopt;
    const QDateTime local = com_fuso.toTimeZone(fuso);
    if (!local.isValid())
        return std::nullopt;
    return so_se_representavel(QDateTime(local.date(), local.time(), Qt::UTC));
}

bool dentro_de_48h(const QDateTime &data_local, const QDateTime &agora) {
    return data_local <= agora && data_local.secsTo(agora) <= SEGUNDOS_48H;
}

QByteArray impressao_mensagem(QByteArrayView m) {
    return impressao_mensagem_arquivada(m);
}

namespace {
// Bytes of a message read and digested at a time.
constexpr qint64 PEDACO_IMPRESSAO = 1048576;
// Line breaks held back at a message's end before the digest's state is copied instead.
constexpr qsizetype LIMITE_QUEBRAS = 65536;

bool eh_quebra(char c) {
    return c == '\n' || c == '\r';
}
} // namespace

ImpressaoMensagemEmPedacos::ImpressaoMensagemEmPedacos() : _h(mailstore::AlgoritmoHash::Sha256) {}

void ImpressaoMensagemEmPedacos::adicionar(QByteArrayView p) {
    if (_fase == Fase::Abertura) {
        // A byte-order mark and "From " are settled on the first eight bytes.
        const qsizetype k = std::min<qsizetype>(p.size(), 8 - _abertura.size());
        _abertura.append(p.first(k));
        p = p.sliced(k);
        if (_abertura.size() < 8)
            return;
        _abrir();
    }
    _consumir(p);
}

void ImpressaoMensagemEmPedacos::_abrir() {
    QByteArray a = std::move(_abertura);
    _abertura = QByteArray();
    if (a.startsWith("\xEF\xBB\xBF"))
        a.remove(0, 3);
    _fase = a.startsWith("From ") ? Fase::Envelope : Fase::InicioLinha;
    _consumir(a);
}

void ImpressaoMensagemEmPedacos::_fechar_inicio_de_linha() {
    if (!_linha.startsWith(' ') && !_linha.startsWith('\t')) {
        const QByteArray inicio = _linha.toLower();
        _pulando = inicio.startsWith("x-mozilla-status:") || inicio.startsWith("x-mozilla-status2:") ||
                   inicio.startsWith("x-mozilla-keys:");
    }
    if (!_pulando)
        _h.adicionar(_linha);
    _linha.clear();
}

void ImpressaoMensagemEmPedacos::_consumir(QByteArrayView p) {
    while (!p.isEmpty()) {
        switch (_fase) {
        case Fase::Abertura:
        case Fase::Corpo:
            _corpo(p);
            return;
        case Fase::Envelope: {
            const qsizetype lf = p.indexOf('\n');
            if (lf < 0)
                return;
            p = p.sliced(lf + 1);
            _fase = Fase::InicioLinha;
            break;
        }
        case Fase::InicioLinha: {
            const qsizetype falta = 20 - _linha.size();
            const qsizetype k = std::min(falta, p.size());
            const qsizetype lf = p.first(k).indexOf('\n');
            if (lf >= 0) {
                _linha.append(p.first(lf + 1));
                p = p.sliced(lf + 1);
                if (_linha == "\n" || _linha == "\r\n") {
                    // The empty line ends the header; the body starts with it.
                    const QByteArray linha = std::move(_linha);
                    _linha = QByteArray();
                    _fase = Fase::Corpo;
                    _corpo(linha);
                } else {
                    _fechar_inicio_de_linha();
                }
                break;
            }
            _linha.append(p.first(k));
            p = p.sliced(k);
            if (_linha.size() >= 20) {
                _fechar_inicio_de_linha();
                _fase = Fase::RestoLinha;
            }
            break;
        }
        case Fase::RestoLinha: {
            const qsizetype lf = p.indexOf('\n');
            const qsizetype n = lf < 0 ? p.size() : lf + 1;
            if (!_pulando)
                _h.adicionar(p.first(n));
            p = p.sliced(n);
            if (lf >= 0)
                _fase = Fase::InicioLinha;
            break;
        }
        }
    }
}

void ImpressaoMensagemEmPedacos::_corpo(QByteArrayView p) {
    qsizetype k = p.size();
    while (k > 0 && eh_quebra(p[k - 1]))
        --k;
    if (k > 0) {
        // Line breaks followed by more text belong to the message.
        if (_antes_das_quebras)
            _antes_das_quebras.reset();
        else
            _h.adicionar(_quebras);
        _quebras.clear();
        _h.adicionar(p.first(k));
    }
    const QByteArrayView cauda = p.sliced(k);
    if (_antes_das_quebras) {
        _h.adicionar(cauda);
        return;
    }
    if (_quebras.size() + cauda.size() > LIMITE_QUEBRAS) {
        _antes_das_quebras = _h.copia();
        _h.adicionar(_quebras);
        _h.adicionar(cauda);
        _quebras.clear();
        return;
    }
    _quebras.append(cauda);
}

QByteArray ImpressaoMensagemEmPedacos::resultado() {
    if (_fase == Fase::Abertura)
        _abrir();
    if (_fase == Fase::InicioLinha && !_linha.isEmpty())
        _fechar_inicio_de_linha(); // a last header line without its line feed
    QByteArray r = _antes_das_quebras ? _antes_das_quebras->resultado() : _h.resultado();
    _h.reiniciar();
    _antes_das_quebras.reset();
    _fase = Fase::Abertura;
    _abertura.clear();
    _linha.clear();
    _pulando = false;
    _quebras.clear();
    return r;
}

namespace {

const QString CATEGORIA_NAO_IDENTIFICADOS = QStringLiteral("Local Folders");

struct InfoRemocao {
    FaixaMensagem faixa;
    bool dentro_48h = false;
    int pendentes = 0;
    bool falhou = false;
    bool no_lugar = false; // one destination is the source itself
    int escritos = 0;      // destinations that took a new copy
    // Destinations that already held an identical copy (nothing written there).
    std::vector<ChaveDestino> ja_arquivada_em{};
    std::vector<size_t> anexos{}; // the call's appends that took a copy of it
    bool sai = false;             // leaves the source in this move
};

struct ItemFaixaDestino {
    FaixaMensagem faixa;
    std::optional<int> ano;
    QString mes_nome;
    QString categoria;
    QString nome_conta;
    InfoRemocao *info = nullptr;
};

// One proven append of the call, with the items it wrote: a move whose source cannot be
// rewritten takes it back exactly. A move's copy keeps its record, provisional, until the
// source's rewrite is settled: a kill in between leaves the next lock to decide from the source.
struct AnexoFeito {
    mailstore::AnexoProvado anexo;
    std::vector<ItemFaixaDestino *> itens;
    bool desfeito = false;
};

ChaveDestino chave_do_item(const ItemFaixaDestino &it) {
    return ChaveDestino{it.categoria, it.nome_conta, it.ano, it.mes_nome};
}

// Takes the call's copies back out of their month files (their messages stay in the source),
// newest first, and the run's counts with them; a copy taken back lets its record go. Returns
// why a copy could not be taken back (its record then stays for the next lock).
QStringList desfazer_copias(std::vector<AnexoFeito> &anexos, ContagemDestino *contagem_destino) {
    QStringList sem_desfazer;
    for (auto it = anexos.rbegin(); it != anexos.rend(); ++it) {
        if (it->desfeito)
            continue;
        const QString e = mailstore::desfazer_anexo_provado(it->anexo.descricao);
        it->desfeito = e.isEmpty();
        if (!it->desfeito) {
            sem_desfazer << e;
            continue;
        }
        it->anexo.registro.soltar_provisoria();
        if (contagem_destino)
            for (const ItemFaixaDestino *item : it->itens) {
                auto c = contagem_destino->find(chave_do_item(*item));
                if (c != contagem_destino->end() && --c->second <= 0)
                    contagem_destino->erase(c);
            }
    }
    return sem_desfazer;
}

// A call left by an exception before its source was rewritten: its copies are taken back,
// since the source still holds every message.
struct GuardaCopias {
    std::vector<AnexoFeito> &anexos;
    ContagemDestino *contagem_destino;
    bool liquidada = false;
    ~GuardaCopias() {
        if (liquidada)
            return;
        try {
            desfazer_copias(anexos, contagem_destino);
        } catch (...) {
            // What is left keeps its record: the next lock decides it from the source.
        }
    }
};

struct Contagens {
    qint64 total = 0, movidas = 0, copiadas = 0, sem_data = 0, falha_gravacao = 0, ja_no_lugar_certo = 0,
           ja_arquivadas = 0;
};

// nullopt: the message is not this pass's (address filter); empty: no account.
using Classificador = std::function<std::optional<QList<ChaveCategoriaConta>>(const QByteArray &cabecalho)>;

QString nome_exibicao(const QString &caminho) {
    return platform::nome_para_exibir(traduzir_nome_padrao(QFileInfo(caminho).fileName()));
}

// The fingerprint of `n` bytes of `f` from its current position, read in pieces.
std::optional<QByteArray> impressao_lida(QFile &f, qint64 n, QByteArray &pedaco, ImpressaoMensagemEmPedacos &imp) {
    pedaco.resize(qsizetype(std::min(n, PEDACO_IMPRESSAO)));
    while (n > 0) {
        const qint64 k = platform::ler(f, pedaco.data(), std::min<qint64>(n, pedaco.size()));
        if (k <= 0)
            return std::nullopt;
        imp.adicionar(QByteArrayView(pedaco.constData(), qsizetype(k)));
        n -= k;
    }
    return imp.resultado();
}

namespace {
// Thunderbird's mark of a message deleted in its folder and waiting for the folder's
// compaction, which drops it.
constexpr uint MARCA_APAGADA = 0x0008;

// Whether the message of this range carries that mark in its X-Mozilla-Status.
bool marcada_apagada(QFile &f, const FaixaMensagem &faixa) {
    const QByteArray cabecalho = mailstore::ler_cabecalho_faixa_mbox(f, faixa.inicio, faixa.fim, 4096);
    const std::optional<QString> status =
        mailstore::primeiros_campos_cabecalho(cabecalho, {QByteArrayLiteral("x-mozilla-status")}).value(0);
    bool ok = false;
    const uint bits = status ? status->trimmed().toUInt(&ok, 16) : 0;
    return ok && (bits & MARCA_APAGADA);
}
} // namespace

// Fingerprints of every message a destination holds; none when it cannot be read.
// Each message is digested in pieces, so that memory never follows its size. A copy
// Thunderbird marked deleted is left out: it goes at the folder's next compaction, so
// it cannot stand for a message that leaves its source.
std::optional<QSet<QByteArray>> impressoes_do_destino(const QString &caminho, const mailstore::BombaEventos &bomba) {
    QSet<QByteArray> r;
    try {
        const std::optional<mailstore::IndiceMbox> idx = mailstore::indexar_arquivo_mbox(caminho);
        if (!idx)
            return std::nullopt;
        platform::ArquivoNativo f(caminho);
        if (!platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, nullptr))
            return std::nullopt;
        QByteArray pedaco;
        ImpressaoMensagemEmPedacos imp;
        for (size_t k = idx->primeira_em_branco ? 1 : 0; k < idx->faixas.size(); ++k) {
            const FaixaMensagem &faixa = idx->faixas[k];
            if (marcada_apagada(f, faixa))
                continue;
            if (!f.seek(faixa.inicio))
                return std::nullopt;
            const std::optional<QByteArray> d = impressao_lida(f, faixa.tamanho(), pedaco, imp);
            if (!d)
                return std::nullopt;
            r.insert(*d);
            if (bomba)
                bomba();
        }
    } catch (const mailstore::ErroArquivoMbox &) {
        return std::nullopt;
    }
    return r;
}

std::optional<QByteArray> impressao_da_faixa(QFile &f, const FaixaMensagem &faixa) {
    if (!f.seek(faixa.inicio))
        return std::nullopt;
    QByteArray pedaco;
    ImpressaoMensagemEmPedacos imp;
    return impressao_lida(f, faixa.tamanho(), pedaco, imp);
}

ResultadoSimples arquivar(const QString &caminho_origem, const ContextoTransferencia &ctx,
                          EstatisticasTransferencia &estatisticas, const Classificador &classificar) {
    if (caminho_origem.isEmpty() || !platform::estado_arquivo(caminho_origem).existe)
        return ResultadoSimples::sucesso({});
    const mailstore::IndiceJanela idx =
        mailstore::indexar_mensagens_mbox(caminho_origem, mailstore::TAMANHO_BLOCO_PADRAO, ctx.progresso, ctx.bomba);
    if (idx.faixas.empty()) {
        if (idx.erro && ctx.origens_ilegiveis)
            ctx.origens_ilegiveis->append({caminho_origem, *idx.erro});
        return ResultadoSimples::sucesso({});
    }

    Contagens local;
    std::vector<FaixaMensagem> faixas_mantidas;
    std::deque<InfoRemocao> infos; // stable addresses
    std::vector<std::pair<QString, std::vector<ItemFaixaDestino>>> pendentes_por_destino;
    std::map<QString, size_t> posicao_destino;
    std::map<std::tuple<QString, QString, int, QString>, QString> cache_destinos;
    QString caminho_nao_ident;
    const qsizetype total_faixas = qsizetype(idx.faixas.size());
    const QString nome_origem = nome_exibicao(caminho_origem);

    const auto enfileirar = [&](const QString &caminho, ItemFaixaDestino item) {
        auto it = posicao_destino.find(caminho);
        if (it == posicao_destino.end()) {
            it = posicao_destino.emplace(caminho, pendentes_por_destino.size()).first;
            pendentes_por_destino.emplace_back(caminho, std::vector<ItemFaixaDestino>());
        }
        pendentes_por_destino[it->second].second.push_back(std::move(item));
    };

    // Reading pass: sort every message; only missing folders are made here.
    {
        platform::ArquivoNativo f(caminho_origem);
        if (QString e; !platform::abrir_arquivo_regular(f, QIODevice::Unbuffered, &e))
            return ResultadoSimples::falha(
                QStringLiteral("Couldn't open \"%1\": %2").arg(platform::nome_para_exibir(caminho_origem), e));
        mailstore::JanelaCabecalhosMbox janela; // many headers per read
        qsizetype indice_msg = 0;
        for (const FaixaMensagem &faixa : idx.faixas) {
            ++indice_msg;
            QByteArray cab;
            try {
                // A view of the window: used only before the next read.
                cab = janela.ler(f, idx.faixas, size_t(indice_msg - 1), true);
            } catch (const mailstore::ErroArquivoMbox &e) {
                return ResultadoSimples::falha(QStringLiteral("Couldn't read \"%1\": %2")
                                                   .arg(platform::nome_para_exibir(caminho_origem), e.motivo()));
            }
            if (faixa.tamanho() <= cab.size() && cab.trimmed().isEmpty())
                continue;
            const std::optional<QList<ChaveCategoriaConta>> destinos = classificar(cab);
            if (!destinos) {
                faixas_mantidas.push_back(faixa);
                continue;
            }
            ++local.total;
            if (indice_msg % 50 == 0) {
                if (ctx.processar_eventos)
                    ctx.processar_eventos();
                if (ctx.progresso)
                    ctx.progresso(QStringLiteral("Analyzing messages of \"%1\"... %2 of %3")
                                      .arg(nome_origem)
                                      .arg(indice_msg)
                                      .arg(total_faixas));
            }
            const std::optional<QDateTime> data = data_local_da_mensagem(
                mailstore::extrair_cabecalho_mensagem(cab, QStringLiteral("Date")).value_or(QString()), ctx.fuso_local);
            const bool d48 = data && dentro_de_48h(*data, ctx.agora);

            if (destinos->isEmpty()) { // no account: "Unidentified", dated or not
                if (caminho_nao_ident.isEmpty()) {
                    const Resultado<QString> r = garantir_pasta_nao_identificados(ctx.caminho_local_folders);
                    if (!r)
                        return ResultadoSimples::falha(r.erro);
                    caminho_nao_ident = r.valor;
                }
                infos.push_back({faixa, d48, 1});
                enfileirar(caminho_nao_ident, {faixa, std::nullopt, QString(), CATEGORIA_NAO_IDENTIFICADOS,
                                               NOME_PASTA_NAO_IDENTIFICADOS, &infos.back()});
                continue;
            }
            if (!data) {
                ++local.sem_data;
                faixas_mantidas.push_back(faixa);
                continue;
            }
            const QString mes_nome = ctx.mapa_meses.value(data->date().month());
            if (mes_nome.isEmpty()) {
                faixas_mantidas.push_back(faixa);
                continue;
            }
            const int ano = data->date().year();
            infos.push_back({faixa, d48, int(destinos->size())});
            for (const ChaveCategoriaConta &d : *destinos) {
                const auto chave = std::make_tuple(d.first, d.second, ano, mes_nome);
                auto it = cache_destinos.find(chave);
                if (it == cache_destinos.end()) {
                    const Resultado<QString> r =
                        garantir_pasta_destino(ctx.caminho_local_folders, d.first, d.second, ano, mes_nome);
                    if (!r)
                        return ResultadoSimples::falha(r.erro);
                    it = cache_destinos.emplace(chave, r.valor).first;
                }
                enfileirar(it->second, {faixa, ano, mes_nome, d.first, d.second, &infos.back()});
            }
        }
    }

    // Writing pass: each destination gets its new messages in one verified append.
    platform::ArquivoNativo origem_leitura(caminho_origem);
    // The tests of other processes (a running Thunderbird, a process holding the file)
    // cost a pass over every process: one pass covers all destinations and is repeated
    // once its answer is two seconds old; the file's own tests (the open, the profile
    // lock) run right before each append.
    QElapsedTimer idade_varredura;
    QSet<QString> abertos_por_outros;
    const auto aberto_por_outro = [&](const QString &destino, size_t desde) {
        if (!idade_varredura.isValid() || idade_varredura.elapsed() > 2000) {
            QStringList restantes;
            for (size_t k = desde; k < pendentes_por_destino.size(); ++k)
                restantes.append(pendentes_por_destino[k].first);
            const QStringList abertos = platform::arquivos_usados_por_outros_processos(restantes);
            abertos_por_outros = QSet<QString>(abertos.begin(), abertos.end());
            idade_varredura.start();
        }
        return abertos_por_outros.contains(destino);
    };
    const qsizetype total_pastas = qsizetype(pendentes_por_destino.size());
    qsizetype indice_pasta = 0;
    mailstore::AreaAnexo area; // one set of buffers for every destination
    std::vector<AnexoFeito> anexos;
    GuardaCopias guarda{anexos, ctx.contagem_destino};
    // A move's copies are bound to the source as it was read.
    std::optional<mailstore::OrigemCopiaProvisoria> origem_da_copia;
    if (ctx.mover())
        if (const std::optional<platform::IdentidadeArquivo> id = platform::identidade_arquivo(caminho_origem))
            origem_da_copia = mailstore::OrigemCopiaProvisoria{caminho_origem, *id, idx.estado.tamanho};
    for (auto &[caminho_destino, itens] : pendentes_por_destino) {
        // A named copy: a lambda may not capture a structured binding (clang 14 refuses it).
        const QString destino = caminho_destino;
        ++indice_pasta;
        const QString rotulo = QStringLiteral("Writing folder %1 of %2: %3 (%4 email(s))")
                                   .arg(indice_pasta)
                                   .arg(total_pastas)
                                   .arg(nome_exibicao(destino))
                                   .arg(itens.size());
        if (ctx.progresso)
            ctx.progresso(rotulo + QStringLiteral("..."));
        if (ctx.processar_eventos)
            ctx.processar_eventos();

        // The source is this month file (the same file, whatever the spelling).
        if (platform::mesmo_arquivo(destino, caminho_origem)) {
            local.ja_no_lugar_certo += qint64(itens.size());
            for (ItemFaixaDestino &it : itens)
                it.info->no_lugar = true;
            continue;
        }
        const auto falhar_todos = [&, &destino = destino](const std::vector<ItemFaixaDestino *> &lista,
                                                          const QString &motivo) {
            local.falha_gravacao += qint64(lista.size());
            if (ctx.falhas_escrita)
                ctx.falhas_escrita->append({destino, motivo, qint64(lista.size())});
            for (ItemFaixaDestino *it : lista) {
                it->info->falhou = true;
                --it->info->pendentes;
            }
        };
        std::vector<ItemFaixaDestino *> todos;
        for (ItemFaixaDestino &it : itens)
            todos.push_back(&it);
        // Linux has no mandatory locks: ask whether someone holds the file before writing to it. A
        // read-only file, a folder in its place or missing rights are said as such, not as a hold.
        platform::ResultadoArquivo impedimento = platform::impedimento_local_de_escrita(destino);
        if (impedimento && aberto_por_outro(destino, size_t(indice_pasta - 1)))
            impedimento = platform::ResultadoArquivo::falha_por(platform::CausaFalha::em_uso, QString());
        if (!impedimento) {
            falhar_todos(todos, mailstore::texto_falha_escrita(impedimento, destino));
            continue;
        }
        // A message the destination already holds (an earlier run, a 48-hour keep, a
        // failed clean-up) is not written again.
        std::vector<ItemFaixaDestino *> a_gravar;
        if (platform::estado_arquivo(destino).tamanho > 0) {
            const std::optional<QSet<QByteArray>> existentes = impressoes_do_destino(destino, ctx.bomba);
            if (!existentes) {
                falhar_todos(todos, QStringLiteral("its messages could not be read to compare them"));
                continue;
            }
            if (!origem_leitura.isOpen() && !origem_leitura.open(QIODevice::ReadOnly)) {
                falhar_todos(todos,
                             QStringLiteral("the source could not be read again: ") + origem_leitura.errorString());
                continue;
            }
            bool leitura_falhou = false;
            std::vector<ItemFaixaDestino *> ja_presentes;
            for (ItemFaixaDestino *it : todos) {
                const std::optional<QByteArray> imp = impressao_da_faixa(origem_leitura, it->faixa);
                if (!imp) {
                    leitura_falhou = true;
                    break;
                }
                if (existentes->contains(*imp))
                    ja_presentes.push_back(it);
                else
                    a_gravar.push_back(it);
            }
            if (leitura_falhou) {
                // Nothing of this destination counts as done (the source may have changed under us).
                falhar_todos(todos, QStringLiteral("the source could not be read again (it may have changed)"));
                continue;
            }
            for (ItemFaixaDestino *it : ja_presentes) {
                --it->info->pendentes;
                if (ctx.mover()) // told at settling: it leaves the source or stays there
                    it->info->ja_arquivada_em.push_back(
                        ChaveDestino{it->categoria, it->nome_conta, it->ano, it->mes_nome});
                else
                    ++local.ja_no_lugar_certo;
            }
        } else {
            a_gravar = todos;
        }
        if (a_gravar.empty())
            continue;
        std::vector<FaixaMensagem> faixas;
        faixas.reserve(a_gravar.size());
        for (const ItemFaixaDestino *it : a_gravar)
            faixas.push_back(it->faixa);
        AnexoFeito feito;
        feito.anexo.provisoria = origem_da_copia;
        const ResultadoSimples r =
            mailstore::anexar_faixas_mbox(caminho_origem, faixas, destino, ctx.progresso, rotulo, ctx.bomba,
                                          &idx.estado, mailstore::MarcaAnexada::NaoLida, &area, &feito.anexo);
        if (!r) {
            // Only what this append was to write failed: the messages already there are not counted again.
            falhar_todos(a_gravar, r.erro);
            continue;
        }
        if (ctx.arquivos_tocados)
            ctx.arquivos_tocados->insert(destino);
        for (ItemFaixaDestino *it : a_gravar) {
            if (ctx.contagem_destino)
                ++(*ctx.contagem_destino)[chave_do_item(*it)];
            if (!ctx.mover())
                ++local.copiadas;
            --it->info->pendentes;
            ++it->info->escritos;
            it->info->anexos.push_back(anexos.size());
        }
        feito.itens = std::move(a_gravar);
        anexos.push_back(std::move(feito));
    }
    origem_leitura.close();

    // Settling: a message leaves the source only when every destination holds it.
    qint64 removidas = 0;
    ContagemDestino ja_arquivadas_por_destino;
    for (InfoRemocao &info : infos) {
        const qint64 ja_presentes = qint64(info.ja_arquivada_em.size());
        if (info.falhou || info.pendentes > 0 || info.no_lugar || !ctx.mover()) {
            faixas_mantidas.push_back(info.faixa);
            local.ja_no_lugar_certo += ja_presentes;
            continue;
        }
        if (info.escritos > 0)
            ++local.movidas;
        if (ctx.manter_48h && info.dentro_48h) {
            faixas_mantidas.push_back(info.faixa);
            local.ja_no_lugar_certo += ja_presentes;
            continue;
        }
        ++removidas;
        info.sai = true;
        if (info.escritos == 0 && ja_presentes > 0)
            ++local.ja_arquivadas;
        for (const ChaveDestino &k : info.ja_arquivada_em)
            ++ja_arquivadas_por_destino[k];
    }

    bool origem_atualizada = true;
    qint64 em_dois_lugares = 0, desfeitas = 0;
    if (ctx.mover() && removidas > 0) {
        if (ctx.progresso)
            ctx.progresso(QStringLiteral("Cleaning up the source folder..."));
        if (ctx.processar_eventos)
            ctx.processar_eventos();
        // The move's own journal line, pending right before the replace: what this part of the
        // run wrote where, and the source before and after. Settled once the replace is done or not.
        ContagemDestino escritas_da_chamada;
        for (const AnexoFeito &a : anexos)
            for (const ItemFaixaDestino *it : a.itens)
                ++escritas_da_chamada[chave_do_item(*it)];
        const QString execucao = ctx.execucao.isEmpty() ? nova_chave_execucao_remocao() : ctx.execucao;
        const qint64 parte = ctx.proxima_parte ? (*ctx.proxima_parte)++ : 0;
        bool linha_escrita = false;
        mailstore::OpcoesRegravacao op;
        op.progresso = ctx.progresso;
        op.bomba = ctx.bomba;
        op.processar_eventos = ctx.processar_eventos;
        op.antes_da_troca = [&](const QString &, const platform::IdentidadeArquivo &novo, qint64 tamanho) -> QString {
            QStringList origens;
            if (ctx.origens)
                for (const QString &o : *ctx.origens)
                    if (!origens.contains(o))
                        origens.append(o);
            const std::optional<LinhaTransferencia> l =
                montar_linha_transferencia(ctx.modo, escritas_da_chamada, ja_arquivadas_por_destino, origens);
            const std::optional<platform::IdentidadeArquivo> antigo = platform::identidade_arquivo(caminho_origem);
            if (!l || !antigo)
                return QStringLiteral("The journal line of the move could not be made.");
            // The copies' provisional records reach the disk before the source can be replaced.
            if (!anexos.empty())
                if (const ResultadoSimples r = mailstore::forcar_registros_provisorios(); !r)
                    return QStringLiteral("The records of the copies could not be saved: ") + r.erro;
            MovimentoPendente m;
            m.execucao = execucao;
            m.parte = parte;
            m.origem = caminho_origem;
            m.antigo = MarcaArquivo{*antigo, idx.estado.tamanho};
            m.novo = MarcaArquivo{novo, tamanho};
            m.detalhes = l->detalhes;
            m.resumo = l->resumo;
            platform::ArquivoNativo leitura(caminho_origem);
            if (platform::abrir_arquivo_regular(leitura, QIODevice::Unbuffered, nullptr))
                for (const InfoRemocao &info : infos) {
                    if (!info.sai || m.saem.size() >= MAXIMO_IMPRESSOES_MOVIMENTO)
                        continue;
                    if (const std::optional<QByteArray> i = impressao_da_faixa(leitura, info.faixa))
                        m.saem.append(*i);
                }
            if (const QString e = registrar_movimento_pendente(m); !e.isEmpty())
                return QStringLiteral("The journal line of the move could not be written: ") + e;
            linha_escrita = true;
            return QString();
        };
        const ResultadoSimples limpa =
            mailstore::regravar_origem_sem_faixas(caminho_origem, faixas_mantidas, idx.estado, op);
        guarda.liquidada = true;
        origem_atualizada = limpa.ok;
        // A settlement that cannot be written leaves the line pending: the next lock settles it from the disk.
        if (linha_escrita)
            registrar_liquidacao(execucao, parte, limpa.ok);
        // The source is rewritten: the copies are final, their records go (one left by a failed
        // removal is kept by the next lock, which finds the source rewritten).
        if (limpa.ok)
            for (AnexoFeito &a : anexos)
                a.anexo.registro.soltar_provisoria();
        if (limpa.ok && linha_escrita) {
            if (ctx.contagem_no_diario)
                for (const auto &[k, n] : escritas_da_chamada)
                    (*ctx.contagem_no_diario)[k] += n;
            if (ctx.ja_arquivadas_no_diario)
                for (const auto &[k, n] : ja_arquivadas_por_destino)
                    (*ctx.ja_arquivadas_no_diario)[k] += n;
        }
        if (!limpa) {
            // The messages stay in the source: the copies this call just appended are taken
            // back out, exactly, so that each message stands once.
            const QStringList sem_desfazer = desfazer_copias(anexos, ctx.contagem_destino);
            for (const InfoRemocao &info : infos) {
                const bool movida = !info.falhou && info.pendentes <= 0 && !info.no_lugar && info.escritos > 0;
                if (movida) {
                    bool todas = true;
                    for (size_t k : info.anexos)
                        todas = todas && anexos[k].desfeito;
                    if (todas && info.ja_arquivada_em.empty())
                        ++desfeitas;
                    else
                        ++em_dois_lugares;
                } else if (info.sai && !info.ja_arquivada_em.empty()) {
                    ++em_dois_lugares; // filed before this run and still in the source, as it was
                }
            }
            if (ctx.falhas_escrita) {
                QString motivo = limpa.erro;
                if (!sem_desfazer.isEmpty())
                    motivo += QStringLiteral(" -- some copies could not be taken out again: ") +
                              sem_desfazer.join(QStringLiteral("; "));
                ctx.falhas_escrita->append({caminho_origem, motivo, em_dois_lugares, true, desfeitas});
            }
        }
    }

    if (!guarda.liquidada) {
        // Nothing leaves the source: the copies are final as they stand.
        guarda.liquidada = true;
        for (AnexoFeito &a : anexos)
            a.anexo.registro.soltar_provisoria();
    }

    estatisticas.total += local.total;
    estatisticas.sem_data += local.sem_data;
    estatisticas.falha_gravacao += local.falha_gravacao;
    estatisticas.copiadas += local.copiadas;
    estatisticas.ja_no_lugar_certo = estatisticas.ja_no_lugar() + local.ja_no_lugar_certo;
    if (ctx.mover() && removidas > 0 && origem_atualizada && ctx.arquivos_tocados)
        ctx.arquivos_tocados->insert(caminho_origem);
    if (ctx.mover() && !origem_atualizada) {
        // Nothing left the source: what was taken back stands there only, the rest in both places.
        estatisticas.falha_atualizar_origem += em_dois_lugares;
        estatisticas.movimento_desfeito += desfeitas;
    } else {
        estatisticas.movidas += local.movidas;
        estatisticas.ja_arquivadas += local.ja_arquivadas;
        if (ctx.contagem_ja_arquivadas)
            for (const auto &[k, n] : ja_arquivadas_por_destino)
                (*ctx.contagem_ja_arquivadas)[k] += n;
    }
    return ResultadoSimples::sucesso({});
}

} // namespace

ResultadoSimples processar_arquivo_mbox(const QString &caminho_origem, const QString &categoria,
                                        const QString &nome_conta, const ContextoTransferencia &ctx,
                                        EstatisticasTransferencia &estatisticas,
                                        const std::optional<QSet<QString>> &filtro_emails,
                                        const QString &campo_filtro) {
    const QList<ChaveCategoriaConta> destino{ChaveCategoriaConta(categoria, nome_conta)};
    const bool filtrar = filtro_emails && !filtro_emails->isEmpty();
    const bool por_destinatario = campo_filtro == CAMPO_FILTRO_DESTINATARIO;
    return arquivar(caminho_origem, ctx, estatisticas,
                    [&](const QByteArray &cab) -> std::optional<QList<ChaveCategoriaConta>> {
                        if (!filtrar)
                            return destino;
                        if (por_destinatario) {
                            for (const QString &e : enderecos_destinatarios(cab))
                                if (filtro_emails->contains(e))
                                    return destino;
                            return std::nullopt;
                        }
                        const std::optional<QString> e = endereco_remetente(cab);
                        if (e && filtro_emails->contains(*e))
                            return destino;
                        return std::nullopt;
                    });
}

ResultadoSimples processar_pasta_solta_automatico(const QString &caminho_origem, const QList<ContaReal> &contas_reais,
                                                  const ContextoTransferencia &ctx,
                                                  EstatisticasTransferencia &estatisticas) {
    const MapaEmailConta mapa = montar_mapa_email_para_conta(contas_reais);
    return arquivar(caminho_origem, ctx, estatisticas,
                    [&](const QByteArray &cab) -> std::optional<QList<ChaveCategoriaConta>> {
                        return classificar_mensagem(cab, mapa);
                    });
}
