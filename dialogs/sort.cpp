// Placeholder: sorting is being built.
#include "dialogs/sort.h"

namespace balanz::dialogs {
void SortDataFile(App&) {}
}  // namespace balanz::dialogs
