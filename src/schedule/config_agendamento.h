#pragma once
// The saved backup schedule and the hidden data folder that holds it.
//
// The record keeps its keys in the order they were written or loaded, so a
// record that is loaded, changed and saved again keeps its order.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

// The data folder could not be created; carries the system's error text.
class ErroPastaDados : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char *NOME_ARQUIVO_CONFIG_AGENDAMENTO = "agendamento_backup.json";
inline constexpr const char *NOME_BASE_BACKUP_PADRAO = "Backup_Thunderbird";

class ConfigAgendamento {
public:
    nlohmann::ordered_json dados = nlohmann::ordered_json::object();

    bool vazio() const { return dados.empty(); }
    bool contem(const char *chave) const;
    // Present and not null.
    bool presente(const char *chave) const;

    // The value when it is a string, else `padrao`.
    QString texto(const char *chave, const QString &padrao = QString()) const;
    // A whole number read leniently: an integer, a number cut to its whole part,
    // or a text of digits (blanks around allowed). Nothing otherwise.
    std::optional<qint64> inteiro(const char *chave) const;
    // The value shown as the record holds it (a string without quotes, a number
    // as written); `ausente` when the key is missing or null.
    QString como_texto(const char *chave, const QString &ausente = QStringLiteral("?")) const;
    bool booleano(const char *chave, bool padrao = false) const;

    void definir(const char *chave, const QString &valor);
    void definir(const char *chave, const char *valor) { definir(chave, QString::fromUtf8(valor)); }
    void definir(const char *chave, int valor);
    void definir(const char *chave, bool valor);

    // What both scheduled runs read: the source and destination (empty when
    // missing) and the base name ("Backup_Thunderbird" when missing or empty).
    QString perfil_origem() const { return texto("perfil_origem"); }
    QString pasta_destino() const { return texto("pasta_destino"); }
    QString nome_base() const;

    // The file's bytes: UTF-8, two-space indent, CR LF between lines, no final line break.
    // Throws nlohmann::json::exception for a string that is not valid UTF-8.
    QByteArray serializar() const;
    // Nothing for bytes that are not a JSON object.
    static std::optional<ConfigAgendamento> de_json(const QByteArray &bytes);
};

// The data folder (base + "RurOzezeVuviv"), created and hidden on every call.
// Throws ErroPastaDados when it cannot be created.
QString get_secure_base_dir();
// The data folder joined with "agendamento_backup.json". Same failure.
QString get_arquivo_config_agendamento();

// The saved record, or nothing when there is none or it cannot be read.
// Throws ErroPastaDados only when the data folder cannot be created.
// A file that is there but cannot be read (not a regular file, too large, an I/O
// error) also gives none, with the reason in `erro`.
std::optional<ConfigAgendamento> carregar_config_agendamento(QString *erro = nullptr);

// Replaces the file with the whole record through a temporary file; false (and
// the reason in `erro`) when it cannot be written or encoded, the old file intact.
// Throws ErroPastaDados when the data folder cannot be created.
bool salvar_config_agendamento(const ConfigAgendamento &config, QString *erro = nullptr);
