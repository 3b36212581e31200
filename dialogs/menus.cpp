// Placeholder: the menus are being built.
#include "dialogs/menus.h"

namespace balanz::dialogs {
void FillMenuTables(MenuState&) {}
console::KeyCode PulldownMenu(App&, console::KeyCode) { return console::key::Esc; }
}  // namespace balanz::dialogs
