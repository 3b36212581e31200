// Deleting the selected entry, and the warning shown when no entry can be added.
#pragma once

#include "shell/app.h"

namespace balanz::entries {

void DeleteEntry(App& app);
void CapacityWarning(App& app);

}  // namespace balanz::entries
