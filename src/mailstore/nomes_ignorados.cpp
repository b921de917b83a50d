/*
 * Holds the fixed name lists that the folder walks and file scans test against; no matching is
 * done here. File endings are kept in lists, to be tried one after another, and folder names in
 * hash sets, to be looked up whole. All are built at program start, so a global in another source
 * file must not read them in its own initialiser.
 */
#include "mailstore/nomes_ignorados.h"

#include "mailstore/vault.h"

const QStringList SUFIXOS_IGNORADOS_ARVORE = {
    QStringLiteral(".msf"),  QStringLiteral(".dat"),    QStringLiteral(".json"), QStringLiteral(".toc"),
    QStringLiteral(".html"), QStringLiteral(".sqlite"), QStringLiteral(".log"),  QStringLiteral(".bak"),
};

const QStringList SUFIXOS_IGNORADOS_VARREDURA = {
    QStringLiteral(".msf"),  QStringLiteral(".dat"), QStringLiteral(".json"),
    QStringLiteral(".html"), QStringLiteral(".toc"),
};

// Every entry has to be lower case: the name is lowered before the test, so an ending with a
// capital would match nothing.
const QStringList EXTENSOES_NAO_MBOX = {
    QStringLiteral(".msf"),        QStringLiteral(".dat"), QStringLiteral(".json"),
    QStringLiteral(".html"),       QStringLiteral(".toc"), QStringLiteral(".sqlite"),
    QStringLiteral(".rdf"),        QStringLiteral(".tmp"), QStringLiteral(".organizador_tmp"),
    QStringLiteral(".tivore_tmp"),
};

const QStringList SUFIXOS_NAO_LIDOS_DATA_MAIS_ANTIGA = {
    QStringLiteral(".msf"),  QStringLiteral(".dat"),     QStringLiteral(".json"),
    QStringLiteral(".html"), QStringLiteral(".summary"), QStringLiteral(".wdseml"),
};

const QSet<QString> PASTAS_IGNORADAS_PERFIL = {
    QStringLiteral("sessionstore-backups"),
    QStringLiteral("minidumps"),
    QStringLiteral("storage"),
    QStringLiteral("extensions"),
    QStringLiteral("cache2"),
    QStringLiteral("shader-cache"),
    QStringLiteral("datareporting"),
    QStringLiteral("gmp-gmpopenh264"),
    QStringLiteral("settings"),
    QStringLiteral("chrome"),
    QStringLiteral("crashes"),
    QStringLiteral("startupcache"),
    QStringLiteral("saved-telemetry-pings"),
    QStringLiteral("protection"),
    QStringLiteral("thumbnails"),
    QStringLiteral("security_state"),
};

// Has to stay below PASTAS_IGNORADAS_PERFIL: globals of one source file are built from top to
// bottom, and this one copies that set. The extra name goes into the copy, so the profile's own
// set does not gain it.
const QSet<QString> PASTAS_IGNORADAS_BUSCA = QSet<QString>(PASTAS_IGNORADAS_PERFIL)
                                             << QString::fromLatin1(SUBPASTA_REGISTRO_EXCLUIDOS);
