#pragma once
// Small helpers for the copy tests: build a folder tree, compare two trees.
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>

namespace testsupport {

// Relative paths of every file and folder below `raiz` (folders end with "/"), sorted.
inline QStringList listar_arvore(const QString &raiz) {
    QStringList r;
    QDirIterator it(raiz, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString rel = QDir(raiz).relativeFilePath(it.filePath());
        r << (it.fileInfo().isDir() ? rel + QLatin1Char('/') : rel);
    }
    r.sort();
    return r;
}

// Nanosecond modification time of a file.
inline qint64 mtime_ns(const QString &caminho) {
    struct stat st;
    if (::stat(QFile::encodeName(caminho).constData(), &st) != 0)
        return -1;
    return static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Why `copia` is not a byte-for-byte copy of `origem` with equal modification times, leaving out
// the names in `fora` (relative paths); empty when it is.
inline QString diferencas_arvore(const QString &origem, const QString &copia, const QStringList &fora = {}) {
    QStringList a = listar_arvore(origem);
    for (const QString &f : fora)
        a.removeAll(f);
    const QStringList b = listar_arvore(copia);
    if (a != b)
        return QStringLiteral("entries differ:\n  source: ") + a.join(", ") + QStringLiteral("\n  copy:   ") +
               b.join(", ");
    for (const QString &rel : a) {
        if (rel.endsWith('/'))
            continue;
        const QString x = QDir(origem).filePath(rel), y = QDir(copia).filePath(rel);
        if (read_file(x) != read_file(y))
            return QStringLiteral("content differs: ") + rel;
        if (mtime_ns(x) != mtime_ns(y))
            return QStringLiteral("mtime differs: ") + rel;
    }
    return QString();
}

} // namespace testsupport
