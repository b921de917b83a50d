/*
 * Lists the drive roots to search and, for a walk of one root, the folders to leave out so that it
 * does not wander into another drive. Both answers look first at the environment override, which
 * replaces what the system reports; otherwise they come from drive letters or the mounted volumes.
 * The folders to leave out are compared as text, so they are brought to one form first.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace platform {

namespace {

QString sem_barra_final(QString p) {
    // "/" and a drive root such as "C:\" keep their separator, while "/mnt/a//" becomes "/mnt/a".
    while (p.size() > 1 && (p.endsWith(u'/') || p.endsWith(u'\\')) && !(p.size() == 3 && p[1] == u':'))
        p.chop(1);
    return p;
}

std::optional<QStringList> raizes_do_ambiente() {
    // Set but empty differs from unset: it gives an empty list, hence no drives, and the system is
    // not asked.
    if (!qEnvironmentVariableIsSet("TIVORE_DRIVE_ROOTS"))
        return std::nullopt;
    QStringList r;
    for (const QString &p : qEnvironmentVariable("TIVORE_DRIVE_ROOTS").split(QDir::listSeparator(), Qt::SkipEmptyParts))
        r.append(p);
    return r;
}

#ifndef Q_OS_WIN
bool eh_pseudo_sistema(const QString &raiz) {
    for (const char *p : {"/proc", "/sys", "/dev", "/run"}) {
        const QString base = QString::fromLatin1(p);
        // The added slash keeps "/devices" from matching "/dev".
        if (raiz == base || raiz.startsWith(base + u'/'))
            return true;
    }
    return false;
}

// Mount points of local block devices (a device node under /dev).
QStringList montagens_locais() {
    QStringList r;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady())
            continue;
        const QString raiz = sem_barra_final(v.rootPath());
        if (eh_pseudo_sistema(raiz))
            continue;
        const QByteArray dispositivo = v.device();
        // Loop devices are mounted image files, not drives; network and memory mounts name no node
        // under /dev.
        if (!dispositivo.startsWith("/dev/") || dispositivo.startsWith("/dev/loop"))
            continue;
        if (!r.contains(raiz))
            r.append(raiz);
    }
    return r;
}

QStringList todas_montagens() {
    QStringList r;
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        r.append(sem_barra_final(v.rootPath()));
    return r;
}
#endif

} // namespace

QStringList raizes_unidades() {
    QStringList candidatas;
    if (auto amb = raizes_do_ambiente()) {
        candidatas = *amb;
    } else {
#ifdef Q_OS_WIN
        const DWORD mascara = GetLogicalDrives();
        for (int i = 0; i < 26; ++i) {
            // Bit 0 is A, bit 1 is B: a mask of 12 (binary 1100) yields C and D.
            if (!(mascara & (1u << i)))
                continue;
            const QString raiz = QStringLiteral("%1:\\").arg(QChar(u'A' + i));
            const UINT tipo = GetDriveTypeW(reinterpret_cast<LPCWSTR>(raiz.utf16()));
            if (tipo == DRIVE_FIXED || tipo == DRIVE_REMOVABLE || tipo == DRIVE_CDROM)
                candidatas.append(raiz);
        }
#else
        candidatas = montagens_locais();
#endif
    }
    QStringList r;
    for (const QString &c : candidatas)
        if (QFileInfo(c).isDir())
            r.append(c);
    return r;
}

QSet<QString> pastas_fora_do_percurso(const QString &raiz) {
    QSet<QString> fora;
    const QString propria = sem_barra_final(QDir::fromNativeSeparators(raiz));
    auto adicionar = [&](const QString &p) {
        const QString n = sem_barra_final(QDir::fromNativeSeparators(p));
        // The walk's own root is left out, as otherwise a walk of "/" would find its own start in
        // the set.
        if (n != propria)
            fora.insert(n);
    };
    if (auto amb = raizes_do_ambiente()) {
        for (const QString &p : *amb)
            adicionar(p);
        return fora;
    }
#ifndef Q_OS_WIN
    for (const QString &p : todas_montagens())
        adicionar(p);
    for (const char *p : {"/proc", "/sys", "/dev", "/run"})
        adicionar(QString::fromLatin1(p));
#endif
    return fora;
}

} // namespace platform
