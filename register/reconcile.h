// The Reconcile screen: a bank statement's date and ending balance, the entries not yet
// reconciled, marked cleared one by one until the cleared balance meets the statement's.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/app.h"

namespace balanz::regscreen {

/* Ctrl+R on the Register screen. Finishing with no difference marks the cleared entries
 * reconciled and keeps the statement (one undo step); leaving keeps the cleared marks. */
void ReconcileScreen(App& app);

/* A statement's balance as typed, read exactly: digits with an optional sign, "$", thousands commas
 * and up to two decimals; nothing when it is not one (the entry forms' amounts, never negative,
 * are read by a rule of their own). */
std::optional<std::int64_t> BalanceFromText(std::string_view text);

}  // namespace balanz::regscreen
