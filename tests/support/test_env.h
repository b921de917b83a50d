#pragma once
#include <QString>

namespace testsupport {

// The folder that holds the checked-in test data (tests/data).
QString test_data_dir();

// Writes `bytes` to `path`, creating parent folders; fails the test helper's caller on error.
bool write_file(const QString &path, const QByteArray &bytes);

// Reads a whole (small) file.
QByteArray read_file(const QString &path);

} // namespace testsupport
