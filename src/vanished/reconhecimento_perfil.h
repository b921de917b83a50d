#pragma once
// Which profile Thunderbird opened last. Thunderbird rewrites a profile folder
// and its prefs.js when it opens and when it closes that profile, so among the
// mail profiles we know of, the one whose folder or prefs.js changed last is the
// one the user has just opened and closed.
#include <QSet>
#include <QString>

#include <optional>

namespace sumiu {

// A folder with a "Mail" or an "ImapMail" folder inside (prefs.js is not required).
bool eh_perfil_de_email(const QString &caminho);

// The later of the folder's own modification time and its prefs.js's, in
// seconds since the epoch with the fraction; a time that cannot be read is
// left out, and 0 when neither can.
double ultimo_acesso(const QString &caminho);

struct EscolhaPerfil {
    std::optional<QString> caminho;
    double pontuacao = 0;
};

// The existing mail profile with the highest score; a score of 0 never wins, and
// of equal scores the first examined stays.
EscolhaPerfil escolher_ultimo_perfil(const QSet<QString> &candidatos);

// Every entry of Thunderbird's profiles folder (platform::pasta_perfis_padrao),
// files included, joined to that folder's path; empty when it can't be listed.
QSet<QString> entradas_pasta_perfis();

// The text of the profile line (rich text): the recognised profile with its last
// access, or that none is recognised; with the red warning while Thunderbird runs.
// The path is shown escaped: it comes from the disk.
QString texto_rotulo_perfil(const std::optional<QString> &perfil, double pontuacao, bool thunderbird_rodando);

} // namespace sumiu
