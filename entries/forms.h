// The five entry forms: FormMode 1 edits the entry in the record buffer, anything else adds one.
#pragma once

#include "shell/app.h"

namespace balanz::entries {

void DepositForm(App& app, int FormMode);
void ATMForm(App& app, int FormMode);
void CheckForm(App& app, int FormMode);
void ServiceChargeForm(App& app, int FormMode);
void ETFForm(App& app, int FormMode);

}  // namespace balanz::entries
