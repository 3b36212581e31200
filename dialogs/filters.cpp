// Placeholder: the Filters dialog is being built.
#include "dialogs/filters.h"

namespace balanz::dialogs {
void FiltersDialog(App&) {}
}  // namespace balanz::dialogs
