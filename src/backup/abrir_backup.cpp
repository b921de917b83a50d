/*
 * Decides which folders can be opened as a backup and which profiles are open at the moment. Rows
 * from the journal, the folder search, the imports and profiles.ini pass through one duplicate
 * filter keyed by chave_pasta, so the order of the sources decides which text a folder shows. The
 * folder search and the open-profile check go by the disk and the process table instead, and
 * profile paths there are compared through chave_perfil, which strips quotes before it builds the
 * same key.
 */
#include "backup/abrir_backup.h"

#include "platform/file_copier.h"
#include "platform/process_table.h"
#include "platform/winpath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

bool parece_perfil_thunderbird(const QString &pasta) {
    const QDir d(pasta);
    return platform::tipo_entrada(d.filePath(QStringLiteral("prefs.js"))) == platform::TipoEntrada::Arquivo ||
           QFileInfo(d.filePath(QStringLiteral("ImapMail"))).isDir() ||
           QFileInfo(d.filePath(QStringLiteral("Mail"))).isDir();
}

QString chave_pasta(const QString &caminho) {
    return winpath::chave_comparacao(caminho, winpath::estilo_host());
}

// Blanks go first because a quote is only seen at the very start or end: with a blank still in
// front of it, it would stay in the key. Blanks inside the quotes are kept. For example, a blank
// followed by "/home/p" in quotes gives the same key as /home/p.
QString chave_perfil(const QString &caminho) {
    QString p = caminho.trimmed();
    while (p.startsWith(QLatin1Char('"')))
        p.remove(0, 1);
    while (p.endsWith(QLatin1Char('"')))
        p.chop(1);
    return chave_pasta(p);
}

QString formatar_quando_backup(const QString &quando) {
    const QDateTime t = QDateTime::fromString(quando, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return t.isValid() ? t.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : quando;
}

QList<LinhaAbrirBackup> montar_linhas_abrir_backup(const QList<EntradaRegistroAcoes> &entradas,
                                                   const QStringList &extras, const QList<PerfilIni> &perfis,
                                                   const QStringList &importados) {
    QList<LinhaAbrirBackup> linhas;
    QSet<QString> vistos;
    const QString separador = QStringLiteral("  \u2014  ");
    // The first source to offer a folder wins, with its text and its principal flag. A main
    // profile that was also imported in this session therefore keeps the "Imported profile" row,
    // with principal false.
    auto adicionar = [&](const QString &texto, const QString &caminho, bool principal) {
        const QString chave = chave_pasta(caminho);
        if (vistos.contains(chave))
            return;
        vistos.insert(chave);
        linhas.append({texto, caminho, principal});
    };
    for (const EntradaRegistroAcoes &e : entradas) {
        if (e.tipo() != QLatin1String(TIPO_BACKUP))
            continue;
        // The journal only says where a backup was written; the folder may have been moved or
        // deleted since, so it is checked on disk before it gets a row.
        const QString destino = texto_json(e.detalhes().value("destino", JsonOrdenado()));
        if (destino.isEmpty() || !QFileInfo(destino).isDir())
            continue;
        adicionar(QStringLiteral("📦 Backup from ") + formatar_quando_backup(e.quando()) + separador + destino, destino,
                  false);
    }
    for (const QString &p : extras)
        if (QFileInfo(p).isDir())
            adicionar(QStringLiteral("📦 Backup found") + separador + p, p, false);
    for (const QString &p : importados)
        if (QFileInfo(p).isDir())
            adicionar(QStringLiteral("📥 Imported profile") + separador + p, p, false);
    for (const PerfilIni &p : perfis)
        if (QFileInfo(p.caminho).isDir())
            adicionar(QStringLiteral("💻 Profile: ") + p.nome +
                          (p.eh_default ? QStringLiteral(" (main profile)") : QString()) + separador + p.caminho,
                      p.caminho, p.eh_default);
    return linhas;
}

namespace {
// Real folders and folder links are merged before the sort, so links don't end up in a block of
// their own. The order is by character, not by number: "b2" comes before "b10", since '2' is
// greater than '1'.
QStringList pastas_decrescentes(const QString &pasta, bool *ok) {
    const platform::ListagemPasta l = platform::listar_pasta(pasta);
    *ok = l.ok;
    QStringList nomes = l.pastas + l.links_pasta;
    std::sort(nomes.begin(), nomes.end(), [](const QString &a, const QString &b) { return a > b; });
    return nomes;
}
} // namespace

QStringList procurar_backups_em_pasta(const QString &pasta) {
    // A folder that is itself a profile ends the search at once, and its path goes back exactly as
    // given, without the change to native separators made below.
    if (parece_perfil_thunderbird(pasta))
        return {pasta};
    QStringList achados;
    bool ok = false;
    const QDir raiz(pasta);
    for (const QString &nome : pastas_decrescentes(pasta, &ok)) {
        const QString primeiro = raiz.filePath(nome);
        if (parece_perfil_thunderbird(primeiro)) {
            achados << QDir::toNativeSeparators(primeiro);
            // A match isn't searched further, so profile-like folders inside a found backup don't
            // show up as backups of their own.
            continue;
        }
        bool ok2 = false;
        const QDir d(primeiro);
        for (const QString &sub : pastas_decrescentes(primeiro, &ok2))
            if (parece_perfil_thunderbird(d.filePath(sub)))
                achados << QDir::toNativeSeparators(d.filePath(sub));
    }
    return achados;
}

bool perfil_travado(const QString &pasta) {
    const QDir d(pasta);
    // parent.lock is Thunderbird's lock on Windows, .parentlock on Linux.
    for (const char *nome : {"parent.lock", ".parentlock"}) {
        const QString arquivo = d.filePath(QString::fromLatin1(nome));
        // The file being there isn't enough, as it can outlast the program that made it; it must
        // also be in use.
        if (platform::tipo_entrada(arquivo) != platform::TipoEntrada::Nada && platform::arquivo_trava_em_uso(arquivo))
            return true;
    }
    return false;
}

QStringList perfis_abertos_agora(const QStringList &caminhos_listados) {
    // The hash finds a profile by key but has no order of its own, so the list keeps the order of
    // discovery. Registering a key again replaces the path's spelling but not its place.
    QStringList ordem;
    QHash<QString, QString> caminho_por_chave;
    auto registrar = [&](const QString &chave, const QString &caminho) {
        if (!caminho_por_chave.contains(chave))
            ordem << chave;
        caminho_por_chave[chave] = caminho;
    };
    try {
        platform::percorrer_processos(
            platform::CamposProcesso::NomeEArgumentos, [&](const platform::ProcessoListado &p) {
                // Returning true goes on to the next process, here and in the other early exits; a
                // process whose name or arguments can't be read is passed over.
                if (!p.nome || !p.argumentos)
                    return true;
                const QString nome = p.nome->toLower();
                if (nome != QLatin1String("thunderbird.exe") && nome != QLatin1String("thunderbird") &&
                    nome != QLatin1String("thunderbird-bin"))
                    return true;
                const QStringList &args = *p.argumentos;
                for (const QString &a : args)
                    if (a.toLower() == QLatin1String("-contentproc"))
                        return true;
                // The bound leaves room for the value after the flag, so a flag in last place is
                // ignored. With the arguments thunderbird, -profile, /p the match is at i = 1 and
                // the path is read at 2.
                for (int i = 0; i + 1 < args.size(); ++i) {
                    const QString a = args.at(i).toLower();
                    if (a == QLatin1String("-profile") || a == QLatin1String("--profile"))
                        registrar(chave_perfil(args.at(i + 1)), args.at(i + 1));
                }
                return true;
            });
    } catch (...) {
        // The table can't be read: keep what was found, the lock files still speak.
    }
    for (const QString &caminho : caminhos_listados) {
        if (caminho.isEmpty())
            continue;
        const QString chave = chave_perfil(caminho);
        // The lock file is only tested for folders the process scan didn't find. It covers a
        // Thunderbird started without a profile argument, whose command line doesn't tell which
        // folder it uses.
        if (!caminho_por_chave.contains(chave) && perfil_travado(caminho))
            registrar(chave, caminho);
    }
    QStringList r;
    for (const QString &chave : ordem)
        r << caminho_por_chave.value(chave);
    return r;
}
