/*
 * Turns the check for a running Thunderbird into a warning box and a stop signal for the caller.
 * No answer is kept, so clicking the button again checks afresh.
 */
#include "profiles/ui/recusa_thunderbird_aberto.h"

#include "base/ui/dialogos.h"
#include "profiles/thunderbird_program.h"

#include <QString>

namespace recusa_thunderbird {

// The result means "refused": a caller has to leave before writing when it gets true.
bool _recusar_com_thunderbird_aberto(QWidget *pai) {
    if (!thunderbird_aberto())
        return false;
    dialogos::aviso(pai, QStringLiteral("Close Thunderbird first"),
                    QStringLiteral("To create the folder and write the emails directly into \"Local Folders\", "
                                   "Thunderbird must be COMPLETELY CLOSED (including in the system tray) -- otherwise "
                                   "the file stays locked and the write fails.\n\nClose Thunderbird and click this "
                                   "button again."));
    return true;
}

} // namespace recusa_thunderbird
