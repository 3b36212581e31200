#pragma once

#include "shell/app.h"

namespace balanz::dialogs {

/* Asks, sorts the data file by date, and starts the register afresh. */
void SortDataFile(App& app);

}  // namespace balanz::dialogs
