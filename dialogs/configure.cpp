// Placeholder: the Configure dialog is being built.
#include "dialogs/configure.h"

namespace balanz::dialogs {
void ConfigureDialog(App&) {}
}  // namespace balanz::dialogs
