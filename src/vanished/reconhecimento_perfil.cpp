/*
 * Scores profile folders by their latest modification time and picks the highest, then words the
 * result for the page. Candidates may be a raw folder listing: the choice itself drops whatever is
 * not an existing mail profile. A score of 0 stands for "no time known" throughout, both when
 * choosing and when showing the date.
 */
#include "vanished/reconhecimento_perfil.h"

#include "platform/file_copier.h"
#include "platform/file_ops.h"
#include "platform/thunderbird_locations.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace sumiu {

namespace {

// The modification time in seconds, or nothing when it can't be read (missing, no access).
std::optional<double> tempo_modificacao(const QString &caminho) {
    const platform::EstadoArquivo e = platform::estado_arquivo(caminho);
    if (!e.existe)
        return std::nullopt;
    // Dividing down to whole milliseconds first keeps the number small enough for a double to hold
    // exactly: 1700000000123456789 ns becomes 1700000000123 ms, then 1700000000.123 s.
    return double(e.mtime_ns / 1000000) / 1000.0;
}

// The five characters HTML gives a meaning to.
QString escapar_html(const QString &texto) {
    QString s;
    s.reserve(texto.size() + 16);
    // One pass over the source, so the ampersand of an inserted entity is not escaped again: a<b&c
    // becomes a&lt;b&amp;c.
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case '&':
            s += QStringLiteral("&amp;");
            break;
        case '<':
            s += QStringLiteral("&lt;");
            break;
        case '>':
            s += QStringLiteral("&gt;");
            break;
        case '"':
            s += QStringLiteral("&quot;");
            break;
        case '\'':
            s += QStringLiteral("&#x27;");
            break;
        default:
            s += c;
        }
    }
    return s;
}

} // namespace

bool eh_perfil_de_email(const QString &caminho) {
    // QDir takes an empty path as the current directory, which would then be tested in its place.
    if (caminho.isEmpty())
        return false;
    const QDir d(caminho);
    return platform::eh_pasta(d.filePath(QStringLiteral("Mail"))) ||
           platform::eh_pasta(d.filePath(QStringLiteral("ImapMail")));
}

double ultimo_acesso(const QString &caminho) {
    double melhor = 0;
    if (caminho.isEmpty())
        return melhor;
    // With the folder at 100 and prefs.js at 250 the answer is 250; if prefs.js is missing it is
    // 100.
    for (const QString &c : {caminho, QDir(caminho).filePath(QStringLiteral("prefs.js"))})
        if (const std::optional<double> t = tempo_modificacao(c); t && *t > melhor)
            melhor = *t;
    return melhor;
}

EscolhaPerfil escolher_ultimo_perfil(const QSet<QString> &candidatos) {
    EscolhaPerfil melhor;
    for (const QString &c : candidatos) {
        if (c.isEmpty() || !platform::eh_pasta(c) || !eh_perfil_de_email(c))
            continue;
        const double pontuacao = ultimo_acesso(c);
        // Strictly greater, starting from 0, so a profile without a readable time is not chosen.
        // QSet has no fixed order, so which of two equal scores wins can vary between runs.
        if (pontuacao > melhor.pontuacao) {
            melhor.caminho = c;
            melhor.pontuacao = pontuacao;
        }
    }
    return melhor;
}

QSet<QString> entradas_pasta_perfis() {
    QSet<QString> entradas;
    const QString pasta = platform::pasta_perfis_padrao();
    if (pasta.isEmpty())
        return entradas;
    const QDir d(pasta);
    const platform::ListagemPasta l = platform::listar_pasta(pasta);
    // A listing that failed gives the same empty set as a missing profiles folder; callers can't
    // tell them apart.
    if (!l.ok)
        return entradas;
    // Links and special entries are kept too, since escolher_ultimo_perfil checks each path
    // itself. Pointers avoid copying the lists.
    for (const QStringList *nomes : {&l.pastas, &l.links_pasta, &l.arquivos, &l.links_arquivo, &l.especiais})
        for (const QString &nome : *nomes)
            entradas.insert(QDir::toNativeSeparators(d.filePath(nome)));
    return entradas;
}

QString texto_rotulo_perfil(const std::optional<QString> &perfil, double pontuacao, bool thunderbird_rodando) {
    if (!perfil || perfil->isEmpty())
        return QStringLiteral("📍 <span style=\"color:#c0392b;\">I didn't recognize any Thunderbird profile on this "
                              "computer.</span> Open Thunderbird in the profile you want, close it and click "
                              "\"Recognize again\".");
    // The score is in seconds and Qt wants milliseconds: 1700000000.5 becomes 1700000000500, shown
    // in local time. A score of 0 would print a 1970 date, hence the question mark.
    const QString quando =
        pontuacao > 0
            ? QDateTime::fromMSecsSinceEpoch(qint64(pontuacao * 1000.0)).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
            : QStringLiteral("?");
    QString texto = QStringLiteral("📍 I'll search in the profile: <span style=\"color:#1e8449;\">") +
                    escapar_html(*perfil) +
                    QStringLiteral("</span><br><span style=\"font-weight:normal;\">Last access to it: ") + quando +
                    QStringLiteral("</span>");
    // Added only to the text for a recognised profile; the message for none has already returned
    // above.
    if (thunderbird_rodando)
        texto += QStringLiteral("<br><span style=\"color:#c0392b;\">⚠️ Thunderbird is open right now. Close it "
                                "completely so I can recognize the right profile and, later, so I can export.</span>");
    return texto;
}

} // namespace sumiu
