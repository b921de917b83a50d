#pragma once
#include <QSpinBox>

// A whole-number spin box that shows at least two digits ("03", "00", "23").
// Typing and parsing are the base class's, so "3" and "03" both enter 3.
class SpinBoxComZero : public QSpinBox {
    Q_OBJECT
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override;
};
