#include "mailstore/transfer_journal.h"

bool operator<(const ChaveDestino &a, const ChaveDestino &b) {
    if (int c = QString::compare(a.categoria, b.categoria, Qt::CaseSensitive))
        return c < 0;
    if (int c = QString::compare(a.conta, b.conta, Qt::CaseSensitive))
        return c < 0;
    if (a.ano != b.ano)
        return a.ano < b.ano; // no year before any year
    return QString::compare(a.mes, b.mes, Qt::CaseSensitive) < 0;
}

JsonOrdenado DetalhesTransferencia::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["modo"] = json_texto(modo);
    j["total"] = total;
    JsonOrdenado lista_origens = JsonOrdenado::array();
    for (const QString &o : origens)
        lista_origens.push_back(json_texto(o));
    j["origens"] = std::move(lista_origens);
    JsonOrdenado lista_destinos = JsonOrdenado::array();
    for (const DestinoTransferencia &d : destinos) {
        JsonOrdenado item = JsonOrdenado::object();
        item["destino"] = json_texto(d.destino);
        item["qtd"] = d.qtd;
        lista_destinos.push_back(std::move(item));
    }
    j["destinos"] = std::move(lista_destinos);
    return j;
}

std::optional<DetalhesTransferencia> montar_detalhes_transferencia(const QString &modo,
                                                                   const ContagemDestino &contagem_destino,
                                                                   const QStringList &origens) {
    DetalhesTransferencia d;
    d.modo = modo;
    d.origens = origens;
    const ChaveDestino *anterior = nullptr;
    for (const auto &[chave, qtd] : contagem_destino) {
        // A year on one key and none on another of the same account cannot be ordered.
        if (anterior && anterior->categoria == chave.categoria && anterior->conta == chave.conta &&
            anterior->ano.has_value() != chave.ano.has_value())
            return std::nullopt;
        anterior = &chave;
        QStringList partes;
        for (const QString &p :
             {chave.categoria, chave.conta, chave.ano ? QString::number(*chave.ano) : QString(), chave.mes})
            if (!p.isEmpty())
                partes << p;
        d.destinos.append({partes.join(QStringLiteral(" / ")), qtd});
        d.total += qtd;
    }
    return d;
}

void registrar_transferencia_recuperacao(const QString &modo, const ContagemDestino &contagem_destino,
                                         const QStringList &origens) {
    if (contagem_destino.empty())
        return;
    const std::optional<DetalhesTransferencia> d = montar_detalhes_transferencia(modo, contagem_destino, origens);
    if (!d)
        return;
    const bool mover = modo == QLatin1StringView("mover");
    const QString resumo = (mover ? QStringLiteral("Moved") : QStringLiteral("Copied")) + u' ' +
                           QString::number(d->total) + QStringLiteral(" email(s) to the Year/Month folders");
    registrar_acao_recuperacao(QLatin1StringView(mover ? TIPO_TRANSFERENCIA_MOVER : TIPO_TRANSFERENCIA_COPIAR), resumo,
                               d->para_json());
}
