// The message helpers take any bytes as a message: headers, body, visible text, attachments.
#include "mailstore/corpo_e_anexos.h"
#include "mailstore/raw_message.h"
#include "mailstore/texto_visivel.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *dados, size_t tamanho) {
    const RawMessage msg(QByteArray(reinterpret_cast<const char *>(dados), qsizetype(tamanho)));
    (void)msg.header(u"Subject");
    (void)msg.headers();
    (void)msg.is_multipart();
    (void)texto_visivel_do_corpo(extract_email_body(msg));
    (void)mensagem_tem_anexo_real(msg);
    (void)extrair_anexos_da_mensagem(msg);
    (void)msg.to_bytes();
    return 0;
}
