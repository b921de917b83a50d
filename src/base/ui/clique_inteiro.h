#pragma once
// Buttons and tiles act only on a whole click: a double-click whose first
// press landed elsewhere (on the OK of a box that closed under the cursor) is
// not taken as a press, and a held key whose first press went elsewhere (the
// Return that closed a box) does not repeat into a button.

namespace clique_inteiro {

// Once per application; later calls do nothing.
void instalar();

} // namespace clique_inteiro
