#pragma once

#include "shell/app.h"

namespace balanz::dialogs {

void FiltersDialog(App& app);

}  // namespace balanz::dialogs
