/*
 * Pulls single settings out of prefs.js by matching regular expressions against one line at a
 * time. ler_linhas reads and decodes the file and feeds a callback, which can end the reading
 * early. The two profile queries are built on it: the account order needs the whole file before it
 * can be put together, while the Local Folders look-up stops at its first hit. The pattern
 * functions share one compiled expression each across all calls.
 */
#include "profiles/prefs_js.h"

#include "platform/leitura_texto.h"
#include "profiles/mapa_ordenado.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace prefs {

// A local static is compiled at the first call, with thread-safe initialisation, and then reused;
// this matters because the callbacks match every line of the file. The same holds for the patterns
// below.
const QRegularExpression &padrao_lista_contas() {
    static const QRegularExpression re(QStringLiteral(R"re(user_pref\("mail\.account\.list",\s*"([^"]*)"\);)re"));
    return re;
}
const QRegularExpression &padrao_contas_gerenciador() {
    static const QRegularExpression re(
        QStringLiteral(R"re(user_pref\("mail\.accountmanager\.accounts",\s*"([^"]*)"\);)re"));
    return re;
}
// Takes only values of the form "server" plus digits. padrao_config_conta accepts any quoted text
// there, so the two can differ on an odd line.
const QRegularExpression &padrao_conta_servidor() {
    static const QRegularExpression re(
        QStringLiteral(R"re(user_pref\("mail\.account\.(account\d+)\.server",\s*"(server\d+)"\);)re"));
    return re;
}
const QRegularExpression &padrao_tipo_servidor() {
    static const QRegularExpression re(
        QStringLiteral(R"re(user_pref\("mail\.server\.(server\d+)\.type",\s*"([^"]*)"\);)re"));
    return re;
}
// The key must be followed by its closing quote, so a longer key that merely begins with "name" or
// "type" does not match.
const QRegularExpression &padrao_config_servidor() {
    static const QRegularExpression re(QStringLiteral(
        R"re(user_pref\("mail\.server\.(server\d+)\.(name|prettyName|type|directory)",\s*"([^"]*)"\);)re"));
    return re;
}
const QRegularExpression &padrao_config_conta() {
    static const QRegularExpression re(
        QStringLiteral(R"re(user_pref\("mail\.account\.(account\d+)\.(server|identities)",\s*"([^"]*)"\);)re"));
    return re;
}
const QRegularExpression &padrao_config_identidade() {
    static const QRegularExpression re(
        QStringLiteral(R"re(user_pref\("mail\.identity\.(id\d+)\.(useremail|fcc_folder)",\s*"([^"]*)"\);)re"));
    return re;
}

// "directory" stands before "directory-rel" in the alternatives, yet both are found: the closing
// quote fails after the shorter one and the matcher goes on to the longer.
const QRegularExpression &padrao_pasta_servidor() {
    static const QRegularExpression re(QStringLiteral(
        R"re(user_pref\("mail\.server\.(server\d+)\.(hostname|userName|type|directory|directory-rel|deferred_to_account)",\s*"([^"]*)"\);)re"));
    return re;
}

bool ler_linhas(const QString &caminho_prefs, const std::function<bool(const QString &)> &linha, QString *erro) {
    const platform::LeituraTexto lido = platform::ler_arquivo_texto(caminho_prefs, platform::LIMITE_PREFS_JS);
    // A missing file gets its message here; other failures bring their own text in lido.erro.
    if (!lido || lido.ausente) {
        if (erro)
            *erro = lido.ausente ? QStringLiteral("'%1' does not exist.").arg(QDir::toNativeSeparators(caminho_prefs))
                                 : lido.erro;
        return false;
    }
    // Universal line ends: "\r\n", "\n" and a lone "\r" each end a line.
    const QByteArray &b = lido.bytes;
    qsizetype inicio = 0;
    while (inicio < b.size()) {
        qsizetype fim = inicio;
        // Lines are cut on the raw bytes before decoding, which works because the bytes of "\n"
        // and "\r" cannot occur inside a multi-byte UTF-8 character.
        while (fim < b.size() && b[fim] != '\n' && b[fim] != '\r')
            ++fim;
        QString texto = QString::fromUtf8(b.constData() + inicio, fim - inicio);
        texto.remove(QChar::ReplacementCharacter); // undecodable bytes are dropped
        // A callback that has seen enough is no failure, so the result is still true; false is
        // kept for a file that could not be read.
        if (!linha(texto))
            return true;
        // Skips the "\n" of a "\r\n" pair, which would otherwise be reported as an extra empty
        // line. A last line without a line end is still delivered, and an empty file calls back
        // not at all.
        if (fim < b.size() && b[fim] == '\r' && fim + 1 < b.size() && b[fim + 1] == '\n')
            ++fim;
        inicio = fim + 1;
    }
    return true;
}

// "account1, ,account2" gives account1 and account2; order and duplicates are kept.
QStringList dividir_lista(const QString &valor) {
    QStringList r;
    for (const QString &p : valor.split(u',')) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            r.append(t);
    }
    return r;
}

namespace {
QString prefs_do_perfil(const QString &pasta_perfil) {
    // QDir takes an empty path as the current directory, so without this test a stray prefs.js
    // there could be read.
    if (pasta_perfil.isEmpty())
        return QString();
    const QString c = QDir(pasta_perfil).filePath(QStringLiteral("prefs.js"));
    return QFileInfo::exists(c) ? c : QString();
}
} // namespace

QStringList obter_ordem_contas_prefs(const QString &pasta_perfil) {
    const QString caminho = prefs_do_perfil(pasta_perfil);
    if (caminho.isEmpty())
        return {};
    QStringList lista;
    // Kept optional to tell a missing line from an empty list: an "accounts" line with an empty
    // value still overrides the "list" line.
    std::optional<QStringList> lista_gerenciador;
    MapaOrdenado<QString, QString> conta_para_servidor;
    const bool ok = ler_linhas(caminho, [&](const QString &linha) {
        const auto m0 = padrao_contas_gerenciador().match(linha);
        if (m0.hasMatch()) {
            lista_gerenciador = dividir_lista(m0.captured(1));
            return true;
        }
        const auto m1 = padrao_lista_contas().match(linha);
        if (m1.hasMatch()) {
            lista = dividir_lista(m1.captured(1));
            return true;
        }
        const auto m2 = padrao_conta_servidor().match(linha);
        // A later line for the same account replaces the earlier server, so the last one in the
        // file wins.
        if (m2.hasMatch())
            conta_para_servidor.definir(m2.captured(1), m2.captured(2));
        return true;
    });
    if (!ok)
        return {};
    // Decided only after the whole file is read, because the two list lines may come in either
    // order.
    if (lista_gerenciador)
        lista = *lista_gerenciador;
    QStringList r;
    QSet<QString> vistos; // a list lookup per account would make a long list quadratic
    for (const QString &conta : lista) {
        // An account without a server line yields the empty text and is skipped. With the list
        // account2,account1,account3 mapped to server3, server1 and server3, the result is
        // server3, server1.
        const QString servidor = conta_para_servidor.valor(conta);
        if (!servidor.isEmpty() && !vistos.contains(servidor)) {
            vistos.insert(servidor);
            r.append(servidor);
        }
    }
    return r;
}

std::optional<QString> obter_server_id_pastas_locais(const QString &pasta_perfil) {
    const QString caminho = prefs_do_perfil(pasta_perfil);
    if (caminho.isEmpty())
        return std::nullopt;
    std::optional<QString> r;
    const bool ok = ler_linhas(caminho, [&](const QString &linha) {
        const auto m = padrao_tipo_servidor().match(linha);
        // The comparison is exact, and returning false ends the reading, so later servers of this
        // type are not looked at. No match and an unreadable file both give no value.
        if (m.hasMatch() && m.captured(2) == u"none") {
            r = m.captured(1);
            return false;
        }
        return true;
    });
    if (!ok)
        return std::nullopt;
    return r;
}

} // namespace prefs
