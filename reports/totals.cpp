// Placeholder: the totals screens are being built.
#include "reports/totals.h"

namespace balanz::reports {
void ShowTotals(App&, int) {}
}  // namespace balanz::reports
