// The totals screens: amounts added up per payee or memo, or per calendar month.
#include "reports/totals.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/dates.h"
#include "console/money.h"
#include "shell/ui.h"

namespace balanz::reports {

namespace {

constexpr int kLineWidth = 65;
constexpr int kVisibleLines = 12;
constexpr const char* kTitles[] = {"Overall Totals", "Monthly Withdrawal Totals", "Monthly Deposit Totals"};

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

/* Mode 1: the payee; for the kinds that carry a marker there, the memo unless it is blank. */
std::string OverallKey(const core::EntryRecord& r) {
  if (core::HasMarkerPrefix(r) && !core::TrimRight(r.Memo).empty()) return UpperCase(r.Memo);
  return UpperCase(r.PayedTo);
}

}  // namespace

std::string MonthKey(int day) {
  const std::string text = console::DayNumberToText(day);
  int month = 0, year = 0;
  if (text[0] != '%') {
    month = (text[0] - '0') * 10 + (text[1] - '0');
    year = std::stoi(text.substr(6, 4));
  } else if (day > console::kLastPrintableDay && day <= console::kLastDay) {
    // Real dates of late November and December 2065 whose text cannot be printed.
    month = day >= console::DayNumberFromText("12-01-2065") ? 12 : 11;
    year = 2065;
  } else {
    return std::string(16, '%');
  }
  std::string key = console::MonthName(month);
  key.resize(12, ' ');
  return key + std::to_string(year);
}

std::vector<TotalsGroup> BuildTotals(App& app, int mode) {
  std::vector<TotalsGroup> groups;
  std::unordered_map<std::string, std::size_t> byName;
  const std::int64_t n = app.data.EntryCount();
  for (std::int64_t r = 1; r <= n; ++r) {
    DrawProgressBar(app.scr, r, n, 112);
    app.data.ReadInto(r, app.record);
    std::string key;
    if (mode == 1) {
      key = OverallKey(app.record);
    } else {
      if (core::IsCredit(app.record) != (mode == 3)) continue;
      key = MonthKey(app.record.EntryDate);
    }
    auto [it, added] = byName.try_emplace(key, groups.size());
    if (added) groups.push_back({key, 0.0});
    groups[it->second].total += static_cast<double>(app.record.Amount);
  }
  return groups;
}

std::string TotalsLine(const TotalsGroup& g) {
  std::string line = g.name;
  line.resize(kLineWidth, ' ');
  const std::string amount =
      console::TrimLeft(console::FormatWithMask(console::DecimalText(std::fabs(g.total) / 100.0, 15), console::kWideMask));
  const std::size_t len = std::min<std::size_t>(amount.size(), kLineWidth);
  line.replace(kLineWidth - len, len, amount.substr(amount.size() - len));
  return line;
}

bool TotalsLess(std::string_view a, std::string_view b) {
  auto fold = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
  };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return fold(x) < fold(y); });
}

namespace {

void ShowLines(App& app, const std::vector<std::string>& lines, std::size_t first) {
  for (int k = 0; k < kVisibleLines && first + k < lines.size(); ++k) {
    const int row = 6 + k;
    app.scr.PrintAt(" " + lines[first + k] + " ", row, 7, row % 2 == 0 ? 112 : 7);
  }
}

}  // namespace

void ShowTotals(App& app, int TotalsMode) {
  if (TotalsMode < 1 || TotalsMode > 3) return;
  // From the file as it is now: a menu may have stood open while another program added to it. The
  // register follows when the totals close.
  (void)app.data.Refresh();
  if (app.data.EntryCount() == 0) return;
  SavedScreen saved(app, app.secondSave);
  DrawProgressBox(app.scr, "One Moment Please ....", 112);

  std::vector<std::string> lines;
  for (const TotalsGroup& g : BuildTotals(app, TotalsMode)) lines.push_back(TotalsLine(g));
  std::sort(lines.begin(), lines.end(), TotalsLess);

  console::DialogFrame(app.scr, 5, 6, 18, 74, 7, 0, kTitles[TotalsMode - 1], "Use Arrow Keys For More");
  std::size_t first = 0;  // T - 1
  ShowLines(app, lines, first);
  for (;;) {
    const console::KeyCode k = PollWithClock(app);
    if (k == console::key::Esc) break;
    if (k == console::key::Up) {
      if (first > 0) --first;
    } else if (k == console::key::Down) {
      if (first + kVisibleLines < lines.size()) ++first;
    } else {
      continue;
    }
    ShowLines(app, lines, first);
  }
}

}  // namespace balanz::reports
