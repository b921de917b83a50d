#pragma once
// The drive-wide profile scan on its own thread: one start line, one result.
#include "base/worker_thread.h"
#include "profiles/found_profile.h"

#include <QList>
#include <QString>
#include <functional>

inline const QString MSG_VARRENDO_UNIDADES = QStringLiteral("⏳ Scanning all available drives for email profiles...");

// The folder fragments (lower case, Windows separators) that prune the scan.
QStringList skip_folders_varredura();

// Walks every drive root top-down and returns each folder that looks like a
// profile (prefs.js or folderCache.json, plus a "Mail" or "ImapMail" folder),
// in the order of discovery. `cancelado` is checked between folders.
QList<PerfilEncontrado> varrer_unidades_por_perfis(const std::function<bool()> &cancelado = {});

class GlobalProfilesWorker : public WorkerThread {
    Q_OBJECT
public:
    // Parented to the window, the window's shutdown stops it and waits for it.
    explicit GlobalProfilesWorker(QObject *parent = nullptr) : WorkerThread(parent) {}

Q_SIGNALS:
    void profiles_found_signal(const QList<PerfilEncontrado> &perfis);
    void log_signal(const QString &texto);

protected:
    void run() override;
};
