// The entries' kept states on the Register screen: read when first needed, written after each
// change, and the question before a reconciled entry is changed.
#pragma once

#include <cstdint>

#include "shell/app.h"

namespace balanz::regscreen {

/* Reads the state file once. One that cannot be read is told in a box and never written over; the
 * register then goes on without states. False when no states can be kept. */
bool EnsureStates(App& app);
/* Writes the states after a change of them or of the checkbook, on a thread of its own; a failure
 * is told in a box once it is known (SettleStates). */
void SaveStates(App& app);
/* The same after this program's last write to the checkbook, the states already following it:
 * only when the file no longer names them right. */
void SaveStatesAfter(App& app);
/* Waits for the state file's write under way, if any, and tells in a box when it failed. Done
 * before the next key is read, before every write of the checkbook and before the file is read. */
void SettleStates(App& app);
/* After another program changed the checkbook: the states read again and given to the entries
 * they belong to. */
void RematchStates(App& app);

/* Before a reconciled entry is edited or deleted: a Y/N box naming the statement that holds it.
 * True to go on (always for an entry not reconciled). */
bool ConfirmReconciledChange(App& app, std::int64_t record, bool deleting);

}  // namespace balanz::regscreen
