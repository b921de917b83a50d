#pragma once
// "Cleaning Up Leftovers": the small modal dialog with a walking broom that
// covers the removal of an interrupted copy. It has no close button and Esc
// does not hide it; its caller closes it after stop_animation().
#include "base/ui/dialogo_ocupado.h"

class CleaningDialog : public DialogoOcupado {
    Q_OBJECT
public:
    explicit CleaningDialog(QWidget *parent = nullptr);
};
