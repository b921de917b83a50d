/*
 * Turns profiles.ini into a list of profiles with resolved folders. listar_perfis_via_ini locates
 * the file and passes it to listar_perfis_de_ini, which has ler_arquivo_ini decode it and
 * analisar_ini split it into sections. Parsing is all or nothing: one bad line voids the file, and
 * the caller gets an empty list rather than part of one. The sections are then gone through twice,
 * since an "Install" section can decide which "Profile" entry is the default.
 */
#include "profiles/profiles_ini.h"

#include "platform/leitura_texto.h"
#include "platform/thunderbird_locations.h"
#include "platform/winpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

std::optional<QList<SecaoIni>> analisar_ini(const QString &texto_bruto) {
    QString texto = texto_bruto;
    // With the mark left in, the first header would not start with "[" and the whole text would be
    // refused.
    if (texto.startsWith(QChar(0xFEFF)))
        texto.remove(0, 1);
    // Pairs are replaced first so that "\r\n" stays one line end instead of becoming two.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(u'\r', u'\n');

    QList<SecaoIni> secoes;
    QSet<QString> nomes;
    for (const QString &linha_bruta : texto.split(u'\n')) {
        const QString linha = linha_bruta.trimmed();
        if (linha.isEmpty() || linha.startsWith(u'#') || linha.startsWith(u';'))
            continue;
        if (linha.startsWith(u'[')) {
            const qsizetype fim = linha.lastIndexOf(u']');
            // At least one character must stand between the brackets. "[]" has its end at 1 and
            // falls through to the key test, where it fails for lack of "=" or ":". Text after the
            // last "]" is ignored.
            if (fim > 1) {
                const QString nome = linha.mid(1, fim - 1);
                if (nomes.contains(nome))
                    return std::nullopt;
                nomes.insert(nome);
                secoes.append(SecaoIni{nome, {}});
                continue;
            }
        }
        // key=value or key: value, split at the first of the two.
        const qsizetype igual = linha.indexOf(u'=');
        const qsizetype dois_pontos = linha.indexOf(u':');
        qsizetype pos = -1;
        // The earlier sign wins, so a value may contain the other one: in "Path=C:\x" the "=" is
        // at 4 and the ":" at 6, which gives the value "C:\x".
        if (igual >= 0 && (dois_pontos < 0 || igual < dois_pontos))
            pos = igual;
        else if (dois_pontos >= 0)
            pos = dois_pontos;
        if (pos < 0 || secoes.isEmpty())
            return std::nullopt;
        const QString chave = linha.left(pos).trimmed().toLower();
        if (chave.isEmpty())
            return std::nullopt; // "=value" names no key
        const QString valor = linha.mid(pos + 1).trimmed();
        SecaoIni &atual = secoes.last();
        // The key is already in lower case, so "Path" and "path" in one section count as a repeat.
        if (atual.valores.contem(chave))
            return std::nullopt;
        atual.valores.definir(chave, valor);
    }
    return secoes;
}

std::optional<QList<SecaoIni>> ler_arquivo_ini(const QString &caminho, QString *erro) {
    const platform::LeituraTexto lido = platform::ler_arquivo_texto(caminho, platform::LIMITE_PROFILES_INI);
    if (!lido || lido.ausente) {
        if (erro)
            *erro = lido.ausente ? QStringLiteral("'%1' does not exist.").arg(QDir::toNativeSeparators(caminho))
                                 : lido.erro;
        return std::nullopt;
    }
    // Stateless makes a character cut off at the end of the file an error, instead of holding it
    // back for a next block.
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so the named type matters:
    // with auto, hasError() below would be asked before anything was decoded.
    const QString texto = decodificador.decode(lido.bytes);
    if (decodificador.hasError()) {
        if (erro)
            *erro = QStringLiteral("'%1' is not UTF-8 text.").arg(QDir::toNativeSeparators(caminho));
        return std::nullopt;
    }
    return analisar_ini(texto);
}

QString resolver_caminho_entrada_ini(const QString &pasta_ini, const QString &valor_path, bool relativo,
                                     bool estilo_windows) {
    const winpath::Estilo e = estilo_windows ? winpath::Estilo::Windows : winpath::Estilo::Posix;
    // A relative Path is commonly written with "/", even on Windows, so the joined text can mix
    // separators; the clean-up therefore comes after the join.
    const QString bruto = relativo ? winpath::juntar(pasta_ini, valor_path, e) : valor_path;
    return winpath::forma_limpa(bruto, e);
}

std::optional<QString> localizar_profiles_ini() {
    const QString tb = platform::pasta_thunderbird();
    // Without this test an empty folder would turn into "/profiles.ini" at the root.
    if (tb.isEmpty())
        return std::nullopt;
    const QString caminho = QDir::toNativeSeparators(tb + QStringLiteral("/profiles.ini"));
    if (!QFileInfo::exists(caminho))
        return std::nullopt;
    return caminho;
}

QList<PerfilIni> listar_perfis_de_ini(const QString &caminho_ini) {
    QString erro;
    const std::optional<QList<SecaoIni>> secoes = ler_arquivo_ini(caminho_ini, &erro);
    if (!secoes) {
        // The profiles are then found by the drive scan; the reason goes to the terminal.
        if (!erro.isEmpty())
            qWarning("%s", qUtf8Printable(erro));
        return {};
    }
    const winpath::Estilo estilo = winpath::estilo_host();
    const QString pasta_ini = winpath::pai(QDir::toNativeSeparators(caminho_ini), estilo);

    // Collected in a pass of its own because an "Install" section may stand after the profiles it
    // refers to. With several such sections the last non-empty Default counts.
    std::optional<QString> default_instalacao;
    for (const SecaoIni &s : *secoes) {
        if (!s.nome.startsWith(QStringLiteral("Install")))
            continue;
        const QString d = s.valor(QStringLiteral("default")).value_or(QString());
        if (!d.isEmpty())
            default_instalacao = d;
    }

    QList<PerfilIni> r;
    for (const SecaoIni &s : *secoes) {
        if (!s.nome.startsWith(QStringLiteral("Profile")))
            continue;
        const QString path = s.valor(QStringLiteral("path")).value_or(QString());
        if (path.isEmpty())
            continue;
        // A missing IsRelative counts as relative; any value other than "1" makes the path
        // absolute.
        const bool relativo = s.valor(QStringLiteral("isrelative")).value_or(QStringLiteral("1")) == u"1";
        PerfilIni p;
        p.nome = s.valor(QStringLiteral("name")).value_or(s.nome);
        p.caminho = resolver_caminho_entrada_ini(pasta_ini, path, relativo, estilo == winpath::Estilo::Windows);
        const bool proprio_default = s.valor(QStringLiteral("default")).value_or(QStringLiteral("0")) == u"1";
        // Compares the Path text as written, not the resolved folder: Default=Profiles/a.x in an
        // "Install" section marks the entry with Path=Profiles/a.x, even without its own
        // Default=1. More than one entry can end up marked.
        p.eh_default = proprio_default || (default_instalacao && path == *default_instalacao);
        r.append(p);
    }
    return r;
}

QList<PerfilIni> listar_perfis_via_ini() {
    const std::optional<QString> ini = localizar_profiles_ini();
    if (!ini)
        return {};
    return listar_perfis_de_ini(*ini);
}
