/*
 * Picks one profile folder: first from the profiles.ini entries whose folder exists, then, when
 * those give no answer, from a walk over the drives. The ini route ranks entries by the time of
 * their prefs.js, while the walk ranks by the time of the folder itself, so the two can order the
 * same folders differently. Both keep a running maximum with a strict comparison.
 */
#include "profiles/active_profile.h"

#include "platform/drives.h"
#include "profiles/drive_walk.h"
#include "profiles/profiles_ini.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QString encontrar_perfil_ativo() {
    QList<PerfilIni> validos;
    for (const PerfilIni &p : listar_perfis_via_ini())
        if (QFileInfo::exists(p.caminho))
            validos.append(p);

    if (!validos.isEmpty()) {
        QString mais_recente;
        // Below any time from 1970 on, so a prefs.js dated exactly 0 still counts as found.
        double maior_mtime = -1;
        QString perfil_default;
        for (const PerfilIni &p : validos) {
            const QFileInfo prefs(QDir(p.caminho).filePath(QStringLiteral("prefs.js")));
            if (prefs.exists()) {
                // Strictly newer only: on equal times the earlier entry stays.
                const double t = prefs.lastModified().toMSecsSinceEpoch() / 1000.0;
                if (t > maior_mtime) {
                    maior_mtime = t;
                    mais_recente = p.caminho;
                }
            }
            // Also reached for entries without a prefs.js; the marked folder matters only when no
            // entry gave a time.
            if (p.eh_default)
                perfil_default = p.caminho;
        }
        if (!mais_recente.isEmpty())
            return mais_recente;
        if (!perfil_default.isEmpty())
            return perfil_default;
    }
    return encontrar_perfil_por_heuristica();
}

QString encontrar_perfil_por_heuristica() {
    static const QStringList skip = fragmentos_para_host(
        {QStringLiteral("windows"), QStringLiteral("program files"), QStringLiteral("program files (x86)"),
         QStringLiteral("$recycle.bin"), QStringLiteral("system volume information")});
    QString mais_recente;
    qint64 maior_mtime_ms = 0;
    // The maximum is declared outside this loop and captured by reference, so folders compete
    // across drives.
    for (const QString &raiz : platform::raizes_unidades()) {
        percorrer_unidade(raiz, skip, platform::pastas_fora_do_percurso(raiz), [&](PastaVisitada &pasta) {
            if (!pasta.arquivos.contains(QStringLiteral("prefs.js")))
                return;
            const QDir d(pasta.caminho);
            // The list already in memory is asked first; the disk test also finds "mail" where the
            // file system ignores case.
            const bool tem_mail = pasta.subpastas.contains(QStringLiteral("Mail")) ||
                                  QFileInfo::exists(d.filePath(QStringLiteral("Mail"))) ||
                                  QFileInfo::exists(d.filePath(QStringLiteral("ImapMail")));
            if (!tem_mail)
                return;
            const QDateTime t = QFileInfo(pasta.caminho).lastModified();
            if (!t.isValid())
                return;
            const qint64 ms = t.toMSecsSinceEpoch();
            if (ms > maior_mtime_ms) {
                maior_mtime_ms = ms;
                mais_recente = pasta.caminho;
            }
        });
    }
    return mais_recente;
}
