// Placeholder: Help and About are being built.
#include "dialogs/help.h"

namespace balanz::dialogs {
void HelpScreen(App&) {}
void AboutBox(App&) {}
}  // namespace balanz::dialogs
