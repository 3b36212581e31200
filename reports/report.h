#pragma once

#include <cstdint>
#include <string>

#include "shell/app.h"

namespace balanz::reports {

/* Prints the register from a chosen entry; balance in exact cents. */
void PrintRegister(App& app, std::int64_t balanceCents);
/* Asks for the number of the entry the report begins with; 0 when cancelled. */
std::int64_t AskStartEntry(App& app);
/* The 80-character line of one entry: check number from column 2, date from 12, payee from 25,
 * the amount ending in column 80. */
std::string ReportEntryLine(const core::EntryRecord& r);

}  // namespace balanz::reports
