// The register index, the in-balance marks, the filters and the account balance on screen.
#pragma once

#include <cstdint>

#include "shell/app.h"

namespace balanz::regscreen {

void ResetFilters(App& app);
void ClearBalanceFlags(App& app);
/* "OFF" in 7 when every kind is shown, else "ON " in 135, at row 9, column 13. */
void ShowFilterIndicator(App& app);
void ApplyFilters(App& app);
void RecomputeBalance(App& app);
void ShowBalance(App& app);
void ToggleInBalance(App& app);

}  // namespace balanz::regscreen
