#pragma once
// A visible disabled state for buttons, check boxes and tiles that carry their own
// style sheet: such a sheet fixes colours for every state, so a disabled button would
// draw exactly like an enabled one. One application-wide filter lays a grey veil over
// each of them while it is disabled; sheets that style ":disabled" themselves are left alone.
class QWidget;

namespace aparencia {

// Installs the filter on the running application (once; later calls do nothing).
void instalar_aparencia_desabilitada();

// Whether `w` gets the veil while disabled: a button (push, check, radio, tool) whose
// own style sheet, or a parent's sheet that names its class, has no ":disabled" rule.
bool precisa_de_veu(const QWidget *w);

} // namespace aparencia
