#pragma once
#include "base/ui/dialogo_ocupado.h"

// The small busy notice shown while a viewer window is being built.
class LoadingEmailDialog : public DialogoOcupado {
    Q_OBJECT
public:
    explicit LoadingEmailDialog(QWidget *parent = nullptr);

    // The text and the busy bar (lbl_message and progress_bar under the names the viewer uses).
    QLabel *lbl_msg = nullptr;
    QProgressBar *progress = nullptr;
};
