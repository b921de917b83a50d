#pragma once
// A program standing in for Thunderbird, for tests that check what the window starts.
#include "support/test_env.h"

#include <QFile>
#include <QString>

namespace testsupport {

// Writes at `exe` a shell program that writes its arguments, one a line, to `saida` (through a
// temporary file, so `saida` appears whole), and points TIVORE_THUNDERBIRD_EXE at it.
inline void instalar_thunderbird_que_anota(const QString &exe, const QString &saida) {
    write_file(exe, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1.tmp'; "
                                   "done\nmv '%1.tmp' '%1'\n")
                        .arg(saida)
                        .toUtf8());
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("TIVORE_THUNDERBIRD_EXE", exe.toUtf8());
}

} // namespace testsupport
