/*
 * Zero-fills the shown value to width 2: 7 becomes 07.
 */
#include "schedule/ui/spinbox_com_zero.h"

QString SpinBoxComZero::textFromValue(int value) const {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
