#include "mailstore/journal.h"

#include "mailstore/vault.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QRegularExpression>

#include <algorithm>

// ---------------------------------------------------------------------------
// Values

JsonOrdenado json_texto(const QString& s) { return JsonOrdenado(s.toStdString()); }

QString texto_json(const JsonOrdenado& v, const QString& padrao) {
    if (v.is_null())
        return padrao;
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    if (v.is_number_unsigned())
        return QString::number(v.get<quint64>());
    return QString::fromStdString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

namespace {

JsonOrdenado membro(const JsonOrdenado& obj, const char* chave) {
    if (!obj.is_object())
        return JsonOrdenado();
    auto it = obj.find(chave);
    return it == obj.end() ? JsonOrdenado() : *it;
}

} // namespace

QString EntradaRegistroAcoes::quando() const {
    const JsonOrdenado v = membro(dados, "quando");
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

QString EntradaRegistroAcoes::tipo() const {
    const JsonOrdenado v = membro(dados, "tipo");
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

std::optional<QString> EntradaRegistroAcoes::resumo() const {
    const JsonOrdenado v = membro(dados, "resumo");
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

JsonOrdenado EntradaRegistroAcoes::detalhes() const {
    const JsonOrdenado v = membro(dados, "detalhes");
    return v.is_object() ? v : JsonOrdenado::object();
}

// ---------------------------------------------------------------------------
// Details records

JsonOrdenado DetalhesBackup::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["origem"] = json_texto(origem);
    j["destino"] = json_texto(destino);
    j["tamanho_origem"] = tamanho_origem;
    j["tamanho_copia"] = tamanho_copia;
    return j;
}

DetalhesBackup DetalhesBackup::de_json(const JsonOrdenado& j) {
    DetalhesBackup d;
    d.origem = texto_json(membro(j, "origem"));
    d.destino = texto_json(membro(j, "destino"));
    const JsonOrdenado to = membro(j, "tamanho_origem"), tc = membro(j, "tamanho_copia");
    d.tamanho_origem = to.is_number() ? to.get<qint64>() : 0;
    d.tamanho_copia = tc.is_number() ? tc.get<qint64>() : 0;
    return d;
}

JsonOrdenado resumo_mensagem_json(const QString& assunto, const QString& de, const QString& para,
                                  const QString& data) {
    JsonOrdenado j = JsonOrdenado::object();
    j["assunto"] = json_texto(assunto);
    j["de"] = json_texto(de);
    j["para"] = json_texto(para);
    j["data"] = json_texto(data);
    return j;
}

JsonOrdenado DetalhesRemocaoDuplicatas::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["total"] = total;
    JsonOrdenado lista = JsonOrdenado::array();
    for (const ArquivoRemocaoDuplicatas& a : arquivos) {
        JsonOrdenado item = JsonOrdenado::object();
        item["file"] = json_texto(a.file);
        item["pasta"] = json_texto(a.pasta);
        item["qtd"] = a.qtd;
        item["copia"] = a.copia ? json_texto(*a.copia) : JsonOrdenado();
        item["mensagens"] = a.mensagens.is_array() ? a.mensagens : JsonOrdenado::array();
        lista.push_back(std::move(item));
    }
    j["arquivos"] = std::move(lista);
    return j;
}

JsonOrdenado DetalhesEmagrecimento::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["apagadas"] = apagadas;
    j["arquivos_removidos"] = arquivos_removidos;
    j["falhas"] = falhas;
    j["opcao"] = json_texto(opcao);
    j["backup"] = json_texto(backup);
    j["pastas_esvaziadas"] = pastas_esvaziadas;
    j["divergencia_aceita"] = divergencia_aceita;
    return j;
}

JsonOrdenado DetalhesRestauracao::para_json() const {
    JsonOrdenado j = JsonOrdenado::object();
    j["total"] = total;
    JsonOrdenado lista = JsonOrdenado::array();
    for (const QString& p : pastas)
        lista.push_back(json_texto(p));
    j["pastas"] = std::move(lista);
    j["perfil"] = json_texto(perfil);
    j["ref_acao"] = json_texto(ref_acao);
    return j;
}

// ---------------------------------------------------------------------------
// Text form of an entry

namespace {

void escrever(const JsonOrdenado& v, std::string& out) {
    if (v.is_object()) {
        out += '{';
        bool primeiro = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!primeiro)
                out += ", ";
            primeiro = false;
            out += JsonOrdenado(it.key()).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
            out += ": ";
            escrever(it.value(), out);
        }
        out += '}';
    } else if (v.is_array()) {
        out += '[';
        bool primeiro = true;
        for (const JsonOrdenado& e : v) {
            if (!primeiro)
                out += ", ";
            primeiro = false;
            escrever(e, out);
        }
        out += ']';
    } else {
        out += v.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    }
}

bool vazio(const JsonOrdenado& v) {
    if (v.is_null())
        return true;
    if (v.is_object() || v.is_array() || v.is_string())
        return v.empty() || (v.is_string() && v.get<std::string>().empty());
    if (v.is_boolean())
        return !v.get<bool>();
    if (v.is_number())
        return v.get<double>() == 0.0;
    return false;
}

} // namespace

QByteArray serializar_entrada(const JsonOrdenado& entrada) {
    std::string out;
    escrever(entrada, out);
    return QByteArray::fromStdString(out);
}

std::optional<QDateTime> analisar_quando(const QString& quando) {
    thread_local const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})$"));
    const QRegularExpressionMatch m = re.match(quando);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime t(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!d.isValid() || !t.isValid())
        return std::nullopt;
    return QDateTime(d, t);
}

// ---------------------------------------------------------------------------
// Writing

void registrar_acao_recuperacao(const QString& tipo, const QString& resumo, const JsonOrdenado& detalhes) {
    // The clock is read once: the entry and the name of its day file agree.
    registrar_acao_recuperacao_em(QDateTime::currentDateTime(), tipo, resumo, detalhes);
}

void registrar_acao_recuperacao_em(const QDateTime& agora, const QString& tipo, const QString& resumo,
                                   const JsonOrdenado& detalhes) {
    (void)registrar_acao_recuperacao_confirmada(agora, tipo, resumo, detalhes);
}

QString registrar_acao_recuperacao_confirmada(const QDateTime& agora, const QString& tipo, const QString& resumo,
                                              const JsonOrdenado& detalhes) {
    try {
        const Resultado<QString> pasta = obter_pasta_excluidos(true);
        if (!pasta)
            return pasta.erro;
        const QString registro = QDir(pasta.valor).filePath(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS));
        if (!QDir().mkpath(registro))
            return QStringLiteral("could not create the folder %1").arg(QDir::toNativeSeparators(registro));

        JsonOrdenado entrada = JsonOrdenado::object();
        entrada["quando"] = json_texto(agora.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        entrada["tipo"] = json_texto(tipo);
        entrada["resumo"] = json_texto(resumo);
        entrada["detalhes"] = vazio(detalhes) ? JsonOrdenado::object() : detalhes;

        QByteArray linha = serializar_entrada(entrada);
        const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
        linha += windows ? "\r\n" : "\n";

        QFile f(QDir(registro).filePath(agora.toString(QStringLiteral("dd-MM-yyyy")) + QStringLiteral(".jsonl")));
        const bool novo = !QFileInfo::exists(f.fileName());
        if (!f.open(QIODevice::ReadWrite | QIODevice::Append))
            return f.errorString();
        // A line left without its end (a write cut short by a full disk) must not swallow this entry.
        if (f.size() > 0 && f.seek(f.size() - 1) && f.peek(1) != QByteArray("\n"))
            linha.prepend(windows ? "\r\n" : "\n");
        platform::anunciar_passo_escrita(platform::PassoEscrita::Diario, f.fileName());
        platform::ResultadoArquivo r = platform::escrever_tudo(f, linha.constData(), linha.size());
        if (r)
            r = platform::forcar_para_disco(f);
        f.close();
        if (r && novo)
            r = platform::forcar_pasta_para_disco(registro);
        return r ? QString() : r.erro;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// ---------------------------------------------------------------------------
// Reading

namespace {

std::optional<QDate> data_do_nome(const QString& base) {
    thread_local const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{4})$"));
    thread_local const QRegularExpression ymd(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    QRegularExpressionMatch m = dmy.match(base);
    if (m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (d.isValid())
            return d;
    }
    m = ymd.match(base);
    if (m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (d.isValid())
            return d;
    }
    return std::nullopt;
}

bool eh_branco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void ler_dia(const QString& caminho, QList<EntradaRegistroAcoes>& entradas) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray conteudo = f.readAll();
    if (conteudo.startsWith("\xEF\xBB\xBF"))
        conteudo.remove(0, 3);
    qsizetype pos = 0;
    const qsizetype n = conteudo.size();
    while (pos < n) {
        qsizetype fim = pos;
        while (fim < n && conteudo[fim] != '\n' && conteudo[fim] != '\r')
            ++fim;
        qsizetype a = pos, b = fim;
        while (a < b && eh_branco(conteudo[a]))
            ++a;
        while (b > a && eh_branco(conteudo[b - 1]))
            --b;
        if (b > a) {
            JsonOrdenado v = JsonOrdenado::parse(conteudo.constData() + a, conteudo.constData() + b, nullptr, false);
            if (!v.is_discarded() && v.is_object())
                entradas.append(EntradaRegistroAcoes{std::move(v)});
        }
        pos = fim + 1;
    }
}

} // namespace

QList<EntradaRegistroAcoes> carregar_registro_acoes(const QDate& data_ini, const QDate& data_fim) {
    QList<EntradaRegistroAcoes> entradas;
    try {
        const Resultado<QString> pasta = obter_pasta_excluidos(false);
        if (!pasta)
            return entradas;
        const QDir registro(QDir(pasta.valor).filePath(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS)));
        if (!QFileInfo(registro.path()).isDir())
            return entradas;
        QStringList nomes = registro.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        std::sort(nomes.begin(), nomes.end());
        for (const QString& nome : std::as_const(nomes)) {
            if (!nome.endsWith(QStringLiteral(".jsonl")))
                continue;
            const std::optional<QDate> data = data_do_nome(nome.chopped(6));
            if (!data || *data < data_ini || *data > data_fim)
                continue;
            ler_dia(registro.filePath(nome), entradas);
        }
    } catch (...) {
        // What was read so far is answered.
    }
    std::stable_sort(entradas.begin(), entradas.end(), [](const EntradaRegistroAcoes& a, const EntradaRegistroAcoes& b) {
        return a.quando() > b.quando();
    });
    return entradas;
}
