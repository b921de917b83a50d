#include "analysis/varredura_correio.h"

#include <QDir>
#include <QFileInfo>

namespace analysis {

const QSet<QString> PASTAS_IGNORADAS = {
    QStringLiteral("sessionstore-backups"), QStringLiteral("minidumps"),      QStringLiteral("storage"),
    QStringLiteral("extensions"),           QStringLiteral("cache2"),         QStringLiteral("shader-cache"),
    QStringLiteral("datareporting"),        QStringLiteral("gmp-gmpopenh264"), QStringLiteral("settings"),
    QStringLiteral("chrome"),               QStringLiteral("crashes"),        QStringLiteral("startupcache"),
    QStringLiteral("saved-telemetry-pings"), QStringLiteral("protection"),    QStringLiteral("thumbnails"),
    QStringLiteral("security_state"),
};

namespace {
bool eh_pasta_real(const QFileInfo& fi) {
    return fi.isDir() && !fi.isSymLink();
}
} // namespace

QStringList pastas_de_correio(const QString& alvo) {
    QStringList pastas;
    for (const char* nome : {"Mail", "ImapMail"}) {
        const QString p = QDir(alvo).filePath(QString::fromLatin1(nome));
        if (eh_pasta_real(QFileInfo(p)))
            pastas << p;
    }
    if (pastas.isEmpty())
        pastas << alvo;
    return pastas;
}

void percorrer_pasta_de_correio(const QString& raiz, const VisitaCorreio& v) {
    QStringList pilha{raiz};
    while (!pilha.isEmpty()) {
        const QString pasta = pilha.takeLast();
        if (v.parar && v.parar())
            return;
        QDir dir(pasta);
        if (!dir.exists() || !dir.isReadable()) {
            if (v.ilegivel)
                v.ilegivel(pasta, MOTIVO_PASTA_ILEGIVEL);
            continue;
        }
        const QFileInfoList entradas = dir.entryInfoList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        QStringList subpastas;
        for (const QFileInfo& fi : entradas) {
            if (fi.isDir()) {
                if (!fi.isSymLink() && !PASTAS_IGNORADAS.contains(fi.fileName().toLower()))
                    subpastas << fi.filePath();
                continue;
            }
            if (v.parar && v.parar())
                return;
            if (fi.isFile()) {
                if (v.arquivo)
                    v.arquivo(fi.filePath());
            } else {
                // FIFOs, sockets, devices and dangling links are never opened as mail.
                if (v.ilegivel)
                    v.ilegivel(fi.filePath(), MOTIVO_NAO_REGULAR);
            }
        }
        // Top-down, in listing order: the first sub-folder is walked next.
        for (qsizetype i = subpastas.size() - 1; i >= 0; --i)
            pilha << subpastas.at(i);
    }
}

bool ArquivosJaLidos::primeira_vez(const QString& caminho) {
    const QFileInfo fi(caminho);
    QString chave = fi.canonicalFilePath();
    if (chave.isEmpty())
        chave = fi.absoluteFilePath();
    if (_vistos.contains(chave))
        return false;
    _vistos.insert(chave);
    return true;
}

QString sufixo_nao_lidos(int n) {
    if (n <= 0)
        return QString();
    return QStringLiteral(" (%1 file(s) or folder(s) could not be read -- see the log)").arg(n);
}

} // namespace analysis
