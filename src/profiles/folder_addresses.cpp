/*
 * Resolves Thunderbird folder addresses to paths and matches accounts to folders on disk,
 * comparing names through a reduced key. An address is split into host, user and segments; the
 * host selects a base folder and the segments are joined below it. The account map works from a
 * pool of folders and takes out the one an account matched, so the order of the accounts decides
 * who chooses first.
 */
#include "profiles/folder_addresses.h"

#include "platform/winpath.h"

#include <QByteArray>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

// "São-João 1" becomes "saojoao1": the decomposition splits "ã" into "a" and a mark, and the mark
// is dropped. Letters with no a-z base, such as Cyrillic ones, vanish, so the key of a non-empty
// name can be empty.
QString normalizar_para_comparacao(const QString &texto) {
    if (texto.isEmpty())
        return QString();
    const QString decomposto = texto.normalized(QString::NormalizationForm_KD);
    QString sem_marcas;
    // Walks code points, not UTF-16 units, because a mark above U+FFFF is two units and neither
    // half has its combining class.
    for (const char32_t c : decomposto.toUcs4())
        if (QChar::combiningClass(c) == 0)
            sem_marcas.append(QString::fromUcs4(&c, 1));
    const QString baixo = sem_marcas.toLower();
    QString r;
    for (const QChar c : baixo)
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            r.append(c);
    return r;
}

namespace {

// %XX bytes read as UTF-8 (invalid sequences become U+FFFD); "+" stays.
QString decodificar_percentual(const QString &s) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toUtf8()));
}

// Runs on decoded text, so "%2F" is refused as "/" and "%2E%2E" as "..". Checking before decoding
// would let both through.
bool segmento_aceitavel(const QString &s) {
    if (s.isEmpty() || s == u"." || s == u"..")
        return false;
    for (const QChar c : s) {
        if (c == u'/' || c == u'\\' || c == u':')
            return false;
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString nome_final(const QString &caminho) {
    QString p = caminho;
    // Both separators count on every host, so a recorded Windows path is also cut correctly
    // elsewhere. A path that ends in a separator gives an empty name.
    const qsizetype i = std::max(p.lastIndexOf(u'/'), p.lastIndexOf(u'\\'));
    return i < 0 ? p : p.mid(i + 1);
}

} // namespace

QString nome_pasta_servidor(const QString &directory) {
    QString d = directory;
    // Without this, "Mail/pop.x/" would give an empty last name instead of "pop.x".
    while (d.endsWith(u'\\') || d.endsWith(u'/'))
        d.chop(1);
    return nome_final(d);
}

namespace {

// The folder of `pool` with this name: the same name first, else the same key.
QString pasta_de_nome(const QStringList &pool, const QString &nome) {
    if (nome.isEmpty())
        return QString();
    for (const QString &pasta : pool)
        if (nome_final(pasta) == nome)
            return pasta;
    // Tried only after the exact names: "host-1" and "host1" share the key "host1", so a key match
    // taken first could pick the wrong sibling.
    const QString chave = normalizar_para_comparacao(nome);
    for (const QString &pasta : pool)
        if (!chave.isEmpty() && normalizar_para_comparacao(nome_final(pasta)) == chave)
            return pasta;
    return QString();
}

// The base folder of a server host: by the user among servers that share the host; else by the
// host's key among the folder names, else the one server's own folder.
std::optional<QString> pasta_do_host(const QString &host, const QString &usuario, const QStringList &pasta_pop3,
                                     const QList<ServidorPasta> &servidores) {
    QList<ServidorPasta> mesmo_host;
    for (const ServidorPasta &s : servidores)
        if (!s.hostname.isEmpty() && s.hostname.compare(host, Qt::CaseInsensitive) == 0)
            mesmo_host.append(s);
    // With a shared host the host's key would lead to the same folder for every user, so the user
    // name has to decide.
    if (mesmo_host.size() > 1) {
        const ServidorPasta *escolhido = nullptr;
        // The exact-case pass covers the whole list before case is ignored: for user "ana", a
        // server with "ana" wins even if "Ana" is listed earlier. The pointer stays valid because
        // `mesmo_host` no longer changes.
        for (const Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
            for (const ServidorPasta &s : mesmo_host)
                if (!escolhido && s.user_name.compare(usuario, cs) == 0)
                    escolhido = &s;
        }
        if (!escolhido)
            return std::nullopt;
        const QString pasta = pasta_de_nome(pasta_pop3, escolhido->pasta);
        return pasta.isEmpty() ? std::nullopt : std::optional<QString>(pasta);
    }
    const QString chave_host = normalizar_para_comparacao(host);
    for (const QString &pasta : pasta_pop3)
        if (normalizar_para_comparacao(nome_final(pasta)) == chave_host)
            return pasta;
    // Covers a single server whose folder is not named after its host; its recorded folder name is
    // looked up in the pool instead.
    if (mesmo_host.size() == 1) {
        const QString pasta = pasta_de_nome(pasta_pop3, mesmo_host.front().pasta);
        if (!pasta.isEmpty())
            return pasta;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> resolver_uri_pasta_thunderbird(const QString &uri, const QString &caminho_local_folders,
                                                      const QStringList &pasta_pop3,
                                                      const QList<ServidorPasta> &servidores) {
    // The authority ends at the first "/", and at least one character must follow it. The dot
    // option lets a folder name contain a line break.
    static const QRegularExpression re(QStringLiteral(R"(\Amailbox://([^/]+)/(.+)$)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    const auto m = re.match(uri);
    if (!m.hasMatch())
        return std::nullopt;
    const QString autoridade = m.captured(1);
    const QString caminho_pasta = m.captured(2);
    // Split before decoding: "ana%40a@b" gives user "ana@a" and host "b", while decoding first
    // would cut at the wrong "@".
    const qsizetype arroba = autoridade.indexOf(u'@');
    const QString host = decodificar_percentual(arroba < 0 ? autoridade : autoridade.mid(arroba + 1));
    const QString usuario = arroba < 0 ? QString() : decodificar_percentual(autoridade.left(arroba));

    QStringList segmentos;
    // Also split before decoding, so an encoded "/" stays inside its segment and is refused there.
    // Empty pieces are skipped, which makes "A//B" equal to "A/B".
    for (const QString &pedaco : caminho_pasta.split(u'/', Qt::SkipEmptyParts)) {
        const QString s = decodificar_percentual(pedaco);
        if (!segmento_aceitavel(s))
            return std::nullopt;
        segmentos.append(s);
    }
    if (segmentos.isEmpty())
        return std::nullopt;

    QString base;
    const QString chave_host = normalizar_para_comparacao(host);
    // Compared by key, so "Local%20Folders" and "local folders" both match.
    if (chave_host == normalizar_para_comparacao(QStringLiteral("Local Folders"))) {
        base = caminho_local_folders;
    } else {
        const std::optional<QString> pasta = pasta_do_host(host, usuario, pasta_pop3, servidores);
        if (!pasta)
            return std::nullopt;
        base = *pasta;
    }
    if (base.isEmpty())
        return std::nullopt;

    const winpath::Estilo e = winpath::estilo_host();
    QString caminho = base;
    // Parent folders live in ".sbd" directories and the last segment is the mail file: A, B, C
    // become base/A.sbd/B.sbd/C.
    for (qsizetype i = 0; i < segmentos.size(); ++i) {
        const bool ultimo = i + 1 == segmentos.size();
        caminho = winpath::juntar(caminho, ultimo ? segmentos[i] : segmentos[i] + QStringLiteral(".sbd"), e);
    }
    // Kept inside its base folder whatever the segments held.
    if (!winpath::esta_dentro_de(caminho, base, e) ||
        winpath::chave_comparacao(caminho, e) == winpath::chave_comparacao(base, e))
        return std::nullopt;
    return caminho;
}

bool diretorio_pertence_ao_perfil(const QString &caminho, const QString &perfil, bool estilo_windows) {
    if (caminho.isEmpty() || perfil.isEmpty())
        return false;
    const winpath::Estilo e = estilo_windows ? winpath::Estilo::Windows : winpath::Estilo::Posix;
    const QString c = winpath::chave_comparacao(caminho, e);
    const QString p = winpath::chave_comparacao(perfil, e);
    // The added separator keeps a sibling out: "/p/abc" starts with "/p/ab" but does not lie below
    // it.
    return c == p || c.startsWith(p + winpath::separador(e));
}

MapeamentoContas mapear_contas_fisico(const QList<ContaReal> &contas, const QStringList &pool,
                                      const QString &perfil_ativo) {
    MapeamentoContas r;
    MapaOrdenado<QString, QString> &restantes = r.pastas_restantes;
    for (const QString &caminho : pool)
        restantes.definir(nome_final(caminho), caminho);
    // Leads from key to base name, which is then looked up in `restantes`; the two maps must be
    // reduced together when a folder is taken.
    MapaOrdenado<QString, QString> restantes_norm;
    for (const auto &par : restantes)
        restantes_norm.definir(normalizar_para_comparacao(par.first), par.first);

    const bool windows = winpath::estilo_host() == winpath::Estilo::Windows;
    for (const ContaReal &conta : contas) {
        std::optional<QString> pasta;
        // The pool name to take out afterwards. It stays empty when the recorded folder is
        // accepted without being in the pool, as there is nothing to remove then.
        std::optional<QString> nome_usado;
        const QString directory = conta.directory.value_or(QString());

        // 1. The recorded folder, when it lies in the active profile and exists.
        if (!directory.isEmpty() && diretorio_pertence_ao_perfil(directory, perfil_ativo, windows) &&
            QFileInfo(directory).isDir()) {
            pasta = directory;
            const QString base = nome_final(directory);
            if (restantes.contem(base))
                nome_usado = base;
        }
        // 2. The recorded folder's name among the remaining folders.
        if (!pasta && !directory.isEmpty()) {
            // Serves a recorded path that is outside the active profile or is gone:
            // "D:\old\Mail\pop.x" still finds the pool folder "pop.x".
            const QString base = nome_pasta_servidor(directory);
            if (restantes.contem(base)) {
                pasta = restantes.valor(base);
                nome_usado = base;
            } else {
                const QString norm = normalizar_para_comparacao(base);
                if (!norm.isEmpty() && restantes_norm.contem(norm)) {
                    const QString alvo = restantes_norm.valor(norm);
                    if (restantes.contem(alvo)) {
                        pasta = restantes.valor(alvo);
                        nome_usado = alvo;
                    }
                }
            }
        }
        const QStringList candidatos{normalizar_para_comparacao(conta.name_bruto),
                                     normalizar_para_comparacao(conta.nome_conta)};
        // 3. Equal comparison keys.
        for (const QString &cand : candidatos) {
            // Skips the step once a folder is known, so the raw name is preferred to the account
            // name. An empty key is passed over because it would equal that of any other name
            // without a-z or digits.
            if (pasta || cand.isEmpty())
                continue;
            for (const auto &[nome, caminho] : restantes)
                if (normalizar_para_comparacao(nome) == cand) {
                    pasta = caminho;
                    nome_usado = nome;
                    break;
                }
        }
        // 4. One key contains the other (Thunderbird's "-1" suffixes).
        for (const QString &cand : candidatos) {
            if (pasta || cand.isEmpty())
                continue;
            // Last because it is the loosest test: "popx1" contains "popx", but a one-letter key
            // fits many names. The first fit in map order is taken.
            for (const auto &[nome, caminho] : restantes) {
                const QString n = normalizar_para_comparacao(nome);
                if (!n.isEmpty() && (n.contains(cand) || cand.contains(n))) {
                    pasta = caminho;
                    nome_usado = nome;
                    break;
                }
            }
        }
        if (pasta) {
            r.mapa.definir(conta.nome_conta, *pasta);
            if (nome_usado) {
                // Done after the loops over `restantes` have ended, so no loop runs on a map that
                // is changing. Later accounts can no longer match this folder by name.
                restantes.remover(*nome_usado);
                restantes_norm.remover(normalizar_para_comparacao(*nome_usado));
            }
        }
    }
    return r;
}
