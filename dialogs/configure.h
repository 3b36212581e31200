#pragma once

#include "register/app.h"

namespace balanz::dialogs {

void ConfigureDialog(App& app);

}  // namespace balanz::dialogs
