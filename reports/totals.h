#pragma once

#include "register/app.h"

namespace balanz::reports {

/* TotalsMode 1 overall, 2 monthly withdrawals, 3 monthly deposits. */
void ShowTotals(App& app, int TotalsMode);

}  // namespace balanz::reports
