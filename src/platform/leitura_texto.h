#pragma once
// Reading a small settings file (profiles.ini, prefs.js, the schedule, the update
// manifest) without trusting what sits at its name: only a regular file is read (a
// pipe would block for ever, a device such as /dev/zero would never end), and never
// past a size that fits that kind of file.
#include <QByteArray>
#include <QString>

namespace platform {

// Caps, well above what Thunderbird or this program ever write.
inline constexpr qint64 LIMITE_PROFILES_INI = 4ll * 1024 * 1024;
inline constexpr qint64 LIMITE_PREFS_JS = 128ll * 1024 * 1024;
inline constexpr qint64 LIMITE_CONFIG_AGENDAMENTO = 1ll * 1024 * 1024;
inline constexpr qint64 LIMITE_MANIFESTO = 1ll * 1024 * 1024;

struct LeituraTexto {
    bool ok = false;
    bool ausente = false; // no file at that name (ok: not an error for callers that have a default)
    QByteArray bytes;
    QString erro; // names the file
    explicit operator bool() const { return ok; }
};

// The whole content of `caminho` when it is a regular file (a link to one is followed)
// of at most `limite` bytes; else an error that names the file and says why.
LeituraTexto ler_arquivo_texto(const QString &caminho, qint64 limite);

} // namespace platform
