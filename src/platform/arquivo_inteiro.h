#pragma once
// Writing a whole file that the user named (a CSV, a PDF, a saved message, the
// schedule): through a temporary file beside it that replaces it only once every
// write and the commit succeeded, so a failure leaves the old file as it was.
#include <QFileDevice>
#include <QString>

#include <functional>

namespace platform {

// `escrever` fills the file and returns an error text (empty on success). The
// result is empty on success, else what went wrong (the writer's own text first,
// then the device's).
QString gravar_arquivo_inteiro(const QString &caminho, const std::function<QString(QFileDevice &)> &escrever);

} // namespace platform
