// The register started over the data file as it is: at start-up and after the file changed as a
// whole (an entry deleted, the file sorted).
#pragma once

#include "shell/app.h"

namespace balanz::regscreen {

/* Which entry a restarted register selects. */
enum class Selection { FirstEntry, LastEntry };

/* Every entry listed and counted, the balance recomputed and shown, and the page of the selected
 * entry drawn (the empty register when there is none). The frame is left as it is. */
void RestartRegister(App& app, Selection selected);

/* The Register screen drawn afresh with every entry listed and counted and the last one selected.
 * An empty checkbook shows no balance until its first entry. */
void StartRegister(App& app);

/* The Register screen after the data file changed as a whole (a delete, an undo): the frame drawn
 * afresh, the register restarted with the entry at position `select` selected (clamped to the
 * file; 1 is the first entry) on the page that ends with it when it is past the first page, and
 * the calendar, title date and clock that the frame erased drawn again. */
void RestartRegisterAt(App& app, std::int64_t select);
/* The Register screen after the data file changed as a whole (a delete, an undo): every kind
 * listed, every entry counted, the balance computed again, the entry at `select` chosen (clamped
 * to the file; the first entry for 1), and the calendar, title date and clock that the frame
 * erased drawn again. */
void RebuildRegister(App& app, std::int64_t select);

/* Brings the register up to date with the data file when another program changed it: the file is
 * read again, its entries listed under the same filters, marks kept for the entries still there
 * (new ones count in the balance), the selection kept where it can be, the balance recomputed. */
void FollowDataFile(App& app);
/* The same from the records in memory, whether or not they changed. */
void RebuildRegister(App& app);

}  // namespace balanz::regscreen
