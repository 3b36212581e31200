#pragma once

#include "register/app.h"

namespace balanz::dialogs {

void FiltersDialog(App& app);

}  // namespace balanz::dialogs
