#pragma once
// The quick rejection of the body word filter on a message's raw bytes. Stateless and thread-safe.
#include <QByteArrayView>
#include <QStringList>

// For the body word filter, on the raw bytes of a message (its envelope line may
// lead): false only when its visible body text, lower-cased, surely lacks one of
// `palavras` (lower case). That is told only for mail of plain ASCII whose
// charsets all keep ASCII as it is, with no transfer encoding and nothing in the
// body that starts a tag (so the text is those very bytes); true otherwise.
bool corpo_pode_conter_palavras(QByteArrayView mensagem, const QStringList &palavras);
