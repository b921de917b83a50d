/*
 * Chooses the mail folders of a target and walks each through the general folder walk, adapting
 * the caller's callbacks to it. The walk's reasons for unreadable entries are turned into the
 * texts used here.
 */
#include "analysis/varredura_correio.h"

#include "mailstore/nomes_ignorados.h"
#include "mailstore/percurso_pastas.h"
#include "platform/file_copier.h"

#include <QDir>
#include <QFileInfo>

namespace analysis {

// Never returns an empty list: a target with only "ImapMail" gives that one folder, and a target
// with neither gives itself.
QStringList pastas_de_correio(const QString &alvo) {
    QStringList pastas;
    // A "Mail" folder moved to another disk and linked back is the profile's mail.
    for (const char *nome : {"Mail", "ImapMail"}) {
        const QString p = QDir(alvo).filePath(QString::fromLatin1(nome));
        if (platform::eh_pasta(p))
            pastas << p;
    }
    if (pastas.isEmpty())
        pastas << alvo;
    return pastas;
}

void percorrer_pasta_de_correio(const QString &raiz, const VisitaCorreio &v) {
    mailstore::VisitaPastas visita;
    visita.parar = v.parar;
    visita.ordem = mailstore::OrdemPercurso::NomeSemCaixa;
    // The name is lower-cased before the lookup, so "CACHE" and "cache" are treated alike;
    // returning false keeps the walk out of the folder.
    visita.entrar = [](const QString &, const QString &nome) {
        return !PASTAS_IGNORADAS_PERFIL.contains(nome.toLower());
    };
    visita.arquivo = v.arquivo;
    visita.ilegivel = [&v](const QString &caminho, const QString &motivo) {
        if (!v.ilegivel)
            return;
        // FIFOs, sockets, devices and dangling links are never opened as mail.
        v.ilegivel(caminho, motivo == mailstore::MOTIVO_PASTA_NAO_LISTADA ? MOTIVO_PASTA_ILEGIVEL : MOTIVO_NAO_REGULAR);
    };
    visita.log = v.log;
    mailstore::percorrer_pastas(raiz, visita);
}

bool ArquivosJaLidos::primeira_vez(const QString &caminho) {
    return _vistos.primeira_vez(caminho);
}

// Zero or less gives an empty string, so the result can be appended without a test.
QString sufixo_nao_lidos(int n) {
    if (n <= 0)
        return QString();
    return QStringLiteral(" (%1 file(s) or folder(s) could not be read -- see the log)").arg(n);
}

} // namespace analysis
