#pragma once
// Path text by Windows rules (both "/" and "\" separate components, a drive
// "C:" or a share "\\server\share" leads the path) or by POSIX rules. Pure text
// work: nothing is looked up on disk. Thunderbird's profile paths are Windows
// paths; code that works on the real disk passes `estilo_host()` so the same
// helpers handle Linux paths too.
#include <QString>
#include <QStringList>
#include <utility>

namespace winpath {

enum class Estilo { Windows, Posix };

// The style of the platform the program runs on.
Estilo estilo_host();

// The separator written by the style ("\" or "/").
QChar separador(Estilo e = Estilo::Windows);
bool eh_separador(QChar c, Estilo e = Estilo::Windows);

// (drive, rest): "C:" / "\\server\share" for Windows, always empty for POSIX.
std::pair<QString, QString> separar_unidade(const QString &caminho, Estilo e = Estilo::Windows);

// True when the path starts at a root ("C:\x", "\x", "\\srv\share\x", "/x").
bool eh_absoluto(const QString &caminho, Estilo e = Estilo::Windows);

// Lexical normalisation: separators unified, runs collapsed, "." dropped, ".."
// removes the component before it (after a root it falls away), trailing
// separator dropped; the empty path becomes ".".
QString normalizar(const QString &caminho, Estilo e = Estilo::Windows);

// The path in the platform's written form without folding "..": separators
// unified and collapsed, "." components and a trailing separator dropped.
QString forma_limpa(const QString &caminho, Estilo e = Estilo::Windows);

// (head, tail) split at the last separator; the head keeps a root separator.
std::pair<QString, QString> dividir(const QString &caminho, Estilo e = Estilo::Windows);

// The parent folder (head of `dividir`): parent of "C:\X" is "C:\".
QString pai(const QString &caminho, Estilo e = Estilo::Windows);

// The last component (tail of `dividir`): empty when the path ends in a separator.
QString nome_base(const QString &caminho, Estilo e = Estilo::Windows);

// Joins two parts: a separator goes between them unless the first is empty or
// already ends in one; an absolute second part replaces the first.
QString juntar(const QString &a, const QString &b, Estilo e = Estilo::Windows);
QString juntar(const QString &a, const QStringList &partes, Estilo e = Estilo::Windows);

// Components of a path split at every separator (no normalisation).
QStringList componentes(const QString &caminho, Estilo e = Estilo::Windows);

// Case folding as the file system compares: Windows lower-cases and writes "\"; POSIX is unchanged.
QString dobrar_caixa(const QString &caminho, Estilo e = Estilo::Windows);

// The key by which two paths compare: `dobrar_caixa(normalizar(p))`.
QString chave_comparacao(const QString &caminho, Estilo e = Estilo::Windows);

// True when `caminho` is `base` or lies below it, compared by `chave_comparacao`.
bool esta_dentro_de(const QString &caminho, const QString &base, Estilo e = Estilo::Windows);

} // namespace winpath
