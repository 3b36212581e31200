// The field editors of the entry forms: the date field and the line editor with its pick lists.
#pragma once

#include <string>

#include "console/screen.h"
#include "shell/app.h"

namespace balanz::console {

/* Edits a mm-dd-yyyy date at the cursor; returns the 10-character text on Enter, "" on Esc. */
std::string DateField(App& app, std::string initial);

/* The one-line editor. Mode 1 digits, 2 money, 4 plain text, 5 payee text, 6 memo text (with pick lists).
 * Text is in/out; Key is in (the starting cell in text modes) and out (13 or 27). */
void LineEditor(App& app, std::string& Text, int FirstVisible, int Width, int MaxLength, int Mode, int& Key,
                Attr EditColour, Attr DoneColour);

}  // namespace balanz::console
