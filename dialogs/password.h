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
/* Run on every pass of the main loop: the prompt comes back on a new day, after ten idle minutes
 * and after a stop or a clock jump, while persistent passwords are on and a password is set. */
void PersistentPasswordCheck(App& app);

}  // namespace balanz::dialogs
