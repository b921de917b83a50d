#include "viewer/politica_recursos.h"

namespace viewer {

TipoEnderecoRecurso classificar_endereco_recurso(const QUrl& url) {
    if (!url.isValid() || url.isRelative())
        return TipoEnderecoRecurso::Recusado;
    const QString esquema = url.scheme().toLower();
    if (esquema == QLatin1String("data"))
        return TipoEnderecoRecurso::Dados;
    if (esquema == QLatin1String("cid"))
        return TipoEnderecoRecurso::Cid;
    if (esquema == QLatin1String("http") || esquema == QLatin1String("https")) {
        // A web address always names a host; "http:foo" would be resolved against nothing.
        if (url.host().isEmpty())
            return TipoEnderecoRecurso::Recusado;
        return TipoEnderecoRecurso::Remoto;
    }
    return TipoEnderecoRecurso::Recusado;
}

std::optional<DadosDataUri> decodificar_data_uri(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QByteArray corpo = url.path(QUrl::FullyEncoded).toLatin1();
    const qsizetype virgula = corpo.indexOf(',');
    if (virgula < 0)
        return std::nullopt;
    const QByteArray cabeca = corpo.left(virgula);
    QByteArray dados = QByteArray::fromPercentEncoding(corpo.mid(virgula + 1));

    DadosDataUri r;
    const QList<QByteArray> partes = cabeca.split(';');
    bool base64 = false;
    for (qsizetype i = 0; i < partes.size(); ++i) {
        const QByteArray p = partes[i].trimmed();
        if (i == 0)
            r.tipo_midia = QString::fromLatin1(QByteArray::fromPercentEncoding(p)).trimmed().toLower();
        else if (p.compare("base64", Qt::CaseInsensitive) == 0)
            base64 = true;
    }
    if (base64) {
        dados.replace(' ', QByteArray()).replace('\n', QByteArray()).replace('\r', QByteArray());
        auto dec = QByteArray::fromBase64Encoding(dados);
        if (!dec)
            return std::nullopt;
        r.bytes = std::move(dec.decoded);
    } else {
        r.bytes = std::move(dados);
    }
    return r;
}

QString montar_data_uri(const QString& tipo_midia, const QByteArray& bytes) {
    return QLatin1String("data:") + tipo_midia + QLatin1String(";base64,") + QString::fromLatin1(bytes.toBase64());
}

QString limpar_content_id(const QString& valor) {
    qsizetype ini = 0, fim = valor.size();
    while (ini < fim && (valor[ini] == u'<' || valor[ini] == u'>'))
        ++ini;
    while (fim > ini && (valor[fim - 1] == u'<' || valor[fim - 1] == u'>'))
        --fim;
    return valor.mid(ini, fim - ini).trimmed();
}

} // namespace viewer
