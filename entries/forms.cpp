// Placeholder: the entry forms are being built.
#include "entries/forms.h"

namespace balanz::entries {
void DepositForm(App&, int) {}
void ATMForm(App&, int) {}
void CheckForm(App&, int) {}
void ServiceChargeForm(App&, int) {}
void ETFForm(App&, int) {}
}  // namespace balanz::entries
