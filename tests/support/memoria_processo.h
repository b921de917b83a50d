#pragma once
// This process's memory, from /proc, for tests that bound what a step may cost.
#include <QByteArray>
#include <QFile>

namespace testsupport {

// A field of /proc/self/status in bytes; -1 when it cannot be read.
inline qint64 status_bytes(const char *campo) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith(campo))
            return linha.mid(qstrlen(campo)).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Starts a new peak-memory measure of this process (VmHWM back to the current use).
inline bool zerar_pico() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace testsupport
