// Placeholder: the register report is being built.
#include "reports/report.h"

namespace balanz::reports {
void PrintRegister(App&, std::int64_t) {}
std::int64_t AskStartEntry(App&) { return 0; }
bool EnsurePrinterReady(App&) { return false; }
}  // namespace balanz::reports
