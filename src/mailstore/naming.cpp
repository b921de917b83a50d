/*
 * Turns free text into folder labels and file names, checks names typed by the user, and builds
 * and recognizes the names of temporary files. Two routes share the same helpers for direction
 * marks and device names: one repairs a text until it can serve as a name, the other leaves the
 * text alone and refuses it with a reason. Temporary names are built by one function and taken
 * apart by another, so a change to their layout must be made in both. The tables are constant, and
 * the functions keep no state between calls apart from constants built once.
 */
#include "mailstore/naming.h"

#include "mailstore/temporarios_perfil.h"

#include <QRegularExpression>

// Keys must be lower case, because the lookup lower-cases the name first; a key with a capital
// would never match.
const QMap<QString, QString> TRADUCAO_PASTAS_PADRAO = {
    {QStringLiteral("trash"), QStringLiteral("Trash")},
    {QStringLiteral("inbox"), QStringLiteral("Inbox")},
    {QStringLiteral("sent"), QStringLiteral("Sent")},
    {QStringLiteral("unsent messages"), QStringLiteral("Unsent Messages")},
    {QStringLiteral("outbox"), QStringLiteral("Outbox")},
    {QStringLiteral("drafts"), QStringLiteral("Drafts")},
    {QStringLiteral("templates"), QStringLiteral("Templates")},
    {QStringLiteral("archives"), QStringLiteral("Archives")},
    {QStringLiteral("junk"), QStringLiteral("Junk")},
    {QStringLiteral("local folders"), QStringLiteral("Local Folders")},
    {QStringLiteral("sent items"), QStringLiteral("Sent Items")},
    {QStringLiteral("deleted items"), QStringLiteral("Deleted Items")},
    {QStringLiteral("sent mail"), QStringLiteral("Sent Mail")},
    {QStringLiteral("all mail"), QStringLiteral("All Mail")},
    {QStringLiteral("spam"), QStringLiteral("Spam")},
    {QStringLiteral("starred"), QStringLiteral("Starred")},
    {QStringLiteral("important"), QStringLiteral("Important")},
};

// The two-digit prefix makes plain text order agree with calendar order, so "09 - September" sorts
// before "10 - October".
const QStringList MESES_DECRESCENTE = {
    QStringLiteral("12 - December"),  QStringLiteral("11 - November"), QStringLiteral("10 - October"),
    QStringLiteral("09 - September"), QStringLiteral("08 - August"),   QStringLiteral("07 - July"),
    QStringLiteral("06 - June"),      QStringLiteral("05 - May"),      QStringLiteral("04 - April"),
    QStringLiteral("03 - March"),     QStringLiteral("02 - February"), QStringLiteral("01 - January"),
};

QString traduzir_nome_padrao(const QString &nome) {
    // The cleaned text serves just as the key: " INBOX " gives "Inbox", while an unknown " Work "
    // comes back with its blanks.
    const QString chave = nome.trimmed().toLower();
    auto it = TRADUCAO_PASTAS_PADRAO.constFind(chave);
    if (it != TRADUCAO_PASTAS_PADRAO.constEnd())
        return it.value();
    return nome;
}

namespace {

QString tirar_espacos_e_pontos(const QString &s) {
    // Blanks and dots may be mixed: " ..a. ." gives "a". For a text of nothing else, the first
    // loop reaches the end and the result is empty.
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && (s[ini] == u' ' || s[ini] == u'.'))
        ++ini;
    while (fim > ini && (s[fim - 1] == u' ' || s[fim - 1] == u'.'))
        --fim;
    return s.mid(ini, fim - ini);
}

// The first `n` characters, counting a surrogate pair as one.
QString primeiros_caracteres(const QString &s, int n) {
    qsizetype pos = 0;
    // A cut never falls inside a valid pair, so the result can hold up to 2 * n UTF-16 units. A
    // lone surrogate counts as one character.
    for (int contados = 0; contados < n && pos < s.size(); ++contados)
        pos += (s[pos].isHighSurrogate() && pos + 1 < s.size() && s[pos + 1].isLowSurrogate()) ? 2 : 1;
    return s.left(pos);
}

// Direction marks and overrides: an attachment "invoice<RLO>fdp.exe" shows as
// "invoiceexe.pdf" in a file manager, so they never reach a file name.
bool eh_controle_de_direcao(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

bool eh_nome_de_dispositivo(const QString &nome) {
    // Windows reserves these names with any extension, in any case, blanks before the dot ignored.
    const QString base = nome.section(u'.', 0, 0).trimmed().toUpper();
    static const QStringList fixos = {QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixos.contains(base))
        return true;
    // The length test keeps "COM10" and "COMA.txt" apart from each other: the first has five
    // characters and passes as ordinary, the second fails on its last character. The superscript
    // digits 1, 2 and 3 count as digits here too.
    if (base.size() == 4 && (base.startsWith(u"COM") || base.startsWith(u"LPT"))) {
        const QChar d = base[3];
        return (d >= u'0' && d <= u'9') || d == QChar(0x00B9) || d == QChar(0x00B2) || d == QChar(0x00B3);
    }
    return false;
}

} // namespace

// The fallback is returned as given, without cleaning, so the caller must pass one that is already
// a valid name.
QString sanitizar_nome_para_pasta_ou_arquivo(const QString &nome, const QString &fallback) {
    if (nome.isEmpty())
        return fallback;
    QString texto = nome.trimmed();

    // Compiled once per thread and then reused. The match must cover the whole text, so text after
    // the closing ">" leaves it unreduced.
    thread_local const QRegularExpression re_endereco(QStringLiteral("^\"?([^\"<]*)\"?\\s*<([^>]+)>$"));
    const QRegularExpressionMatch m = re_endereco.match(texto);
    if (m.hasMatch()) {
        texto = m.captured(1).trimmed();
        if (texto.isEmpty())
            texto = m.captured(2).trimmed();
    }

    QString limpo;
    limpo.reserve(texto.size());
    for (QChar c : texto) {
        const bool proibido = c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
                              c == u'<' || c == u'>' || c == u'|' || c.category() == QChar::Other_Control ||
                              eh_controle_de_direcao(c);
        limpo.append(proibido ? QChar(u'_') : c);
    }

    // Stripping before the cut keeps leading blanks from using up the 80 characters.
    limpo = tirar_espacos_e_pontos(limpo);
    if (limpo.isEmpty())
        return fallback;
    // The second strip is needed because the cut can leave a blank or dot at the new end.
    limpo = tirar_espacos_e_pontos(primeiros_caracteres(limpo, 80));
    // Checked after the cut: "CON" followed by blanks and more text becomes "CON" once cut and stripped.
    if (eh_nome_de_dispositivo(limpo))
        limpo = tirar_espacos_e_pontos(primeiros_caracteres(u'_' + limpo, 80));
    return limpo.isEmpty() ? fallback : limpo;
}

QString format_bytes(double size_bytes) {
    const double mb = size_bytes / 1048576.0;
    // The unit is chosen before rounding: 1073741824 bytes give "1.00 GB", but a size just below
    // that can still print as "1024.00 MB".
    if (mb >= 1024.0)
        return QString::number(mb / 1024.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(mb, 'f', 2) + QStringLiteral(" MB");
}

ResultadoSimples validar_nome_nova_pasta(const QString &nome) {
    if (nome.isEmpty())
        return ResultadoSimples::falha(QStringLiteral("The name is empty."));
    // Tested ahead of the general rule on trailing dots, so that these two names get their own
    // message.
    if (nome == QLatin1String(".") || nome == QLatin1String(".."))
        return ResultadoSimples::falha(QStringLiteral("\"") + nome +
                                       QStringLiteral("\" can't be used as a folder name."));
    for (const QChar c : nome) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return ResultadoSimples::falha(
                QStringLiteral("The name can't contain \\ or /: the new folder must sit directly inside the "
                               "destination folder."));
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || eh_controle_de_direcao(c) ||
            QStringLiteral("<>:\"|?*").contains(c))
            return ResultadoSimples::falha(
                QStringLiteral("The name can't contain any of the characters < > : \" | ? * (nor control characters "
                               "or direction marks)."));
    }
    if (nome.endsWith(QLatin1Char('.')) || nome.endsWith(QLatin1Char(' ')))
        return ResultadoSimples::falha(QStringLiteral("The name can't end with a dot or a space."));
    // The whole name is passed, extension included, so "nul.txt" is refused as well as "NUL".
    if (eh_nome_de_dispositivo(nome))
        return ResultadoSimples::falha(QStringLiteral("\"") + nome +
                                       QStringLiteral("\" is a name Windows reserves for a device."));
    return ResultadoSimples::sucesso(Vazio{});
}

// The comparison is case-sensitive, and one matching ending or the prefix is enough; the hex part
// is not examined here.
bool eh_nome_temporario_da_ferramenta(const QString &nome_arquivo) {
    return nome_arquivo.endsWith(QLatin1String(".tivore_tmp")) ||
           nome_arquivo.endsWith(QLatin1String(".organizador_tmp")) ||
           nome_arquivo.endsWith(QLatin1String(".mbox.tmp")) || nome_arquivo.startsWith(QLatin1String(".Recovered_"));
}

// Upper-case digits are refused because the names built here use lower case: "1f" passes, "1F"
// does not.
bool eh_hex_de_temporario(QStringView texto) {
    if (texto.isEmpty() || texto.size() > 16)
        return false;
    for (const QChar c : texto)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// The mask and the padding give the random part a fixed width of 8 digits: 0x10000001f loses its
// high bits and becomes "0000001f".
QString nome_temporario_oculto(const QString &nome_final, quint64 aleatorio) {
    // The run's mark first: another process's lock of the profile leaves a live run's temporary alone.
    return u'.' + nome_final + u'.' + mailstore::marca_desta_execucao() +
           QString::number(aleatorio & 0xffffffffULL, 16).rightJustified(8, u'0') + QStringLiteral(".tivore_tmp");
}

std::optional<QString> final_de_temporario_oculto(const QString &nome) {
    const QLatin1StringView sufixo(".tivore_tmp");
    if (!nome.startsWith(u'.') || !nome.endsWith(sufixo))
        return std::nullopt;
    const QString meio = nome.sliced(1, nome.size() - 1 - sufixo.size());
    // The last dot is the one that counts, since the final name may hold dots itself:
    // "Inbox.old.0000001f" splits into "Inbox.old" and "0000001f".
    const qsizetype ponto = meio.lastIndexOf(u'.');
    // Position 0 would mean an empty final name, and -1 that there is no hex part.
    if (ponto <= 0)
        return std::nullopt;
    if (!eh_hex_de_temporario(QStringView(meio).sliced(ponto + 1)))
        return std::nullopt;
    return meio.left(ponto);
}
