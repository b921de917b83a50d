#pragma once
// One writing operation per profile at a time, across processes.
//
// Every operation that writes mail files (duplicate removal, restore, the
// Missing? and Local Folders exports, transfers, slimming, emptying folders in
// a cleanup, the copy into a destination profile) holds its profile's lock for
// its whole run. The lock is a file lock in the data folder that the operating
// system drops when the process dies, so a killed run never blocks the next one.
// A second run, in another process or on another thread of this one, is refused
// at once with a text that names the operation holding the profile. The same
// thread may take the lock again while it holds it (an operation that calls
// another). The mail-store busy flag (armazem_ocupado.h) stays for the window.
#include <QString>
#include <QStringList>

#include <memory>

namespace mailstore {

// The profile folder a mail path belongs to: the nearest folder, the path itself
// included, that holds "prefs.js", looked for first on the path as written (a
// linked account folder or a Mail folder linked back from another disk is its
// profile's, though its target lies elsewhere), then on the path with its links
// resolved; failing that, the parent of a "Mail" or "ImapMail" folder on the way
// (as written, then resolved); else the path's own folder (the path itself when
// it is a folder). The folder found is given with its links resolved, so two
// paths to one profile give one root.
QString raiz_perfil_de(const QString &caminho);

struct ResultadoTravaPerfil;

class TravaPerfil {
public:
    ~TravaPerfil();
    TravaPerfil(const TravaPerfil &) = delete;
    TravaPerfil &operator=(const TravaPerfil &) = delete;
    const QString &perfil() const { return _perfil; }

private:
    friend ResultadoTravaPerfil tomar_trava_perfil(const QString &, const QString &);
    TravaPerfil() = default;
    QString _perfil;
    QString _chave;
};

struct ResultadoTravaPerfil {
    std::unique_ptr<TravaPerfil> trava; // held until destroyed
    QString erro;                       // why it was refused (names the holder)
    QStringList reparos; // on taking it: files an interrupted append had left grown, cut back; half-made files removed
    explicit operator bool() const { return trava != nullptr; }
};

// Takes the lock of the profile that holds `caminho` (a profile folder, a mail
// folder or a mail file: raiz_perfil_de decides) for `operacao`, a short phrase
// such as "duplicate removal". Refused, with a text like "Another operation is
// already changing this profile: duplicate removal (process 1234). Wait for it
// to end and try again.", while another run holds it.
ResultadoTravaPerfil tomar_trava_perfil(const QString &caminho, const QString &operacao);

// The operation holding the profile of `caminho` right now, if any (a hint for
// texts; taking the lock is the only real test).
QString operacao_que_trava(const QString &caminho);

// Whether the calling thread holds the lock of the profile of `caminho`; whether it
// holds any profile's lock.
bool perfil_travado_neste_fio(const QString &caminho);
bool algum_perfil_travado_neste_fio();

} // namespace mailstore
