#include "mailstore/entrada_remocao_duplicatas.h"

#include "mailstore/liquidacao_registro.h"

#include <QCoreApplication>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace {

// A count as stored: a whole non-negative number, clamped to what 64 bits hold.
qint64 contagem(const JsonOrdenado &v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (v.is_number_integer())
        return std::max<qint64>(0, v.get<qint64>());
    return 0;
}

QString texto(const JsonOrdenado &v) {
    return v.is_string() ? texto_json(v) : QString();
}

} // namespace

qint64 somar_contagens(qint64 a, qint64 b) {
    a = std::max<qint64>(0, a);
    b = std::max<qint64>(0, b);
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

QString EntradaRemocaoDuplicatas::resumo() const {
    return QStringLiteral("Deleted ") + QString::number(total) + QStringLiteral(" duplicate email(s)");
}

JsonOrdenado EntradaRemocaoDuplicatas::detalhes_json() const {
    DetalhesRemocaoDuplicatas d;
    d.total = total;
    d.arquivos = arquivos;
    JsonOrdenado j = d.para_json();
    if (!execucao.isEmpty()) {
        j["execucao"] = json_texto(execucao);
        j["parte"] = parte;
        if (pendente)
            j["pendente"] = true;
    }
    if (!restaurada.empty())
        j["restaurada"] = restaurada;
    return j;
}

EntradaRegistroAcoes EntradaRemocaoDuplicatas::como_entrada() const {
    EntradaRegistroAcoes e;
    e.dados["quando"] = json_texto(quando);
    e.dados["tipo"] = TIPO_REMOCAO_DUPLICATAS;
    e.dados["resumo"] = json_texto(resumo());
    e.dados["detalhes"] = detalhes_json();
    return e;
}

std::optional<EntradaRemocaoDuplicatas> EntradaRemocaoDuplicatas::ler(const EntradaRegistroAcoes &entrada) {
    if (entrada.tipo() != QLatin1StringView(TIPO_REMOCAO_DUPLICATAS))
        return std::nullopt;
    EntradaRemocaoDuplicatas r;
    r.quando = entrada.quando();
    const JsonOrdenado det = entrada.detalhes();
    r.total = contagem(membro_json(det, "total"));
    r.execucao = texto(membro_json(det, "execucao"));
    r.parte = contagem(membro_json(det, "parte"));
    const JsonOrdenado p = membro_json(det, "pendente");
    r.pendente = p.is_boolean() && p.get<bool>();
    if (const JsonOrdenado rest = membro_json(det, "restaurada"); rest.is_array())
        r.restaurada = rest;
    const JsonOrdenado lista = membro_json(det, "arquivos");
    if (!lista.is_array())
        return r;
    for (const JsonOrdenado &item : lista) {
        if (!item.is_object())
            continue;
        ArquivoRemocaoDuplicatas a;
        a.file = texto(membro_json(item, "file"));
        a.pasta = texto(membro_json(item, "pasta"));
        a.qtd = contagem(membro_json(item, "qtd"));
        const JsonOrdenado c = membro_json(item, "copia");
        if (c.is_string())
            a.copia = texto_json(c);
        else if (!c.is_null())
            a.copia = QString::fromStdString(c.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        const JsonOrdenado m = membro_json(item, "mensagens");
        a.mensagens = m.is_array() ? m : JsonOrdenado::array();
        a.novo = membro_json(item, "novo");
        a.antigo = membro_json(item, "antigo");
        a.conteudo = membro_json(item, "conteudo");
        a.copia_marca = membro_json(item, "copia_marca");
        const JsonOrdenado incerta = membro_json(item, "incerta");
        a.incerta = incerta.is_boolean() && incerta.get<bool>();
        r.arquivos.append(std::move(a));
    }
    return r;
}

QString nova_chave_execucao_remocao() {
    return QString::number(QCoreApplication::applicationPid()) + u'-' +
           QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString registrar_arquivo_remocao(const QDateTime &agora, const QString &execucao, qint64 parte, qint64 pedidas,
                                  const ArquivoRemocaoDuplicatas &arquivo) {
    EntradaRemocaoDuplicatas e;
    e.execucao = execucao;
    e.parte = parte;
    e.total = pedidas;
    e.pendente = true;
    e.arquivos << arquivo;
    return registrar_acao_recuperacao_confirmada(agora, QString::fromLatin1(TIPO_REMOCAO_DUPLICATAS), e.resumo(),
                                                 e.detalhes_json());
}

Resultado<ArquivoRemocaoDuplicatas> arquivo_remocao_previsto(const QString &arquivo, const QString &pasta,
                                                             const mailstore::ResultadoRemocaoMbox &previsto) {
    ArquivoRemocaoDuplicatas a;
    a.file = arquivo;
    a.pasta = pasta;
    a.qtd = previsto.removidas;
    a.copia = previsto.copia;
    for (const mailstore::ResumoMensagemRemovida &m : previsto.mensagens)
        a.mensagens.push_back(resumo_mensagem_json(m.assunto, m.de, m.para, m.data));
    if (!previsto.identidade_nova || !previsto.identidade_antiga)
        return Resultado<ArquivoRemocaoDuplicatas>::falha(
            QStringLiteral("the files' device and inode could not be read"));
    a.novo = marca_json({*previsto.identidade_nova, previsto.tamanho_novo});
    a.antigo = marca_json({*previsto.identidade_antiga, previsto.tamanho_antigo});
    // What leaves by content, and the copy as written: a file made anew before the settlement, and a line
    // naming another run's copy, are still told apart.
    a.conteudo = mailstore::conteudo_removido_json(previsto.conteudo);
    if (previsto.identidade_copia) {
        a.copia_marca = marca_json({*previsto.identidade_copia, previsto.tamanho_copia});
        a.copia_marca["sha256"] = previsto.sha256_copia.toHex().toStdString();
    }
    return Resultado<ArquivoRemocaoDuplicatas>::sucesso(std::move(a));
}

namespace {

// Restores that happened, by what they name: "x:" + the removal's run key, "q:" + its "quando".
QHash<QString, JsonOrdenado> restauracoes_por_remocao(const QList<EntradaRegistroAcoes> &todas,
                                                      const Liquidacoes &liq) {
    QHash<QString, JsonOrdenado> r;
    // Oldest first, so the last one listed is the newest.
    for (auto it = todas.crbegin(); it != todas.crend(); ++it) {
        const EntradaRegistroAcoes &e = *it;
        if (e.tipo() != QLatin1StringView(TIPO_RESTAURACAO) || !entrada_vale(e, liq))
            continue;
        const JsonOrdenado det = e.detalhes();
        const QString ref_execucao = texto(membro_json(det, "ref_execucao"));
        const QString ref_acao = texto(membro_json(det, "ref_acao"));
        const JsonOrdenado pastas = membro_json(det, "pastas");
        JsonOrdenado item = JsonOrdenado::object();
        item["quando"] = json_texto(e.quando());
        item["pasta"] = pastas.is_array() && !pastas.empty() && pastas[0].is_string() ? pastas[0] : JsonOrdenado("");
        const QString chave = !ref_execucao.isEmpty() ? QStringLiteral("x:") + ref_execucao
                              : !ref_acao.isEmpty()   ? QStringLiteral("q:") + ref_acao
                                                      : QString();
        if (chave.isEmpty())
            continue;
        JsonOrdenado &lista = r[chave];
        if (!lista.is_array())
            lista = JsonOrdenado::array();
        lista.push_back(std::move(item));
    }
    return r;
}

JsonOrdenado restauracoes_de(const EntradaRemocaoDuplicatas &r, const QHash<QString, JsonOrdenado> &mapa) {
    JsonOrdenado lista = JsonOrdenado::array();
    // A restore names the run it restored; one written before runs had keys names the removal's time.
    if (!r.execucao.isEmpty())
        for (const JsonOrdenado &x : mapa.value(QStringLiteral("x:") + r.execucao))
            lista.push_back(x);
    if (!r.quando.isEmpty())
        for (const JsonOrdenado &x : mapa.value(QStringLiteral("q:") + r.quando))
            lista.push_back(x);
    return lista;
}

} // namespace

namespace {

bool mais_nova(const EntradaRegistroAcoes &a, const EntradaRegistroAcoes &b) {
    return a.quando() > b.quando();
}

// The lines of the whole journal that `queremos` takes by their bytes, parsed and newest first as
// carregar_registro_acoes orders them, with the settlements of every line among them: what
// juntar_remocoes_por_execucao and restauracoes_por_remocao need of the journal about those lines.
struct LinhasEscolhidas {
    QList<EntradaRegistroAcoes> linhas;
    QList<EntradaRegistroAcoes> com_liquidacoes; // `linhas` and their settlements
};

// The member `chave` of `obj` where it lies (membro_json without its copy: a removal's details hold its
// messages); null when absent.
const JsonOrdenado &membro_no_lugar(const JsonOrdenado &obj, const char *chave) {
    static const JsonOrdenado nada;
    if (!obj.is_object())
        return nada;
    const auto it = obj.find(chave);
    return it == obj.end() ? nada : *it;
}

// Every key the join may look up for `entradas`: a line's as its settlement names it (campos_da_entrada), and
// a removal part's as its reader counts it (EntradaRemocaoDuplicatas::ler); the two differ only on a "parte"
// out of range.
void acrescentar_chaves(QSet<QString> &chaves, const QList<EntradaRegistroAcoes> &entradas) {
    for (const EntradaRegistroAcoes &e : entradas) {
        const JsonOrdenado &det = membro_no_lugar(e.dados, "detalhes");
        const JsonOrdenado &execucao = membro_no_lugar(det, "execucao");
        const JsonOrdenado &parte = membro_no_lugar(det, "parte");
        const QString texto_execucao =
            execucao.is_string() ? QString::fromStdString(execucao.get_ref<const std::string &>()) : QString();
        const qint64 numero = parte.is_number_unsigned()  ? qint64(parte.get<std::uint64_t>())
                              : parte.is_number_integer() ? parte.get<qint64>()
                                                          : 0;
        chaves.insert(chave_liquidacao(texto_execucao, numero));
        if (e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS))
            chaves.insert(chave_liquidacao(texto_execucao, contagem(parte)));
    }
}

LinhasEscolhidas escolher_linhas(const std::function<bool(const LinhaRegistro &)> &queremos) {
    LinhasEscolhidas r;
    IndiceLiquidacoes liquidacoes;
    percorrer_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31), [&](const LinhaRegistro &l) {
        if (liquidacoes.acrescentar(l) || !queremos(l))
            return;
        if (std::optional<EntradaRegistroAcoes> e = l.entrada())
            r.linhas.append(std::move(*e));
    });
    std::stable_sort(r.linhas.begin(), r.linhas.end(), mais_nova);
    QSet<QString> chaves;
    acrescentar_chaves(chaves, r.linhas);
    r.com_liquidacoes = r.linhas + liquidacoes.entradas(chaves);
    return r;
}

bool linha_de_restauracao(const LinhaRegistro &l) {
    return contem_bytes(l.bytes(), "\"restauracao\"");
}

} // namespace

JsonOrdenado restauracoes_da_remocao(const EntradaRegistroAcoes &remocao) {
    const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(remocao);
    if (!r)
        return JsonOrdenado::array();
    const QList<EntradaRegistroAcoes> todas = escolher_linhas(linha_de_restauracao).com_liquidacoes;
    return restauracoes_de(*r, restauracoes_por_remocao(todas, liquidacoes_em(todas)));
}

QList<EntradaRegistroAcoes> juntar_remocoes_por_execucao(const QList<EntradaRegistroAcoes> &entradas,
                                                         const QList<EntradaRegistroAcoes> *todo_o_diario) {
    const QList<EntradaRegistroAcoes> &todas = todo_o_diario ? *todo_o_diario : entradas;
    const Liquidacoes liq = liquidacoes_em(todas);
    const QSet<QString> incertas = liquidacoes_incertas(todas);
    const QHash<QString, JsonOrdenado> restauracoes = restauracoes_por_remocao(todas, liq);
    // The first line of a run met (the list is newest first) holds the run's place.
    QHash<QString, qsizetype> posicao; // run key -> index in `saida`
    QList<EntradaRegistroAcoes> saida;
    QList<QList<EntradaRemocaoDuplicatas>> partes; // per index of `saida`; empty for entries kept as they are
    for (const EntradaRegistroAcoes &e : entradas) {
        if (!entrada_vale(e, liq))
            continue;
        std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
        if (r && r->execucao.isEmpty()) {
            r->restaurada = restauracoes_de(*r, restauracoes);
            if (!r->restaurada.empty()) {
                EntradaRegistroAcoes anotada = e;
                anotada.dados["detalhes"]["restaurada"] = r->restaurada;
                saida.append(anotada);
                partes.emplaceBack();
                continue;
            }
        }
        if (!r || r->execucao.isEmpty()) {
            saida.append(e);
            partes.emplaceBack();
            continue;
        }
        // Settled as possibly done: the report says so for each of its files.
        if (incertas.contains(chave_liquidacao(r->execucao, r->parte)))
            for (ArquivoRemocaoDuplicatas &a : r->arquivos)
                a.incerta = true;
        auto it = posicao.find(r->execucao);
        if (it == posicao.end()) {
            posicao.insert(r->execucao, saida.size());
            saida.append(e);
            partes.emplaceBack(QList<EntradaRemocaoDuplicatas>{*r});
        } else {
            partes[*it].append(*r);
        }
    }
    for (qsizetype i = 0; i < saida.size(); ++i) {
        QList<EntradaRemocaoDuplicatas> &p = partes[i];
        if (p.isEmpty())
            continue;
        std::stable_sort(p.begin(), p.end(), [](const EntradaRemocaoDuplicatas &a, const EntradaRemocaoDuplicatas &b) {
            return a.parte < b.parte;
        });
        EntradaRemocaoDuplicatas j = p.first();
        j.arquivos.clear();
        j.total = 0;
        j.pendente = false;
        for (const EntradaRemocaoDuplicatas &x : std::as_const(p)) {
            j.total = somar_contagens(j.total, x.total);
            j.arquivos += x.arquivos;
        }
        j.restaurada = restauracoes_de(j, restauracoes);
        saida[i] = j.como_entrada();
    }
    return saida;
}

QList<EntradaRegistroAcoes> juntar_remocoes_do_periodo(const QDate &data_ini, const QDate &data_fim,
                                                       const std::function<bool(const EntradaRegistroAcoes &)> &manter,
                                                       const AvisoRegistro &aviso) {
    IndiceLiquidacoes liquidacoes;
    QList<EntradaRegistroAcoes> periodo, restauracoes;
    percorrer_periodo_e_diario(
        data_ini, data_fim,
        [&](const LinhaRegistro &l, VistasLinhaRegistro vistas) {
            // A settlement counts as the whole journal's walk meets it; among the period's rows the join drops it.
            if (vistas.do_diario && liquidacoes.acrescentar(l))
                return;
            const bool restauracao = vistas.do_diario && linha_de_restauracao(l);
            if (!vistas.do_periodo && !restauracao)
                return;
            std::optional<EntradaRegistroAcoes> e = l.entrada();
            if (!e)
                return;
            if (restauracao && e->tipo() == QLatin1StringView(TIPO_RESTAURACAO))
                restauracoes.append(*e);
            if (vistas.do_periodo && (!manter || manter(*e)))
                periodo.append(std::move(*e));
        },
        aviso);
    std::stable_sort(periodo.begin(), periodo.end(), mais_nova);
    std::stable_sort(restauracoes.begin(), restauracoes.end(), mais_nova);
    QSet<QString> chaves;
    acrescentar_chaves(chaves, periodo);
    acrescentar_chaves(chaves, restauracoes);
    const QList<EntradaRegistroAcoes> do_diario = restauracoes + liquidacoes.entradas(chaves);
    return juntar_remocoes_por_execucao(periodo, &do_diario);
}

namespace {

// A run's key as its lines hold it: a JSON text, quotes included, so that no longer key holds it.
QByteArray agulha_da_execucao(const QString &execucao) {
    return serializar_entrada(json_texto(execucao));
}

std::optional<EntradaRegistroAcoes> primeira_remocao(const QList<EntradaRegistroAcoes> &juntadas,
                                                     const QString &execucao) {
    for (const EntradaRegistroAcoes &e : juntadas) {
        const std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
        if (r && r->execucao == execucao)
            return e;
    }
    return std::nullopt;
}

} // namespace

std::optional<EntradaRegistroAcoes> remocao_da_execucao(const QString &execucao) {
    if (execucao.isEmpty())
        return std::nullopt;
    const QByteArray agulha = agulha_da_execucao(execucao);
    // The run's own lines name its key, and so do its restores; older restores name its time.
    const LinhasEscolhidas l = escolher_linhas(
        [&](const LinhaRegistro &linha) { return contem_bytes(linha.bytes(), agulha) || linha_de_restauracao(linha); });
    return primeira_remocao(juntar_remocoes_por_execucao(l.linhas, &l.com_liquidacoes), execucao);
}

RemocaoComRestauracoes remocao_com_restauracoes(const EntradaRegistroAcoes &remocao) {
    RemocaoComRestauracoes r;
    const std::optional<EntradaRemocaoDuplicatas> lida = EntradaRemocaoDuplicatas::ler(remocao);
    if (!lida)
        return r;
    const QByteArray agulha = lida->execucao.isEmpty() ? QByteArray() : agulha_da_execucao(lida->execucao);
    // The lines of both reads: the run's own and every restore line.
    const LinhasEscolhidas l = escolher_linhas([&](const LinhaRegistro &linha) {
        return linha_de_restauracao(linha) || (!agulha.isEmpty() && contem_bytes(linha.bytes(), agulha));
    });
    if (!lida->execucao.isEmpty())
        r.remocao = primeira_remocao(juntar_remocoes_por_execucao(l.linhas, &l.com_liquidacoes), lida->execucao);
    r.restauracoes =
        restauracoes_de(*lida, restauracoes_por_remocao(l.com_liquidacoes, liquidacoes_em(l.com_liquidacoes)));
    return r;
}

std::optional<EntradaRegistroAcoes> remocao_mais_recente() {
    // The settlements first: then whether a removal line counts is known as the walk meets it, and
    // only the newest that counts is kept.
    IndiceLiquidacoes liquidacoes;
    percorrer_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31),
                             [&](const LinhaRegistro &l) { liquidacoes.acrescentar(l); });
    struct Escolhida {
        QString quando;
        QString execucao;
        QString arquivo; // where it lies: a day file's name and its line there (later lines never move it)
        qint64 numero = 0;
    };
    std::optional<Escolhida> escolhida;
    percorrer_registro_acoes(QDate(1, 1, 1), QDate(9999, 12, 31), [&](const LinhaRegistro &l) {
        if (!contem_bytes(l.bytes(), "\"remocao_duplicatas\""))
            return;
        std::optional<CamposLinhaRegistro> c = ler_campos_linha_registro(l.bytes());
        if (!c) {
            const std::optional<EntradaRegistroAcoes> e = l.entrada();
            if (!e)
                return;
            c = campos_da_entrada(*e);
        }
        const QString quando = QString::fromUtf8(c->quando.value_or(QByteArray()));
        // Newest first, and of equal times the first read, as carregar_registro_acoes orders them.
        if (c->tipo != QByteArrayView(TIPO_REMOCAO_DUPLICATAS) || (escolhida && !(quando > escolhida->quando)))
            return;
        // Counted as entrada_vale counts it, from the settlements of its key.
        EntradaRegistroAcoes linha;
        linha.dados["tipo"] = TIPO_REMOCAO_DUPLICATAS;
        JsonOrdenado det = JsonOrdenado::object();
        if (c->execucao)
            det["execucao"] = c->execucao->toStdString();
        if (c->parte)
            det["parte"] = *c->parte;
        if (c->pendente)
            det["pendente"] = *c->pendente;
        linha.dados["detalhes"] = std::move(det);
        if (entrada_vale(linha, liquidacoes_em(liquidacoes.entradas({QString::fromUtf8(chave_liquidacao_de(*c))}))))
            escolhida =
                Escolhida{quando, QString::fromUtf8(c->execucao.value_or(QByteArray())), l.arquivo(), l.numero()};
    });
    if (!escolhida)
        return std::nullopt;
    if (!escolhida->execucao.isEmpty())
        return remocao_da_execucao(escolhida->execucao);
    // A line of a removal written before runs had keys is its own entry.
    const LinhasEscolhidas l = escolher_linhas([&](const LinhaRegistro &x) {
        return (x.numero() == escolhida->numero && x.arquivo() == escolhida->arquivo) || linha_de_restauracao(x);
    });
    for (const EntradaRegistroAcoes &e : juntar_remocoes_por_execucao(l.linhas, &l.com_liquidacoes))
        if (e.tipo() == QLatin1StringView(TIPO_REMOCAO_DUPLICATAS))
            return e;
    return std::nullopt;
}
