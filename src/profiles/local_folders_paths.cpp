/*
 * Takes mail paths apart into components to find the profile folder, the profile's Local Folders
 * path or a readable folder trail. Each public function normalises the path first and then
 * compares whole components, so "Mail" inside a longer name does not count. The profile look-up
 * peels names off the end, while the other two search for a "Mail" or "ImapMail" marker. The Local
 * Folders look-up also asks the disk, through tem_prefs, which marker is the real one.
 */
#include "profiles/local_folders_paths.h"

#include "mailstore/naming.h"
#include "platform/file_ops.h"
#include "platform/nomes_nativos.h"

#include <QFileInfo>

using winpath::Estilo;

namespace {

// Joins with the style's separator, none after an empty part or one that
// already ends in a separator.
QString juntar_simples(const QStringList &partes, Estilo e) {
    // With the POSIX style, {"", "Mail", "Local Folders"} gives "/Mail/Local Folders": the empty
    // first part turns into the leading separator.
    QString r;
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i > 0 && !r.isEmpty() && !winpath::eh_separador(r.back(), e))
            r += winpath::separador(e);
        else if (i > 0 && r.isEmpty())
            r += winpath::separador(e); // a leading empty component stands for the root
        r += partes[i];
    }
    return r;
}

// Undoes a split on the same separator: {"", "home", "u"} becomes "/home/u". A single empty
// component becomes the empty text, which callers have to treat as the root themselves.
QString juntar_componentes(const QStringList &comps, Estilo e) {
    return comps.join(winpath::separador(e));
}

bool tem_prefs(const QStringList &comps_antes, Estilo e) {
    if (comps_antes.isEmpty())
        return false;
    // For "/Mail/x" the components before the marker are one empty text; the join is then empty,
    // and the separator is put in so that the root is tested instead of a relative "prefs.js".
    QString pasta = juntar_componentes(comps_antes, e);
    if (pasta.isEmpty())
        pasta = winpath::separador(e);
    return platform::estado_arquivo(winpath::juntar(pasta, QStringLiteral("prefs.js"), e)).existe;
}

} // namespace

QString perfil_a_partir_da_pasta_local(const QString &caminho_pasta_criada, Estilo estilo) {
    if (caminho_pasta_criada.isEmpty())
        return QString();
    const QString n = winpath::normalizar(caminho_pasta_criada, estilo);
    // Three splits from the end: "/p/Mail/Local Folders/New" yields "New", "Local Folders" and
    // "Mail" and leaves "/p". The names are compared with exact case, and a folder nested deeper
    // fails at the second test.
    const auto [p1, nova] = winpath::dividir(n, estilo);
    if (nova.isEmpty())
        return QString();
    const auto [p2, local_folders] = winpath::dividir(p1, estilo);
    if (local_folders != u"Local Folders")
        return QString();
    const auto [perfil, mail] = winpath::dividir(p2, estilo);
    if (mail != u"Mail" || perfil.isEmpty())
        return QString();
    return perfil;
}

std::optional<QString> obter_caminho_local_folders_do_email(const QString &caminho_email, Estilo estilo) {
    if (caminho_email.isEmpty())
        return std::nullopt;
    const QString n = winpath::normalizar(caminho_email, estilo);
    const QStringList comps = n.split(winpath::separador(estilo));

    // The marker whose parent folder holds prefs.js, nearest to the file.
    qsizetype marcador = -1;
    // Ends above 0 because the first component has no parent. For "/p/Mail/Local Folders/Mail" the
    // last "Mail" is tried first and fails without a prefs.js in "Local Folders"; the earlier one
    // then matches through "/p/prefs.js".
    for (qsizetype i = comps.size() - 1; i > 0; --i) {
        if ((comps[i] == u"Mail" || comps[i] == u"ImapMail") && tem_prefs(comps.mid(0, i), estilo)) {
            marcador = i;
            break;
        }
    }
    if (marcador < 0) {
        marcador = comps.indexOf(QStringLiteral("Mail"));
        if (marcador < 0)
            marcador = comps.indexOf(QStringLiteral("ImapMail"));
    }
    // Covers both no marker (-1) and a marker as the first component (0), which leaves no profile
    // in front of it.
    if (marcador <= 0)
        return std::nullopt;
    const QString perfil = juntar_componentes(comps.mid(0, marcador), estilo);
    // An empty profile is the root folder in the POSIX style and stays usable; in the Windows
    // style it names no folder.
    if (perfil.isEmpty() && estilo == Estilo::Windows)
        return std::nullopt;
    // Built under "Mail" even when the marker was "ImapMail", so an IMAP file leads to the Local
    // Folders of the same profile. The result is not checked for existence.
    return juntar_simples({perfil, QStringLiteral("Mail"), QStringLiteral("Local Folders")}, estilo);
}

QString descrever_pasta_thunderbird(const QString &caminho, const QString &separador) {
    const Estilo e = Estilo::Windows; // both separators count, whatever the platform
    const QString n = winpath::normalizar(caminho, e);
    QStringList comps = n.split(winpath::separador(e));
    // "ImapMail" is preferred wherever it stands; without either marker the whole path becomes the
    // trail.
    qsizetype marcador = comps.indexOf(QStringLiteral("ImapMail"));
    if (marcador < 0)
        marcador = comps.indexOf(QStringLiteral("Mail"));
    if (marcador >= 0)
        comps = comps.mid(marcador + 1);
    QStringList partes;
    for (QString c : comps) {
        if (c.isEmpty())
            continue;
        // Subfolders live in a folder named after the parent plus ".sbd", so "Archives.sbd" is
        // shown as "Archives". The test ignores case, but the rest of the name keeps its own.
        if (c.toLower().endsWith(QStringLiteral(".sbd")))
            c.chop(4);
        partes.append(traduzir_nome_padrao(c));
    }
    // A name that is not UTF-8 is shown with a replacement character for each odd byte.
    const QString r = partes.join(separador);
    if (!r.isEmpty())
        return platform::nome_para_exibir(r);
    // Reached when nothing is left after the marker, as for a path that ends in "Mail"; the last
    // piece of the path as given is shown instead.
    const qsizetype i = std::max(caminho.lastIndexOf(u'\\'), caminho.lastIndexOf(u'/'));
    return platform::nome_para_exibir(traduzir_nome_padrao(i < 0 ? caminho : caminho.mid(i + 1)));
}
