// Placeholder: delete and the capacity warning are being built.
#include "entries/delete.h"

namespace balanz::entries {
void DeleteEntry(App&) {}
void CapacityWarning(App&) {}
}  // namespace balanz::entries
