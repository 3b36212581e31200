// Undo and redo on the Register screen: every change this run made to the data file, taken back
// and put again in order, each through one crash-safe replacement of the file.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/app.h"

namespace balanz::regscreen {

enum class ChangeKind { NewEntry, Edit, Delete, Sort };

/* Keeps for undo what a command changed in the data file. before: the file's bytes before the
 * command; record: the entry it worked on (for an edit or a delete the selected entry's record
 * number; unused for the others). Nothing is kept when the file did not change, nor when it
 * changed by more than the command (the file read again meanwhile): that is not this run's to undo. */
void NoteChange(App& app, ChangeKind kind, std::string_view before, std::int64_t record);

/* Forgets every change kept, for a command whose change took in another program's: undo then
 * says so in a box. */
void ForgetChanges(App& app);

/* Puts the data file back as it was before the last change not yet undone, rebuilds the register
 * and says on row 23 what was undone; with nothing to undo, row 23 says so. A file changed by
 * another program since this run last read or wrote it is left alone, and a box says why. */
void UndoChange(App& app);
/* The same for the last change undone. */
void RedoChange(App& app);

/* One line of text on row 23 (cut to 80 characters), left there until the next key. */
void ShowPromptLineMessage(App& app, std::string_view text);
/* Clears such a line, once a key has come. */
void ClearPromptLineMessage(App& app);

}  // namespace balanz::regscreen
