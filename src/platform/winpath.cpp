/*
 * Takes paths apart, joins them and compares them as plain text, by the rules of the style passed
 * in. Most of the work starts in separar_unidade, which cuts off a drive or share so that the
 * other functions only treat the rest. The comparison functions build on normalizar, so two
 * spellings of one path meet in the same key. No state is kept, and calls may come in any order.
 */
#include "platform/winpath.h"

namespace winpath {

Estilo estilo_host() {
#ifdef Q_OS_WIN
    return Estilo::Windows;
#else
    return Estilo::Posix;
#endif
}

QChar separador(Estilo e) {
    return e == Estilo::Windows ? QChar(u'\\') : QChar(u'/');
}

bool eh_separador(QChar c, Estilo e) {
    return c == u'/' || (e == Estilo::Windows && c == u'\\');
}

namespace {

QString unificar(const QString &p, Estilo e) {
    if (e != Estilo::Windows)
        return p;
    QString r = p;
    r.replace(u'/', u'\\');
    return r;
}

// Strips separators from the left.
QString sem_separadores_esquerda(const QString &p, Estilo e) {
    qsizetype i = 0;
    while (i < p.size() && eh_separador(p[i], e))
        ++i;
    return p.mid(i);
}

QString sem_separadores_direita(const QString &p, Estilo e) {
    qsizetype i = p.size();
    while (i > 0 && eh_separador(p[i - 1], e))
        --i;
    return p.left(i);
}

} // namespace

std::pair<QString, QString> separar_unidade(const QString &caminho, Estilo e) {
    if (e != Estilo::Windows || caminho.size() < 2)
        return {QString(), caminho};
    // unificar swaps characters one for one, so positions found in `n` also fit `caminho`, and the
    // returned parts keep the separators as they were written.
    const QString n = unificar(caminho, e);
    if (n.startsWith(QStringLiteral("\\\\")) && (n.size() == 2 || n[2] != u'\\')) {
        // \\server\share
        const qsizetype i = n.indexOf(u'\\', 2);
        // "\\server" names no share yet, so the whole text counts as the rest.
        if (i < 0)
            return {QString(), caminho};
        qsizetype j = n.indexOf(u'\\', i + 1);
        // An empty share name, as in "\\server\\x", is not a share either.
        if (j == i + 1)
            return {QString(), caminho};
        if (j < 0)
            j = n.size();
        return {caminho.left(j), caminho.mid(j)};
    }
    if (caminho[1] == u':')
        return {caminho.left(2), caminho.mid(2)};
    return {QString(), caminho};
}

bool eh_absoluto(const QString &caminho, Estilo e) {
    const auto [unidade, resto] = separar_unidade(caminho, e);
    // A share is absolute even with nothing after it, while a drive needs a separator: "C:x" is
    // relative.
    if (e == Estilo::Windows && unidade.startsWith(QStringLiteral("\\\\")))
        return true;
    // The drive part comes back as written, so a share may also begin with "//".
    if (e == Estilo::Windows && unidade.startsWith(QStringLiteral("//")))
        return true;
    return !resto.isEmpty() && eh_separador(resto[0], e);
}

QString normalizar(const QString &caminho, Estilo e) {
    const QChar sep = separador(e);
    if (e == Estilo::Windows) {
        // Device paths are returned untouched, even with "/" or ".." in them. The test comes
        // before unificar, so only the backslash spelling is exempt.
        if (caminho.startsWith(QStringLiteral("\\\\.\\")) || caminho.startsWith(QStringLiteral("\\\\?\\")))
            return caminho;
    }
    const QString p = unificar(caminho, e);
    auto [prefixo, resto] = separar_unidade(p, e);
    // The root separator moves into the prefix, whose last character later tells whether ".." has
    // reached a root.
    if (!resto.isEmpty() && eh_separador(resto[0], e)) {
        prefixo += sep;
        resto = sem_separadores_esquerda(resto, e);
    }
    const QStringList partes = resto.split(sep);
    QStringList comps;
    for (const QString &c : partes) {
        if (c.isEmpty() || c == u".")
            continue;
        if (c == u"..") {
            // A name before ".." is cancelled, a root absorbs it, and otherwise it must stay:
            // "a\..\..\b" gives "..\b", "C:\..\b" gives "C:\b", and "C:..\b" is unchanged.
            if (!comps.isEmpty() && comps.last() != u"..")
                comps.removeLast();
            else if (comps.isEmpty() && prefixo.endsWith(sep))
                continue;
            else
                comps.append(c);
            continue;
        }
        comps.append(c);
    }
    if (prefixo.isEmpty() && comps.isEmpty())
        return QStringLiteral(".");
    return prefixo + comps.join(sep);
}

QString forma_limpa(const QString &caminho, Estilo e) {
    const QChar sep = separador(e);
    const QString p = unificar(caminho, e);
    auto [prefixo, resto] = separar_unidade(p, e);
    if (!resto.isEmpty() && eh_separador(resto[0], e))
        prefixo += sep;
    QStringList comps;
    // The empty parts made by leading, doubled and trailing separators fall out here:
    // "C:\\a\.\..\b\" gives "C:\a\..\b".
    for (const QString &c : resto.split(sep))
        if (!c.isEmpty() && c != u".")
            comps.append(c);
    const QString r = prefixo + comps.join(sep);
    return r.isEmpty() ? QStringLiteral(".") : r;
}

std::pair<QString, QString> dividir(const QString &caminho, Estilo e) {
    const auto [unidade, resto] = separar_unidade(caminho, e);
    qsizetype i = resto.size();
    while (i > 0 && !eh_separador(resto[i - 1], e))
        --i;
    QString cabeca = resto.left(i);
    const QString cauda = resto.mid(i);
    const QString aparada = sem_separadores_direita(cabeca, e);
    // A head made only of separators is the root and is kept: "C:\X" gives "C:\" and "X", while
    // "a\\b" gives "a" and "b".
    if (!aparada.isEmpty())
        cabeca = aparada;
    return {unidade + cabeca, cauda};
}

QString pai(const QString &caminho, Estilo e) {
    return dividir(caminho, e).first;
}

QString nome_base(const QString &caminho, Estilo e) {
    return dividir(caminho, e).second;
}

QString juntar(const QString &a, const QString &b, Estilo e) {
    if (b.isEmpty())
        return a;
    const auto [unidade_b, resto_b] = separar_unidade(b, e);
    // This also holds for a drive without a root: "C:\a" joined with "C:b" gives "C:b".
    if (!unidade_b.isEmpty())
        return b; // a drive or share of its own
    if (!resto_b.isEmpty() && eh_separador(resto_b[0], e))
        return separar_unidade(a, e).first + b; // rooted: keeps the first part's drive
    if (a.isEmpty() || eh_separador(a.back(), e))
        return a + b;
    return a + separador(e) + b;
}

QString juntar(const QString &a, const QStringList &partes, Estilo e) {
    QString r = a;
    // Each part joins the result so far, so a rooted part drops the folders before it: "C:\a" with
    // "b" and "\c" gives "C:\c".
    for (const QString &p : partes)
        r = juntar(r, p, e);
    return r;
}

QStringList componentes(const QString &caminho, Estilo e) {
    return unificar(caminho, e).split(separador(e));
}

QString dobrar_caixa(const QString &caminho, Estilo e) {
    if (e != Estilo::Windows)
        return caminho;
    return unificar(caminho, e).toLower();
}

QString chave_comparacao(const QString &caminho, Estilo e) {
    return dobrar_caixa(normalizar(caminho, e), e);
}

bool esta_dentro_de(const QString &caminho, const QString &base, Estilo e) {
    // An empty path would normalise to "." and pass for the current folder.
    if (caminho.isEmpty() || base.isEmpty())
        return false;
    const QString c = chave_comparacao(caminho, e);
    const QString b = chave_comparacao(base, e);
    if (c == b)
        return true;
    // The key of a root such as "c:\" already ends in a separator, and a second one would match
    // nothing below it.
    if (b.endsWith(separador(e)))
        return c.startsWith(b);
    // The added separator keeps "C:\ab" from counting as inside "C:\a".
    return c.startsWith(b + separador(e));
}

} // namespace winpath
