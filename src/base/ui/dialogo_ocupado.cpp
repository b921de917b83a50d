/*
 * Builds a fixed-size busy window from a description of its looks, then keeps it alive with a
 * repeating timer that steps through text frames. The picture and the timer exist only when frames
 * were given, and the bar only when asked for, so code using those members has to allow for null.
 * The message label is always there and can be replaced while the work runs.
 */
#include "base/ui/dialogo_ocupado.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

// CustomizeWindowHint drops the default window decorations, and only the title is asked back,
// which leaves no close button.
DialogoOcupado::DialogoOcupado(const AparenciaOcupado &aparencia, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), _ignorar_esc(aparencia.ignorar_esc) {
    setWindowTitle(aparencia.titulo);
    setFixedSize(aparencia.tamanho);
    setModal(aparencia.modal);

    auto *layout = new QVBoxLayout(this);
    if (aparencia.centralizar)
        layout->setAlignment(Qt::AlignCenter);
    if (aparencia.margem >= 0)
        layout->setContentsMargins(aparencia.margem, aparencia.margem, aparencia.margem, aparencia.margem);
    if (aparencia.espacamento >= 0)
        layout->setSpacing(aparencia.espacamento);

    frames = aparencia.quadros;
    if (!frames.isEmpty()) {
        lbl_icon = new QLabel(frames.at(0), this);
        lbl_icon->setAlignment(Qt::AlignCenter);
        lbl_icon->setStyleSheet(aparencia.estilo_icone);
        layout->addWidget(lbl_icon);
    }

    lbl_message = new QLabel(aparencia.mensagem, this);
    lbl_message->setAlignment(Qt::AlignCenter);
    lbl_message->setWordWrap(aparencia.quebrar_linhas);
    lbl_message->setTextFormat(aparencia.formato_mensagem);
    lbl_message->setStyleSheet(aparencia.estilo_mensagem);

    if (aparencia.barra_ocupado) {
        progress_bar = new QProgressBar(this);
        // An equal minimum and maximum of 0 puts the bar in Qt's endless busy mode.
        progress_bar->setRange(0, 0);
        if (!aparencia.estilo_barra.isEmpty())
            progress_bar->setStyleSheet(aparencia.estilo_barra);
    }

    // With an animation the bar sits between the picture and the text; without one the text leads.
    if (lbl_icon && progress_bar)
        layout->addWidget(progress_bar);
    layout->addWidget(lbl_message);
    if (!lbl_icon && progress_bar)
        layout->addWidget(progress_bar);

    if (!frames.isEmpty()) {
        // A child of the dialog, so it cannot fire after the dialog is gone. It runs from
        // construction on, even before the window is shown.
        anim_timer = new QTimer(this);
        anim_timer->setInterval(aparencia.intervalo_ms);
        connect(anim_timer, &QTimer::timeout, this, &DialogoOcupado::update_animation);
        anim_timer->start();
    }
}

void DialogoOcupado::set_message(const QString &text) {
    lbl_message->setText(text);
}

void DialogoOcupado::update_animation() {
    if (frames.isEmpty())
        return;
    // Wraps around: three frames show as 0, 1, 2, 0. The empty check above also keeps this from
    // dividing by zero.
    current_frame = (current_frame + 1) % int(frames.size());
    lbl_icon->setText(frames.at(current_frame));
}

// Leaves the last frame on screen; without an animation there is nothing to stop.
void DialogoOcupado::stop_animation() {
    if (anim_timer)
        anim_timer->stop();
}

void DialogoOcupado::keyPressEvent(QKeyEvent *e) {
    // Esc would hide the window while the work still runs; only its owner closes it.
    if (_ignorar_esc && e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
