// Placeholder: password protection is being built.
#include "dialogs/password.h"

#include "register/ui.h"

namespace balanz::dialogs {
void PasswordOperation(App&, int) {}
void PasswordPrompt(App&) {}
void SetPasswordDialog(App&) {}
void LoadPasswordRecord(App&) {}
bool PasswordIsSet(const App&) { return false; }
void NoteActivity(App& app) { app.activityStamp = NowStamp(app); }
void PersistentPasswordCheck(App&) {}
}  // namespace balanz::dialogs
