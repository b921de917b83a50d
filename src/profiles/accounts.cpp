/*
 * Turns the settings in prefs.js into mail accounts with their addresses and sent folders.
 * Matching lines are first gathered into tables, then the chain from account to server and from
 * account to identities is followed, and the results are joined by server id. ler_contas_reais
 * reads the file twice, once for the server table and once for the identities. It also hands back
 * the raw tables, from which the diagnostic text is made without reading the file again.
 */
#include "profiles/accounts.h"

#include "profiles/folder_addresses.h"
#include "profiles/prefs_js.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

QString sanitizar_nome_pasta(const QString &nome) {
    static const QRegularExpression proibidos(QStringLiteral(R"([\\/:*?"<>|])"));
    QString r = nome.trimmed();
    // Different names can become equal here: "a/b" and "a:b" both give "a_b", and ler_contas_reais
    // then makes one account of them.
    r.replace(proibidos, QStringLiteral("_"));
    return r.isEmpty() ? QStringLiteral("Unnamed account") : r;
}

bool parece_endereco_servidor(const QString &texto) {
    static const QRegularExpression endereco(QStringLiteral(R"(\A[0-9](?:[0-9.\-]*[0-9])?\z)"));
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return true;
    return endereco.match(t).hasMatch();
}

namespace {

using ConfigServidores = TabelaServidores;

// The server settings `padrao` matches (groups: server id, key, value), a later line replacing
// an earlier one; false when the file cannot be read.
bool ler_config_servidores(const QString &caminho_prefs, const QRegularExpression &padrao, ConfigServidores &cfg) {
    return prefs::ler_linhas(caminho_prefs, [&](const QString &linha) {
        const auto m = padrao.match(linha);
        // The first matching line creates the server's entry and so fixes its place in the table;
        // later lines only fill it.
        if (m.hasMatch())
            cfg[m.captured(1)].definir(m.captured(2), m.captured(3));
        return true;
    });
}

QList<ServidorPasta> servidores_com_pasta(const ConfigServidores &cfg) {
    QList<ServidorPasta> r;
    for (const auto &[id, c] : cfg) {
        const QString tipo = c.valor(QStringLiteral("type"));
        // Only these three types are left out, so a server without a "type" line is kept, and so
        // is one of type "rss".
        if (tipo == u"imap" || tipo == u"nntp" || tipo == u"none")
            continue;
        QString dir = c.valor(QStringLiteral("directory"));
        if (dir.isEmpty())
            dir = c.valor(QStringLiteral("directory-rel"));
        // Backslashes stand doubled in the settings, so each pair is made single before the folder
        // name is taken.
        r.append({c.valor(QStringLiteral("hostname")), c.valor(QStringLiteral("userName")),
                  nome_pasta_servidor(dir.replace(QStringLiteral("\\\\"), QStringLiteral("\\")))});
    }
    return r;
}

// Where Thunderbird puts the sent copies of a POP3 identity that names no folder: the Sent
// folder of its own account, or of the account its server defers to. Other accounts keep
// Local Folders/Sent.
QString endereco_enviados_padrao(const QString &servidor, const ConfigServidores &cfg,
                                 const MapaOrdenado<QString, QString> &conta_para_servidor) {
    QString s = servidor;
    if (cfg.valor(s).valor(QStringLiteral("type")) != u"pop3")
        return URI_ENVIADOS_PADRAO;
    const QString adiado = cfg.valor(s).valor(QStringLiteral("deferred_to_account"));
    // The deferral is followed for one step only. When the named account has no known server, the
    // identity stays with its own server.
    if (!adiado.isEmpty() && conta_para_servidor.contem(adiado))
        s = conta_para_servidor.valor(adiado);
    const MapaOrdenado<QString, QString> c = cfg.valor(s);
    const QString host = c.valor(QStringLiteral("hostname"));
    // This is tested after the deferral because the target may be Local Folders, whose type is
    // "none". Without a host no address can be built.
    if (c.valor(QStringLiteral("type")) == u"none" || host.isEmpty())
        return URI_ENVIADOS_PADRAO;
    const QString usuario = QString::fromUtf8(QUrl::toPercentEncoding(c.valor(QStringLiteral("userName"))));
    return QStringLiteral("mailbox://") + usuario + u'@' + QString::fromUtf8(QUrl::toPercentEncoding(host)) +
           QStringLiteral("/Sent");
}

} // namespace

QList<ServidorPasta> obter_servidores_com_pasta(const QString &caminho_prefs) {
    ConfigServidores cfg;
    // When the read fails, servers gathered up to that point are dropped too.
    return ler_config_servidores(caminho_prefs, prefs::padrao_pasta_servidor(), cfg) ? servidores_com_pasta(cfg)
                                                                                     : QList<ServidorPasta>();
}

LeituraIdentidades obter_identidades_por_servidor(const QString &caminho_prefs, const QString &caminho_local_folders,
                                                  const QStringList &pasta_pop3) {
    DebugIdentidades d;
    ConfigServidores cfg;
    const bool ok = prefs::ler_linhas(caminho_prefs, [&](const QString &linha) {
        // The three patterns are tried in turn and the first match settles the line, so a line
        // feeds one table at most.
        const auto m7 = prefs::padrao_pasta_servidor().match(linha);
        if (m7.hasMatch()) {
            cfg[m7.captured(1)].definir(m7.captured(2), m7.captured(3));
            return true;
        }
        const auto m5 = prefs::padrao_config_conta().match(linha);
        if (m5.hasMatch()) {
            // Any key other than "server" is taken as the identity list, so padrao_config_conta
            // must match no further keys. The identity branch below treats "useremail" and the
            // sent folder the same way.
            if (m5.captured(2) == u"server")
                d.conta_para_servidor.definir(m5.captured(1), m5.captured(3));
            else
                d.conta_para_identidades.definir(m5.captured(1), prefs::dividir_lista(m5.captured(3)));
            return true;
        }
        const auto m6 = prefs::padrao_config_identidade().match(linha);
        if (m6.hasMatch()) {
            if (m6.captured(2) == u"useremail")
                d.identidade_para_email.definir(m6.captured(1), m6.captured(3));
            else
                d.identidade_para_fcc.definir(m6.captured(1), m6.captured(3));
        }
        return true;
    });
    LeituraIdentidades r;
    if (!ok)
        return r;
    // Resolving waits until the whole file is read, since an identity may stand before the server
    // or the account it depends on.
    const QList<ServidorPasta> servidores = servidores_com_pasta(cfg);
    // The walk starts from accounts that name a server, so identities of other accounts are left
    // out of the result. Two accounts on one server add to the same list.
    for (const auto &[conta, servidor] : d.conta_para_servidor) {
        for (const QString &id : d.conta_para_identidades.valor(conta)) {
            const QString email = d.identidade_para_email.valor(id);
            // Skipping here keeps the promise that an IdentidadeConta has an address. The gap
            // still shows in the diagnostic text, which uses the raw tables.
            if (email.isEmpty())
                continue;
            QString uri = d.identidade_para_fcc.valor(id);
            if (uri.isEmpty())
                uri = endereco_enviados_padrao(servidor, cfg, d.conta_para_servidor);
            r.por_servidor[servidor].append(IdentidadeConta{
                email, resolver_uri_pasta_thunderbird(uri, caminho_local_folders, pasta_pop3, servidores)});
        }
    }
    // The tables are moved out last because the loop above still reads them.
    r.debug = std::move(d);
    return r;
}

namespace {

QString nome_da_conta(const MapaOrdenado<QString, QString> &cfg, const QString &server_id,
                      const QList<IdentidadeConta> &identidades) {
    QString nome = cfg.valor(QStringLiteral("prettyName"));
    if (nome.isEmpty())
        nome = cfg.valor(QStringLiteral("name"));
    if (parece_endereco_servidor(nome)) {
        for (const IdentidadeConta &i : identidades)
            if (!i.email.isEmpty()) {
                nome = i.email;
                break;
            }
    }
    // The same test runs again because there may have been no identity to take an address from:
    // "server3" then becomes "Account (server3)".
    if (parece_endereco_servidor(nome))
        nome = QStringLiteral("Account (%1)").arg(server_id);
    return sanitizar_nome_pasta(nome);
}

} // namespace

LeituraContas ler_contas_reais(const QString &pasta_perfil, const QStringList &pasta_pop3) {
    LeituraContas r;
    if (pasta_perfil.isEmpty())
        return r;
    const QString caminho_prefs = QDir(pasta_perfil).filePath(QStringLiteral("prefs.js"));
    if (!QFileInfo::exists(caminho_prefs))
        return r;

    TabelaServidores tabela;
    // Up to this point each return leaves `tabela_lida` false, which tells the caller to keep its
    // earlier tables.
    if (!ler_config_servidores(caminho_prefs, prefs::padrao_config_servidor(), tabela))
        return r;

    const QString local_folders =
        QDir::toNativeSeparators(QDir(pasta_perfil).filePath(QStringLiteral("Mail/Local Folders")));
    // If this second read fails, the accounts are still listed, but without addresses.
    r.identidades = obter_identidades_por_servidor(caminho_prefs, local_folders, pasta_pop3);
    r.servidores = tabela;
    r.tabela_lida = true;

    MapaOrdenado<QString, ContaReal> contas_por_nome;
    for (const auto &[server_id, cfg] : tabela) {
        const QString tipo = cfg.valor(QStringLiteral("type"));
        // A server without a type is skipped too, which keeps `tipo` from being empty.
        if (tipo.isEmpty() || TIPOS_SERVIDOR_NAO_EMAIL.contains(tipo))
            continue;
        const QList<IdentidadeConta> identidades = r.identidades.por_servidor.valor(server_id);
        const QString nome = nome_da_conta(cfg, server_id, identidades);
        QString dir_bruto = cfg.valor(QStringLiteral("directory"));
        std::optional<QString> directory;
        // `directory` stays without a value when the setting is missing, so a value here is real
        // text.
        if (!dir_bruto.isEmpty())
            directory = dir_bruto.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        QStringList emails;
        for (const IdentidadeConta &i : identidades)
            if (!i.email.isEmpty())
                emails.append(i.email);

        // The key is the finished display name, not the server id, which makes `nome_conta` unique
        // in the result.
        if (!contas_por_nome.contem(nome)) {
            ContaReal c;
            c.nome_conta = nome;
            c.tipo = tipo;
            c.server_id = server_id;
            c.name_bruto = cfg.valor(QStringLiteral("name"));
            c.directory = directory;
            c.emails = emails;
            c.identidades = identidades;
            contas_por_nome.definir(nome, c);
            continue;
        }
        // Two servers with one name make one account.
        ContaReal &c = contas_por_nome[nome];
        // Addresses already present are not added again, while the identities below are appended
        // whole, repeats included.
        for (const QString &e : emails)
            if (!c.emails.contains(e))
                c.emails.append(e);
        c.identidades.append(identidades);
        // Folder and server id change together so that both describe one server. If "server2" has
        // no folder and "server5" has one, the account takes both from "server5", while its type
        // and raw name stay those of "server2". Once a folder is set, later servers do not replace
        // it.
        if ((!c.directory || c.directory->isEmpty()) && directory && !directory->isEmpty()) {
            c.directory = directory;
            c.server_id = server_id;
        }
    }
    // Accounts come out in the order in which their names first appeared.
    for (const auto &par : contas_por_nome)
        r.contas.append(par.second);
    return r;
}

QString montar_texto_diagnostico_prefs(const std::optional<TabelaServidores> &servidores,
                                       const std::optional<DebugIdentidades> &identidades) {
    const TabelaServidores tabela = servidores.value_or(TabelaServidores());
    const DebugIdentidades d = identidades.value_or(DebugIdentidades());

    MapaOrdenado<QString, QStringList> contas_do_servidor;
    // The account table is turned round here, because the text is listed by server and several
    // accounts may point to one server.
    for (const auto &[conta, servidor] : d.conta_para_servidor)
        contas_do_servidor[servidor].append(conta);

    QStringList linhas{QStringLiteral("RAW MAPPING READ DIRECTLY FROM prefs.js (account -> identity -> email):\n")};
    // A table that was not passed and one that is empty give the same message.
    if (tabela.vazio()) {
        linhas.append(QStringLiteral("(no server read -- prefs.js not found or unreadable)"));
        return linhas.join(u'\n');
    }
    for (const auto &[server_id, cfg] : tabela) {
        const QString tipo = cfg.valor(QStringLiteral("type"));
        // Unlike in ler_contas_reais, a server without a type is listed, with nothing after
        // "type=", so that an incomplete entry can be seen.
        if (TIPOS_SERVIDOR_NAO_EMAIL.contains(tipo))
            continue;
        QString nome = cfg.valor(QStringLiteral("prettyName"));
        if (nome.isEmpty())
            nome = cfg.valor(QStringLiteral("name"));
        if (nome.isEmpty())
            nome = QStringLiteral("(no name)");
        // The three texts are filled in by one call, so a "%1" inside an account name is not taken
        // for a placeholder.
        linhas.append(QStringLiteral("\u2022 %1 [\"%2\", type=%3]").arg(server_id, nome, tipo));
        const QStringList contas = contas_do_servidor.valor(server_id);
        if (contas.isEmpty()) {
            linhas.append(QStringLiteral("    -> NO \"mail.account.*.server\" in prefs.js points to this server_id -- "
                                         "that is, no account (accountN) is linked to it."));
            continue;
        }
        for (const QString &conta : contas) {
            const QStringList ids = d.conta_para_identidades.valor(conta);
            // Each broken link in the chain gets its own line, and the walk goes on with the next
            // account.
            if (ids.isEmpty()) {
                linhas.append(QStringLiteral("    -> %1: NO \"mail.account.%1.identities\" in prefs.js (or empty) -- "
                                             "this account has no identity associated with it.")
                                  .arg(conta));
                continue;
            }
            for (const QString &id : ids) {
                const QString email = d.identidade_para_email.valor(id);
                // An identity without an address is reported here, although
                // obter_identidades_por_servidor leaves it out of its result.
                if (!email.isEmpty())
                    linhas.append(QStringLiteral("    -> %1 -> %2 -> %3").arg(conta, id, email));
                else
                    linhas.append(QStringLiteral("    -> %1 -> %2 -> NO \"mail.identity.%2.useremail\" in prefs.js")
                                      .arg(conta, id));
            }
        }
    }
    return linhas.join(u'\n');
}
