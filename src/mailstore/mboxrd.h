#pragma once
// Thunderbird writes its mbox files in the mboxrd form: a line that begins with
// "From " or with ">"s and "From " gets one more ">" when it is stored, and its
// reader takes one away. Copies from mbox to mbox keep the stored form; a
// message that leaves the store as a message or as text loses that ">".
#include "mailstore/raw_message.h"

#include <QByteArray>

namespace mailstore {

// `bytes` with one ">" taken from the start of every line that matches ^>+From ;
// every other byte stays as it is. One pass; the bytes come back unchanged (and
// shared) when no line matches.
QByteArray desfazer_citacao_mboxrd(const QByteArray &bytes);

// The message as Thunderbird's reader gives it: its bytes unquoted as above,
// the envelope line kept apart as it was.
RawMessage mensagem_sem_citacao_mboxrd(const RawMessage &msg);

} // namespace mailstore
