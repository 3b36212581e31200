// Placeholder: the register index and balance are being built.
#include "register/balance.h"

namespace balanz::regscreen {
void ResetFilters(App&) {}
void ClearBalanceFlags(App&) {}
void ShowFilterIndicator(App&) {}
void ApplyFilters(App&) {}
void RecomputeBalance(App&) {}
void ShowBalance(App&) {}
void ToggleInBalance(App&) {}
}  // namespace balanz::regscreen
