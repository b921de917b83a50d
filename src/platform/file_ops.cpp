#include "platform/file_ops.h"

#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace platform {

EstadoArquivo estado_arquivo(const QString& caminho) {
    EstadoArquivo e;
    if (caminho.isEmpty())
        return e;
#ifndef Q_OS_WIN
    struct stat st;
    const QByteArray nativo = QFile::encodeName(caminho);
    if (::stat(nativo.constData(), &st) != 0)
        return e;
    e.existe = true;
    e.eh_arquivo = S_ISREG(st.st_mode);
    e.tamanho = qint64(st.st_size);
    e.mtime_ns = qint64(st.st_mtim.tv_sec) * 1000000000LL + qint64(st.st_mtim.tv_nsec);
#else
    const QFileInfo fi(caminho);
    if (!fi.exists())
        return e;
    e.existe = true;
    e.eh_arquivo = fi.isFile();
    e.tamanho = fi.size();
    e.mtime_ns = fi.lastModified(QTimeZone::UTC).toMSecsSinceEpoch() * 1000000LL;
#endif
    return e;
}

} // namespace platform
