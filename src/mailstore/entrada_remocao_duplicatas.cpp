#include "mailstore/entrada_remocao_duplicatas.h"

#include <QCoreApplication>
#include <QHash>
#include <QUuid>

#include <algorithm>
#include <limits>

namespace {

JsonOrdenado membro(const JsonOrdenado &obj, const char *chave) {
    if (!obj.is_object())
        return JsonOrdenado();
    auto it = obj.find(chave);
    return it == obj.end() ? JsonOrdenado() : *it;
}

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
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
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
    }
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
    r.total = contagem(membro(det, "total"));
    r.execucao = texto(membro(det, "execucao"));
    r.parte = contagem(membro(det, "parte"));
    const JsonOrdenado lista = membro(det, "arquivos");
    if (!lista.is_array())
        return r;
    for (const JsonOrdenado &item : lista) {
        if (!item.is_object())
            continue;
        ArquivoRemocaoDuplicatas a;
        a.file = texto(membro(item, "file"));
        a.pasta = texto(membro(item, "pasta"));
        a.qtd = contagem(membro(item, "qtd"));
        const JsonOrdenado c = membro(item, "copia");
        if (c.is_string())
            a.copia = QString::fromStdString(c.get<std::string>());
        else if (!c.is_null())
            a.copia = QString::fromStdString(c.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        const JsonOrdenado m = membro(item, "mensagens");
        a.mensagens = m.is_array() ? m : JsonOrdenado::array();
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
    e.arquivos << arquivo;
    return registrar_acao_recuperacao_confirmada(agora, QString::fromLatin1(TIPO_REMOCAO_DUPLICATAS), e.resumo(),
                                                 e.detalhes_json());
}

QList<EntradaRegistroAcoes> juntar_remocoes_por_execucao(const QList<EntradaRegistroAcoes> &entradas) {
    // The first line of a run met (the list is newest first) holds the run's place.
    QHash<QString, qsizetype> posicao; // run key -> index in `saida`
    QList<EntradaRegistroAcoes> saida;
    QList<QList<EntradaRemocaoDuplicatas>> partes; // per index of `saida`; empty for entries kept as they are
    for (const EntradaRegistroAcoes &e : entradas) {
        std::optional<EntradaRemocaoDuplicatas> r = EntradaRemocaoDuplicatas::ler(e);
        if (!r || r->execucao.isEmpty()) {
            saida.append(e);
            partes.emplaceBack();
            continue;
        }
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
        for (const EntradaRemocaoDuplicatas &x : std::as_const(p)) {
            j.total = somar_contagens(j.total, x.total);
            j.arquivos += x.arquivos;
        }
        saida[i] = j.como_entrada();
    }
    return saida;
}
