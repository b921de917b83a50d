/*
 * Finds mail profiles by the modification time of their prefs.js and arranges found profiles for a
 * table. Both searches put each candidate folder through the same profile test, compare its time
 * with a limit counted back from the given clock or the system's, and build the record only for
 * what they return. One takes its candidates from profiles.ini and keeps a single winner, the
 * other lists the default profiles folder and keeps those recent enough. The ordering works purely
 * on the lists handed to it, and nothing is remembered between calls.
 */
#include "profiles/recent_profiles.h"

#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/thunderbird_locations.h"
#include "platform/winpath.h"
#include "profiles/profiles_ini.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

double agora_segundos(const RelogioSegundos &relogio) {
    return relogio ? relogio() : QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

// A mail profile: prefs.js and a "Mail" (else "ImapMail") folder.
std::optional<double> tempo_prefs_de_perfil(const QString &pasta) {
    const QDir d(pasta);
    const platform::EstadoArquivo prefs = platform::estado_arquivo(d.filePath(QStringLiteral("prefs.js")));
    if (!platform::eh_pasta(pasta) || !prefs.existe)
        return std::nullopt;
    if (!platform::eh_pasta(d.filePath(QStringLiteral("Mail"))) &&
        !platform::eh_pasta(d.filePath(QStringLiteral("ImapMail"))))
        return std::nullopt;
    // The integer division drops everything below a millisecond, the precision the system clock
    // above has too: 1500999999 ns becomes 1500 ms, then 1.5 s.
    return double(prefs.mtime_ns / 1000000) / 1000.0;
}

PerfilEncontrado registro(const QString &pasta, double mtime) {
    const winpath::Estilo e = winpath::estilo_host();
    PerfilEncontrado p;
    p.path = winpath::forma_limpa(QDir::toNativeSeparators(pasta), e);
    p.size = tamanho_arquivos_diretos(pasta);
    p.mtime = mtime;
    const QString unidade = winpath::separar_unidade(p.path, e).first;
    // A path without a drive part stands in for its own drive, so the field is empty only when the
    // path is.
    p.drive = unidade.isEmpty() ? p.path : unidade;
    return p;
}

} // namespace

bool dentro_de_destino_backup(const QString &pasta, const QStringList &destinos_backup) {
    // Empty destinations are skipped, so an unset entry marks no folder as a backup.
    for (const QString &d : destinos_backup)
        if (!d.isEmpty() && winpath::esta_dentro_de(pasta, d, winpath::estilo_host()))
            return true;
    return false;
}

TabelaPerfisEncontrados ordenar_perfis_encontrados(const QList<PerfilEncontrado> &perfis,
                                                   const QStringList &listados_ini,
                                                   const QStringList &destinos_backup) {
    const winpath::Estilo e = winpath::estilo_host();
    // The backup test comes first: a profile that profiles.ini lists but that lies inside a backup
    // destination gets 2, not 0. Paths are matched by comparison key rather than by raw text.
    auto grupo = [&](const PerfilEncontrado &p) {
        if (dentro_de_destino_backup(p.path, destinos_backup))
            return 2;
        const QString chave = winpath::chave_comparacao(p.path, e);
        for (const QString &l : listados_ini)
            if (winpath::chave_comparacao(l, e) == chave)
                return 0;
        return 1;
    };
    // The group is worked out once per profile before sorting, so the comparator does no path
    // work.
    QList<QPair<int, PerfilEncontrado>> com_grupo;
    for (const PerfilEncontrado &p : perfis)
        com_grupo.append({grupo(p), p});
    // Stable, so profiles with the same group and time keep the order they came in.
    std::stable_sort(com_grupo.begin(), com_grupo.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first < b.first : a.second.mtime > b.second.mtime;
    });
    TabelaPerfisEncontrados t;
    for (const auto &[g, p] : com_grupo) {
        // The size before the append is the index this row is about to get. With a listed profile
        // of time 0 followed by an unlisted one of time 50, the first is passed over and the pick
        // is row 1.
        if (t.escolhido < 0 && g < 2 && p.mtime > 0)
            t.escolhido = int(t.linhas.size());
        t.linhas.append(p);
        t.eh_backup.append(g == 2);
    }
    return t;
}

qint64 tamanho_arquivos_diretos(const QString &pasta) {
    const QDir d(pasta);
    const platform::ListagemPasta l = platform::listar_pasta(pasta);
    if (!l.ok)
        return 0;
    qint64 soma = 0;
    // Subfolders are not entered, so mail stored deeper, such as inside "Mail", is not part of the
    // sum.
    for (const QString &nome : l.arquivos + l.links_arquivo) {
        // A link to a file counts with its target's size; a dangling one adds nothing.
        if (const platform::EstadoArquivo f = platform::estado_arquivo(d.filePath(nome)); f.eh_arquivo)
            soma += f.tamanho;
    }
    return soma;
}

std::optional<PerfilEncontrado> buscar_perfil_recente_via_ini(double horas, const RelogioSegundos &agora) {
    const std::optional<QString> ini = localizar_profiles_ini();
    if (!ini)
        return std::nullopt;
    QString melhor;
    double melhor_tempo = 0;
    for (const PerfilIni &p : listar_perfis_de_ini(*ini)) {
        const QString &pasta = p.caminho;
        const std::optional<double> t = tempo_prefs_de_perfil(pasta);
        if (!t)
            continue;
        // Starting from 0 with a strict comparison, a time of 0 never wins, and of two equal times
        // the profile listed first stays.
        if (*t > melhor_tempo) {
            melhor_tempo = *t;
            melhor = pasta;
        }
    }
    if (melhor.isEmpty())
        return std::nullopt;
    // Only the newest profile is held against the limit, since the others are no newer. A time
    // exactly at the limit still passes.
    const double limite = agora_segundos(agora) - horas * 3600.0;
    if (melhor_tempo < limite)
        return std::nullopt;
    // The record is built for the winner alone because it lists the folder and adds up its file
    // sizes.
    return registro(melhor, melhor_tempo);
}

QList<PerfilEncontrado> buscar_perfis_recentes_pasta_padrao(double minutos, const RelogioSegundos &agora) {
    if (platform::pasta_thunderbird().isEmpty())
        return {};
    const QString pasta_perfis = platform::pasta_perfis_padrao();
    if (pasta_perfis.isEmpty() || !platform::eh_pasta(pasta_perfis))
        return {};
    // With the clock at 10000 s and 20 minutes, the limit is 8800: a prefs.js from 8800 is kept,
    // one from 8799 is dropped.
    const double limite = agora_segundos(agora) - minutos * 60.0;
    const QDir d(pasta_perfis);
    const platform::ListagemPasta l = platform::listar_pasta(pasta_perfis);
    if (!l.ok)
        return {};
    // In name order, letter case aside, as QDir lists them by default (a tie keeps that order).
    QStringList nomes = l.pastas + l.links_pasta;
    std::stable_sort(nomes.begin(), nomes.end(), [](const QString &x, const QString &y) {
        return QString::compare(x, y, Qt::CaseInsensitive) < 0;
    });
    QList<PerfilEncontrado> r;
    for (const QString &nome : nomes) {
        const QString pasta = d.filePath(nome);
        const std::optional<double> t = tempo_prefs_de_perfil(pasta);
        if (!t || *t < limite)
            continue;
        r.append(registro(pasta, *t));
    }
    // Being stable, this sort leaves profiles with equal times in the name order set above.
    std::stable_sort(r.begin(), r.end(),
                     [](const PerfilEncontrado &a, const PerfilEncontrado &b) { return a.mtime > b.mtime; });
    return r;
}
