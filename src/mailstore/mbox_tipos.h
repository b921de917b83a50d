#pragma once
// Types the mbox engine shares with its callers: the progress callback, the
// event pump of the window's thread and the cancel of a cleanup.
#include <QString>

#include <functional>

namespace mailstore {

// Progress callback: one text; a text that ends in a whole number and "%" also
// moves the cleanup dialog's bar.
using callback_progresso = std::function<void(const QString &)>;

// The window thread's event pump, handed to engines that run there. It may throw
// LimpezaCancelada. An empty function pumps nothing.
using BombaEventos = std::function<void()>;

// The user cancelled a cleanup. Deliberately not a std::exception: handlers of
// ordinary errors ("catch (const std::exception&)") never swallow it.
struct LimpezaCancelada {};

} // namespace mailstore
