#pragma once
// Names and files of the exports: the date read back from a found message's
// display date, the first free " (n)" name, and files created only where
// nothing existed, removed again when their write fails.
#include "base/resultado.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <optional>

namespace exportacao {

// The day of a display date such as "Mon, 05 Feb 2024 14:30": the text after its
// first comma (all of it without one), trimmed, its first 11 characters, trimmed
// again, read whole as day (1 or 2 digits), English month abbreviation (any
// case) and four-digit year separated by blanks, naming a real day. None otherwise.
std::optional<QDate> data_do_texto_exibido(const QString &date);

// True when something is at the path: file, folder or a (possibly dangling) link.
bool existe_entrada(const QString &caminho);

// The name cut, where it must be, to the longest a file system takes (255 bytes in
// UTF-8; Windows counts 255 UTF-16 units, which such a name never exceeds): the
// text before `ext` loses characters from its end (then trailing blanks and dots),
// `ext` and `sufixo` stay whole. An 80-character subject in CJK or emoji is longer.
QString nome_que_cabe(const QString &base, const QString &sufixo = QString(), const QString &ext = QString());

// `caminho` when nothing is there, else the first free "base (n).ext" for
// n = 2, 3, ... (the extension runs from the last dot; a name with only dots
// before its last dot, or none, has no extension). The name is first cut to
// what the file system takes (nome_que_cabe), and so is every numbered one.
QString caminho_sem_colisao(const QString &caminho);

// What one run has learnt of the numbers taken: for each requested path, the
// number after the last one it handed out. A run that writes thousands of files
// under one name then tries one name per file instead of every number from 2.
// Names handed out are still checked on disk, so a file made meanwhile is skipped.
class NumerosLivres {
public:
    QString caminho_sem_colisao(const QString &caminho);

private:
    QHash<QString, qint64> _proximo;
};

// Creates a new file at the first free name for `caminho_desejado` (never
// opening an existing file: a name taken meanwhile moves on to the next number)
// and writes `conteudo` whole. A file whose write fails is removed again.
// The path written is returned.
Resultado<QString> gravar_arquivo_novo(const QString &caminho_desejado, const QByteArray &conteudo,
                                       NumerosLivres *numeros = nullptr);

// Creates the folder with every missing level (an existing folder is fine).
ResultadoSimples criar_pasta(const QString &pasta);

} // namespace exportacao
