/*
 * Reads and writes whole files for the tests and finds their data folder; failures come back as
 * return values and never stop the test here.
 */
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace testsupport {

QString test_data_dir() {
    const QString v = qEnvironmentVariable("TIVORE_TEST_DATA");
    return v.isEmpty() ? QStringLiteral(TIVORE_SOURCE_TESTS "/data") : v;
}

bool write_file(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

// An unreadable file gives the same empty result as an empty one.
QByteArray read_file(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace testsupport
