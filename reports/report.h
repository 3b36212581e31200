#pragma once

#include <cstdint>

#include "register/app.h"

namespace balanz::reports {

/* Prints the register from a chosen entry; balance in exact cents. */
void PrintRegister(App& app, std::int64_t balanceCents);
/* The start-number prompt: S, or 0 when cancelled. */
std::int64_t AskStartEntry(App& app);
/* True when the printer is ready; false when the user abandons. */
bool EnsurePrinterReady(App& app);

}  // namespace balanz::reports
