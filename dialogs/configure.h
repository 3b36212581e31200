#pragma once

#include "shell/app.h"

namespace balanz::dialogs {

void ConfigureDialog(App& app);

}  // namespace balanz::dialogs
