// Finding an entry on the Register screen by a piece of its payee, memo, number, date or amount.
#pragma once

#include <string_view>

#include "core/record.h"
#include "shell/app.h"

namespace balanz::regscreen {

/* Whether the entry's payee, memo, check number, date (mm-dd-yyyy) or amount ("103.21", also
 * with "$" in front) contains the text, letters of either case alike. The empty text matches
 * nothing. */
bool EntryMatches(const core::EntryRecord& r, std::string_view text);

/* Asks for a text on row 23 ("Find: "), then selects the next listed entry after the selected one
 * that matches it, wrapping around. Esc leaves everything as it was; not found, row 23 says so. */
void FindEntry(App& app);
/* The same with the text found last, without asking (asks when nothing was looked for yet). */
void FindNext(App& app);

}  // namespace balanz::regscreen
