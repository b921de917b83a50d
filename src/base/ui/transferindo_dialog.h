#pragma once
// Small non-modal animation shown while mail or a profile is being transferred: a walker carries a
// parcel to a filing cabinet above an endless busy bar, with one line of text the work replaces.
#include "base/ui/dialogo_ocupado.h"

class TransferindoDialog : public DialogoOcupado {
    Q_OBJECT
public:
    explicit TransferindoDialog(QWidget *parent = nullptr);

    // The nine frames, in order.
    static QStringList quadros_animacao();
};
