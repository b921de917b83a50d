#pragma once
// A profile folder found on disk (drive scan and recent-profile look-ups).
#include <QList>
#include <QMetaType>
#include <QString>

struct PerfilEncontrado {
    QString path;     // the profile folder
    qint64 size = 0;  // bytes of the plain files directly inside it
    double mtime = 0; // seconds since the epoch (folder time for the scan, prefs.js time for the look-ups)
    QString drive;    // drive root of the scan, or the drive part of `path`

    bool operator==(const PerfilEncontrado &o) const = default;
};

Q_DECLARE_METATYPE(PerfilEncontrado)
