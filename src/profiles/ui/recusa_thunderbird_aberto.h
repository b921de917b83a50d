#pragma once
// The refusal every write into Local Folders shares while Thunderbird runs.
class QWidget;

namespace recusa_thunderbird {

// True (after the "Close Thunderbird first" box over `pai`) while Thunderbird runs or the process
// table can't be read; false, without a box, when the write may go ahead.
bool _recusar_com_thunderbird_aberto(QWidget *pai);

} // namespace recusa_thunderbird
