/*
 * Scans every drive root for folders that look like mail profiles and reports them from a worker
 * thread. run() announces the scan, hands its own cancel flag to varrer_unidades_por_perfis and
 * sends the resulting list in one signal. For each root the walker calls back once per visited
 * folder, and the callback either drops the folder at the first failed test or appends an entry to
 * the list.
 */
#include "profiles/global_profiles_worker.h"

#include "platform/drives.h"
#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "profiles/drive_walk.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

QStringList skip_folders_varredura() {
    return {QStringLiteral("system volume information"),
            QStringLiteral("program files (x86)"),
            QStringLiteral("$recycle.bin"),
            QStringLiteral("windows"),
            QStringLiteral("program files"),
            QStringLiteral("appdata\\local\\temp")};
}

QList<PerfilEncontrado> varrer_unidades_por_perfis(const std::function<bool()> &cancelado) {
    // The fragments are written with Windows separators, as in "appdata\local\temp", so they go
    // through the host conversion before the walk uses them.
    const QStringList skip = fragmentos_para_host(skip_folders_varredura());
    QList<PerfilEncontrado> achados;
    for (const QString &raiz : platform::raizes_unidades()) {
        // Stopping the walker ends one root only; this test keeps the remaining roots from being
        // started. An empty function means the scan cannot be cancelled.
        if (cancelado && cancelado())
            break;
        percorrer_unidade(
            raiz, skip, platform::pastas_fora_do_percurso(raiz),
            [&](PastaVisitada &pasta) {
                // The names are already in the listing, so this test costs no disk access and
                // rejects nearly every folder before the folder checks below.
                if (!pasta.arquivos.contains(QStringLiteral("folderCache.json")) &&
                    !pasta.arquivos.contains(QStringLiteral("prefs.js")))
                    return;
                const QDir d(pasta.caminho);
                if (!platform::eh_pasta(d.filePath(QStringLiteral("Mail"))) &&
                    !platform::eh_pasta(d.filePath(QStringLiteral("ImapMail"))))
                    return;
                // The folder may have been deleted since it was listed; it is then left out.
                const platform::EstadoArquivo info_pasta = platform::estado_arquivo(pasta.caminho);
                if (!info_pasta.existe)
                    return;
                qint64 soma = 0;
                for (const QString &nome : pasta.arquivos) {
                    const QString caminho = d.filePath(nome);
                    // A dangling link (Thunderbird's "lock" on Linux) is no
                    // regular file and adds nothing; only an entry that is
                    // gone since the listing drops the folder.
                    if (platform::tipo_entrada(caminho) == platform::TipoEntrada::Nada)
                        return;
                    if (const platform::EstadoArquivo f = platform::estado_arquivo(caminho); f.eh_arquivo)
                        soma += f.tamanho;
                }
                PerfilEncontrado p;
                p.path = pasta.caminho;
                p.size = soma;
                // The integer division cuts to whole milliseconds before the change to seconds:
                // 1700000000123456789 ns becomes 1700000000123 ms, then 1700000000.123.
                p.mtime = double(info_pasta.mtime_ns / 1000000) / 1000.0;
                p.drive = raiz;
                achados.append(p);
            },
            cancelado);
    }
    return achados;
}

void GlobalProfilesWorker::run() {
    QList<PerfilEncontrado> achados;
    try {
        Q_EMIT log_signal(MSG_VARRENDO_UNIDADES);
        // Not reachable from the footer's stop; the flag only lets the
        // program end a scan when it shuts down.
        achados = varrer_unidades_por_perfis([this] { return is_cancelled(); });
    } catch (...) {
    }
    // Sent outside the try block, so the receiver gets its one result in each case: the full list,
    // the folders found before a cancel, or an empty list after an exception.
    Q_EMIT profiles_found_signal(achados);
}
