#pragma once
// Thunderbird's list of profiles, profiles.ini, read strictly: a file that is
// not UTF-8 or does not parse gives an empty result, never an exception.
#include "profiles/mapa_ordenado.h"

#include <QList>
#include <QString>
#include <optional>

// One profiles.ini entry.
struct PerfilIni {
    QString nome;    // "Name", or the section's own name when absent
    QString caminho; // the profile folder, resolved, in the platform's form
    bool eh_default = false;

    bool operator==(const PerfilIni &o) const = default;
};

// One section of an INI file: keys lower-cased, values trimmed.
struct SecaoIni {
    QString nome;
    MapaOrdenado<QString, QString> valores;
    std::optional<QString> valor(const QString &chave) const {
        const QString *v = valores.buscar(chave.toLower());
        return v ? std::optional<QString>(*v) : std::nullopt;
    }
};

// Parses INI text: "[section]" headers (case-sensitive names), key=value or
// key: value lines (keys case-insensitive), "#" and ";" comment lines, blank
// lines. No value on a key line before the first section, a repeated section,
// a repeated key within a section, or any other line. A UTF-8 BOM is skipped.
std::optional<QList<SecaoIni>> analisar_ini(const QString &texto);

// Reads a file as strict UTF-8 and parses it; no value when it cannot be read,
// is not valid UTF-8 or does not parse.
std::optional<QList<SecaoIni>> ler_arquivo_ini(const QString &caminho, QString *erro = nullptr);

// The folder of a profile entry: a relative "Path" joined to the folder that
// holds profiles.ini (an absolute value stands for itself), an absolute entry
// taken as it is; both written in the style's form.
QString resolver_caminho_entrada_ini(const QString &pasta_ini, const QString &valor_path, bool relativo,
                                     bool estilo_windows);

// profiles.ini in Thunderbird's folder, when something exists there.
std::optional<QString> localizar_profiles_ini();

// The entries of the profiles.ini at `caminho_ini`, in file order.
QList<PerfilIni> listar_perfis_de_ini(const QString &caminho_ini);

// The entries of this computer's profiles.ini; empty when there is none or it is unreadable.
QList<PerfilIni> listar_perfis_via_ini();
