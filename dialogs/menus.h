// The pulldown menus.
#pragma once

#include "console/keys.h"
#include "shell/app.h"

namespace balanz::dialogs {

/* Fills MenuText and MenuCode. */
void FillMenuTables(MenuState& m);
/* Runs the menus until a choice (returns 13, with MenuNumber/ItemNumber set) or Esc (27), or
 * until Alt+F1, Alt+F2 or Alt+F10, which close them and are returned for the Register screen to
 * run, as where Alt held alone opens the menus those keys arrive with the menus open.
 * firstKey, when not 0, is handled as the first key inside the open menus: the Register screen
 * passes the letter or digit of an Alt+letter/Alt+digit key typed on terminals that cannot report
 * Alt held alone, so that it acts as the hot letter, as it would with Alt held. Alt+Backspace
 * and Alt+Shift+Backspace close the menus and are returned as themselves, for the register. */
console::KeyCode PulldownMenu(App& app, console::KeyCode firstKey = 0);

}  // namespace balanz::dialogs
