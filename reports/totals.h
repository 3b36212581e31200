#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"

namespace balanz::reports {

/* What a totals screen adds up: every entry per payee or memo, or the withdrawals or the deposits
 * per calendar month. */
enum class TotalsMode { Overall, MonthlyWithdrawals, MonthlyDeposits };

void ShowTotals(App& app, TotalsMode mode);

/* One group of a totals screen: its name and the sum of its entries' amounts in cents. */
struct TotalsGroup {
  std::string name;
  double total = 0;
};

/* The groups of a mode in the order their first entries stand in the file, drawing the progress
 * bar as the file is read. Overall groups by the upper-cased 40-character payee (the memo for the
 * kinds that carry a marker as payee, unless it is blank); the monthly modes by MonthKey of the
 * withdrawals or the deposits. */
std::vector<TotalsGroup> BuildTotals(App& app, TotalsMode mode);

/* "January     1994": the month name padded to 12 and the year. Days after 11-17-2065, whose date
 * text is percent signs, still join their own month (November or December 2065); a day number
 * that is no date at all gives 16 percent signs. */
std::string MonthKey(int day);

/* The 65-character line: the name, with the magnitude of the total in the wide money mask ending
 * at character 65. */
std::string TotalsLine(const TotalsGroup& g);

/* Byte order with a-z taken as A-Z; a prefix sorts first. */
bool TotalsLess(std::string_view a, std::string_view b);

}  // namespace balanz::reports
