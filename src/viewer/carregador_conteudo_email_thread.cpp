#include "viewer/carregador_conteudo_email_thread.h"

#include "viewer/preparacao_corpo.h"

namespace viewer {

CarregadorConteudoEmailThread::CarregadorConteudoEmailThread(std::optional<RawMessage> msg, CorpoEmail corpo,
                                                             QObject *parent)
    : WorkerThread(parent), raw_msg(std::move(msg)), raw_body(std::move(corpo)) {}

CarregadorConteudoEmailThread::~CarregadorConteudoEmailThread() {
    // Never destroyed while running, whoever deletes it.
    stop();
    wait();
}

void CarregadorConteudoEmailThread::run() {
    try {
        const CorpoPreparado r = preparar_corpo_email(
            raw_msg ? &*raw_msg : nullptr, [this]() { return raw_body.texto(); }, [this]() { return is_cancelled(); });
        if (is_cancelled())
            return;
        Q_EMIT imagens_cid_prontas(r.imagens_cid_por_id());
        Q_EMIT concluido(r.html);
    } catch (const std::bad_alloc &) {
        // Too large for the memory there is: the viewer says so instead of waiting for ever.
        if (!is_cancelled())
            Q_EMIT concluido(aviso_sem_memoria_html());
    } catch (...) {
        // A failed preparation leaves the viewer with its loading notice.
    }
}

} // namespace viewer
