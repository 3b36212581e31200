#pragma once

#include "shell/app.h"

namespace balanz::dialogs {

void HelpScreen(App& app);
void AboutBox(App& app);

}  // namespace balanz::dialogs
