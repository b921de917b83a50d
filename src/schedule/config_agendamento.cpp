/*
 * Keeps the backup schedule as an ordered JSON object and moves it between memory and a file in
 * the data folder. Loading goes from the folder lookup through a size-limited read to de_json;
 * saving goes from serializar to a replacement of the whole file. The typed readers check a
 * value's type before they convert it, so a record edited by hand gives defaults instead of
 * exceptions. Both paths resolve the folder first, and the exception from that step is passed on
 * to the caller.
 */
#include "schedule/config_agendamento.h"

#include "platform/arquivo_inteiro.h"
#include "platform/file_ops.h"
#include "platform/folders.h"
#include "platform/leitura_texto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
using ojson = nlohmann::ordered_json;

QString de_std(const std::string &s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::optional<qint64> inteiro_de_texto(const QString &t) {
    bool ok = false;
    // The whole text has to be one number: " 15 " gives 15, while an empty text, "7.5" or a value
    // beyond 64 bits gives nothing.
    const qint64 v = t.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
} // namespace

bool ConfigAgendamento::contem(const char *chave) const {
    return dados.is_object() && dados.contains(chave);
}

bool ConfigAgendamento::presente(const char *chave) const {
    // The order matters: at() throws for a missing key, so contem has to pass first.
    return contem(chave) && !dados.at(chave).is_null();
}

QString ConfigAgendamento::texto(const char *chave, const QString &padrao) const {
    if (!contem(chave))
        return padrao;
    const ojson &v = dados.at(chave);
    return v.is_string() ? de_std(v.get<std::string>()) : padrao;
}

std::optional<qint64> ConfigAgendamento::inteiro(const char *chave) const {
    if (!contem(chave))
        return std::nullopt;
    const ojson &v = dados.at(chave);
    if (v.is_number_integer())
        return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Drops NaN (the only value unequal to itself) and anything near the 64-bit limit of about
        // 9.22e18, because casting such a double to an integer is undefined.
        if (d != d || d > 9.0e18 || d < -9.0e18)
            return std::nullopt;
        return qint64(d); // cut towards zero, like int() of a float
    }
    if (v.is_string())
        return inteiro_de_texto(de_std(v.get<std::string>()));
    return std::nullopt;
}

QString ConfigAgendamento::como_texto(const char *chave, const QString &ausente) const {
    if (!presente(chave))
        return ausente;
    const ojson &v = dados.at(chave);
    if (v.is_string())
        return de_std(v.get<std::string>());
    // Booleans are spelled with a capital letter here, unlike the lower-case form that dump()
    // would give.
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    // Numbers, lists and nested objects appear as compact JSON, so 3 gives "3".
    return de_std(v.dump());
}

bool ConfigAgendamento::booleano(const char *chave, bool padrao) const {
    if (!contem(chave))
        return padrao;
    const ojson &v = dados.at(chave);
    // Only a real JSON boolean counts; the number 1 or the text "true" gives `padrao`.
    if (v.is_boolean())
        return v.get<bool>();
    return padrao;
}

void ConfigAgendamento::definir(const char *chave, const QString &valor) {
    const QByteArray u = valor.toUtf8();
    // An existing key is overwritten in its place; a new one goes to the end of the record.
    dados[chave] = std::string(u.constData(), size_t(u.size()));
}

void ConfigAgendamento::definir(const char *chave, int valor) {
    dados[chave] = valor;
}

// A string literal would pick this overload over the QString one, since pointer to bool is a
// built-in conversion. The const char* overload in the header prevents that, so keep it.
void ConfigAgendamento::definir(const char *chave, bool valor) {
    dados[chave] = valor;
}

QString ConfigAgendamento::nome_base() const {
    const QString n = texto("nome_base");
    return n.isEmpty() ? QString::fromLatin1(NOME_BASE_BACKUP_PADRAO) : n;
}

QByteArray ConfigAgendamento::serializar() const {
    // ensure_ascii off: accented paths are written as themselves. Strings never
    // hold a raw line break (JSON escapes it), so every "\n" here separates lines.
    const std::string texto_json = dados.dump(2, ' ', false, ojson::error_handler_t::strict);
    QByteArray saida = QByteArray::fromStdString(texto_json);
    saida.replace("\n", "\r\n");
    return saida;
}

std::optional<ConfigAgendamento> ConfigAgendamento::de_json(const QByteArray &bytes) {
    // With exceptions turned off, malformed or empty input comes back as a discarded value, which
    // the next check turns into nothing. That check also refuses valid JSON of another kind, such
    // as a list, because the setters need an object.
    ojson j = ojson::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    ConfigAgendamento c;
    c.dados = std::move(j);
    return c;
}

QString get_secure_base_dir() {
    const QString pasta = QDir(platform::data_folder_base()).filePath(QString::fromLatin1(platform::NOME_PASTA_DADOS));
    // mkpath also succeeds when the folder is already there, so repeated calls do no harm.
    if (!QDir().mkpath(pasta) || !QFileInfo(pasta).isDir()) {
        const QString motivo = QFileInfo::exists(pasta) ? QStringLiteral("something that is not a folder is in the way")
                                                        : QStringLiteral("the folder could not be created");
        throw ErroPastaDados(QStringLiteral("Cannot create the data folder '%1': %2.")
                                 .arg(QDir::toNativeSeparators(pasta), motivo)
                                 .toStdString());
    }
    platform::set_hidden(pasta); // every use: a folder shown again meanwhile is hidden again
    return QDir::toNativeSeparators(pasta);
}

QString get_arquivo_config_agendamento() {
    return QDir(get_secure_base_dir()).filePath(QString::fromLatin1(NOME_ARQUIVO_CONFIG_AGENDAMENTO));
}

// `erro` is written only when the read itself fails. A missing file or content that is not a JSON
// object leaves it untouched, so a caller that wants to tell these cases apart should pass in an
// empty string.
std::optional<ConfigAgendamento> carregar_config_agendamento(QString *erro) {
    const QString caminho = get_arquivo_config_agendamento();
    const platform::LeituraTexto lido = platform::ler_arquivo_texto(caminho, platform::LIMITE_CONFIG_AGENDAMENTO);
    if (!lido) {
        if (erro)
            *erro = lido.erro;
        return std::nullopt;
    }
    if (lido.ausente)
        return std::nullopt;
    try {
        return ConfigAgendamento::de_json(lido.bytes);
    } catch (...) {
        return std::nullopt;
    }
}

bool salvar_config_agendamento(const ConfigAgendamento &config, QString *erro) {
    const QString caminho = get_arquivo_config_agendamento();
    QByteArray bytes;
    try {
        // Encoding is finished before the file is touched, so a record that cannot be encoded
        // never starts a write.
        bytes = config.serializar();
    } catch (const std::exception &e) {
        if (erro)
            *erro = QStringLiteral("The schedule could not be encoded: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    // An empty text means success, both for what the callback returns and for the result of the
    // whole write.
    const QString falha = platform::gravar_arquivo_inteiro(caminho, [&](QFileDevice &f) {
        const platform::ResultadoArquivo r = platform::escrever_tudo(f, bytes.constData(), bytes.size());
        return r ? QString() : r.erro;
    });
    if (!falha.isEmpty() && erro)
        *erro = falha;
    return falha.isEmpty();
}
