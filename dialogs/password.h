// The password prompt, the Set Password dialog and the persistent-password rule.
#pragma once

#include "shell/app.h"

namespace balanz::dialogs {

void PasswordPrompt(App& app);
void SetPasswordDialog(App& app);
/* Reads the stored record at start-up into app.passwordRecord. */
void LoadPasswordRecord(App& app);
bool PasswordIsSet(const App& app);
/* ActivityStamp = now, and whatever the idle rule keeps of the user's last activity. */
void NoteActivity(App& app);
/* Main-loop step 5: the new-day and idle re-prompts while persistent passwords are on. */
void PersistentPasswordCheck(App& app);

}  // namespace balanz::dialogs
