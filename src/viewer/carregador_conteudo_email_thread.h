#pragma once
#include "base/worker_thread.h"
#include "mailstore/raw_message.h"
#include "search/found_email.h"
#include "viewer/politica_recursos.h"

#include <QHash>
#include <QString>
#include <optional>

namespace viewer {

// Prepares one viewer's body off the window's thread. Emits `imagens_cid_prontas`
// and then `concluido` once, unless stopped or failed; never emits after `stop`.
class CarregadorConteudoEmailThread : public WorkerThread {
    Q_OBJECT
public:
    CarregadorConteudoEmailThread(std::optional<RawMessage> raw_msg, CorpoEmail raw_body, QObject *parent = nullptr);
    ~CarregadorConteudoEmailThread() override;

Q_SIGNALS:
    void imagens_cid_prontas(const QHash<QString, viewer::ImagemInline> &imagens_cid);
    void concluido(const QString &body_html);

protected:
    void run() override;

private:
    std::optional<RawMessage> raw_msg;
    CorpoEmail raw_body;
};

} // namespace viewer
