/*
 * Picks the vault folder, prepares its start marker, vets the copies that journal lines name and
 * totals what is stored. The lookups start from one ordered list of two candidate places, rebuilt
 * on each call, so the disk and the environment decide afresh every time. Preparing the vault runs
 * in a fixed order: the folder, then its journal subfolder, then the marker, which is read back
 * from disk before its date is accepted. Checking a copy tries both candidates rather than just
 * the folder in use, while the totals cover only the folder that the lookup answers.
 */
#include "mailstore/vault.h"

#include "mailstore/journal.h"
#include "platform/environment.h"
#include "platform/file_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QOperatingSystemVersion>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace {

// Order is preference. An environment override replaces the first entry only, so the Documents
// folder is still searched and can still be chosen.
QStringList candidatos() {
    return {pasta_excluidos_padrao(),
            QDir(platform::home_folder()).filePath(QStringLiteral("Documents/Thunderbird_excluidos"))};
}

// Creates `pasta` (and its missing parents) readable by its owner only.
bool criar_pasta_privada(const QString &pasta, QString *erro) {
    const QFileInfo info(pasta);
    if (info.isDir())
        return true;
    if (info.exists()) {
        *erro =
            QStringLiteral("A file is in the way of the deleted-items folder: %1").arg(QDir::toNativeSeparators(pasta));
        return false;
    }
    const QString pai = info.absolutePath();
    std::error_code ec;
    // create_directories also returns false when it had nothing left to create, for instance
    // because another thread was quicker, so the folder is tested again before this counts as a
    // failure.
    if (!QFileInfo(pai).isDir() &&
        !std::filesystem::create_directories(std::filesystem::path(pai.toStdU16String()), ec) &&
        !QFileInfo(pai).isDir()) {
        *erro = QStringLiteral("Could not create the folder %1: %2")
                    .arg(QDir::toNativeSeparators(pai), QString::fromLocal8Bit(ec.message()));
        return false;
    }
    // Created with the owner's permissions only, in one step.
    if (QDir().mkdir(info.absoluteFilePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return true;
    if (QFileInfo(pasta).isDir()) // made meanwhile by another thread: no error
        return true;
    // Second attempt in two steps, create and then narrow the permissions. It also fills the error
    // code that the message below needs, since QDir::mkdir reports only true or false.
    const std::filesystem::path caminho(info.absoluteFilePath().toStdU16String());
    if (std::filesystem::create_directory(caminho, ec)) {
        std::filesystem::permissions(caminho, std::filesystem::perms::owner_all, ec);
        return true;
    }
    *erro = QStringLiteral("Could not create the deleted-items folder %1: %2")
                .arg(QDir::toNativeSeparators(pasta), QString::fromLocal8Bit(ec.message()));
    return false;
}

} // namespace

QString pasta_excluidos_padrao() {
    // Tested before the platform, so the override applies on Windows too.
    const QString env = platform::env_folder("TIVORE_VAULT_DIR");
    if (!env.isEmpty())
        return env;
    if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows)
        return QStringLiteral("C:\\Thunderbird_excluidos");
    return QDir(platform::home_folder()).filePath(QStringLiteral("Thunderbird_excluidos"));
}

Resultado<QString> obter_pasta_excluidos(bool criar) {
    const QStringList lista = candidatos();
    // Existing folders are tried before any creation. If only the Documents vault exists, it is
    // returned even with `criar` true, and no second vault is started in the first place.
    for (const QString &c : lista)
        if (QFileInfo(c).isDir())
            return Resultado<QString>::sucesso(c);
    // Success here does not mean the folder exists; a caller that reads it must test that first.
    if (!criar)
        return Resultado<QString>::sucesso(lista.front());
    QString erro;
    for (const QString &c : lista)
        if (criar_pasta_privada(c, &erro))
            return Resultado<QString>::sucesso(c);
    return Resultado<QString>::falha(erro);
}

std::optional<CofreExcluidos> garantir_cofre_excluidos() {
    const Resultado<QString> pasta = obter_pasta_excluidos(true);
    if (!pasta)
        return std::nullopt;
    const QString registro = QDir(pasta.valor).filePath(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS));
    if (!QDir().mkpath(registro))
        return std::nullopt;
    const QString marcador = QDir(registro).filePath(QLatin1StringView(NOME_MARCADOR_INICIO));
    if (!QFileInfo::exists(marcador)) {
        QFile f(marcador);
        // NewOnly: a marker written meanwhile by someone else is never overwritten.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            const QByteArray agora =
                QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            if (f.write(agora) != agora.size() || !f.flush()) {
                // A marker cut short would never be repaired: none is better, the next start writes it.
                f.close();
                f.remove();
                return std::nullopt;
            }
            f.close();
        }
    }
    // Read back even when just written: if another process won the NewOnly race, its start time is
    // the one used.
    QFile f(marcador);
    // Read at every start: a pipe or device in its place must neither block nor be read forever.
    if (!platform::abrir_arquivo_regular(f, {}, nullptr))
        return std::nullopt;
    // The expected text is 19 characters, so 256 bytes leave room for stray whitespace while
    // bounding the read.
    const QByteArray conteudo = f.read(256);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texto = QString(utf8.decode(conteudo)).trimmed();
    // The decoder works lazily: its error state is set only once the result has been converted to
    // a QString, so this test must follow that line.
    if (utf8.hasError())
        return std::nullopt;
    const std::optional<QDateTime> inicio = analisar_quando(texto);
    if (!inicio)
        return std::nullopt;
    return CofreExcluidos{pasta.valor, *inicio};
}

Resultado<QString> copia_do_cofre_utilizavel(const QString &copia) {
    if (copia.isEmpty())
        return Resultado<QString>::falha(QStringLiteral("no copy recorded"));
    const QFileInfo info(copia);
    // Must come before exists(), which follows links and would report a dangling one as merely
    // missing.
    if (info.isSymLink())
        return Resultado<QString>::falha(QStringLiteral("a link, not a stored copy"));
    if (!info.exists())
        return Resultado<QString>::falha(QStringLiteral("no longer in the deleted-items folder"));
    if (!info.isFile())
        return Resultado<QString>::falha(QStringLiteral("not a regular file"));
    const QString nome = info.fileName();
    // The match is case-sensitive: "a.MBOX" is refused.
    if (!nome.endsWith(QStringLiteral(".mbox")) && !nome.endsWith(QStringLiteral(".mbox.tmp")))
        return Resultado<QString>::falha(QStringLiteral("not a stored copy (its name is not *.mbox)"));
    // Resolves links in the parent folders as well, so a linked subfolder cannot make an outside
    // file look stored.
    const QString canonico = info.canonicalFilePath();
    if (canonico.isEmpty())
        return Resultado<QString>::falha(QStringLiteral("no longer in the deleted-items folder"));
    for (const QString &c : candidatos()) {
        const QString raiz = QFileInfo(c).canonicalFilePath();
        if (raiz.isEmpty())
            continue;
        // With root "/v/cofre", "/v/cofre/dia/a.mbox" gives "dia/a.mbox" and passes, while
        // "/v/outra/a.mbox" gives "../outra/a.mbox" and is skipped. A file on another Windows
        // drive gives an absolute path, hence that test.
        const QString rel = QDir(raiz).relativeFilePath(canonico);
        if (rel.isEmpty() || rel == QStringLiteral("..") || rel.startsWith(QStringLiteral("../")) ||
            QDir::isAbsolutePath(rel))
            continue;
        // The journal folder holds no copies, whatever it is told.
        if (rel.split(u'/').contains(QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS)))
            return Resultado<QString>::falha(QStringLiteral("inside the journal folder, not a stored copy"));
        return Resultado<QString>::sucesso(canonico);
    }
    return Resultado<QString>::falha(QStringLiteral("outside the deleted-items folder"));
}

namespace {

// Adds to the caller's counters, which must start at zero, and recurses once the current folder is
// listed.
void contar_mbox(const QString &pasta, qint64 &quantidade, qint64 &total) {
    const QDir dir(pasta);
    const QFileInfoList entradas =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList subpastas;
    for (const QFileInfo &e : entradas) {
        if (e.isDir()) {
            // Linked folders are not entered, which avoids loops and counting files outside the
            // vault.
            if (e.fileName() != QLatin1StringView(SUBPASTA_REGISTRO_EXCLUIDOS) && !e.isSymLink())
                subpastas << e.absoluteFilePath();
            continue;
        }
        // A "*.mbox.tmp" copy is not counted, though the check above accepts it.
        if (!e.fileName().endsWith(QStringLiteral(".mbox")))
            continue;
        ++quantidade;
        // A dangling link is counted but adds no bytes.
        if (e.exists())
            total += e.size();
    }
    for (const QString &s : std::as_const(subpastas))
        contar_mbox(s, quantidade, total);
}

} // namespace

std::pair<qint64, qint64> resumo_cofre_excluidos() {
    qint64 quantidade = 0, total = 0;
    const Resultado<QString> pasta = obter_pasta_excluidos(false);
    if (pasta && QFileInfo(pasta.valor).isDir())
        contar_mbox(pasta.valor, quantidade, total);
    return {quantidade, total};
}
