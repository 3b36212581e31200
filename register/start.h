// The register as start-up builds it.
#pragma once

#include "shell/app.h"

namespace balanz::regscreen {

/* Every entry listed and counted, the last one selected, the Register screen drawn with the
 * balance. */
void StartRegister(App& app);
/* The Register screen after the data file changed as a whole (a delete, an undo): every kind
 * listed, every entry counted, the balance computed again, the entry at `select` chosen (clamped
 * to the file; the first entry for 1), and the calendar, title date and clock that the frame
 * erased drawn again. */
void RebuildRegister(App& app, std::int64_t select);

}  // namespace balanz::regscreen
