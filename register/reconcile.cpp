#include "register/reconcile.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/money.h"
#include "core/record.h"
#include "core/register.h"
#include "encoding/dates.h"
#include "encoding/trim.h"
#include "register/start.h"
#include "register/states.h"
#include "register/undo.h"
#include "shell/fields.h"
#include "shell/ui.h"

namespace balanz::regscreen {
namespace {

namespace key = console::key;
using console::KeyCode;

constexpr console::Attr kInside = 7, kSelected = 112, kBright = 15;
// The frame fills rows 2 to 25 and leaves row 1 to the title bar, where the clock keeps running.
constexpr int kFrameTop = 2, kDateRow = 3, kOpeningRow = 4, kHeaderRow = 6, kFirstRow = 7, kRows = 11;
constexpr int kTotalsRow = 19, kMessageRow = 23, kKeysRow = 24;
constexpr int kBalanceCol = 56, kBalanceWidth = 14;
constexpr std::string_view kTitle = "Reconcile";
constexpr std::string_view kAdjustmentMemo = "Reconciliation adjustment";
constexpr char kClearedMark = static_cast<char>(251);  // a check mark

/* The keys' line: F5 names what it does next, within the frame's 78 columns. */
std::string KeysLine(bool laterShown) {
  return std::string(" Space Cleared or not   F5 ") + (laterShown ? "Hide later entries" : "Later entries") +
         "   F10 Finish   Esc Leave";
}

/* Text put in the inside of the frame at a row, blank-padded to its 78 columns. */
void Line(App& app, int row, std::string text, console::Attr a = kInside) {
  text.resize(78, ' ');
  app.scr.PrintAt(text, row, 2, a);
}

std::string Right(std::string text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

/* One entry of the list. */
struct Item {
  std::int64_t record;
  std::int16_t date;
  std::int64_t effect;  // what it adds to the balance
  bool later;           // dated after the statement
  bool cleared;
};

struct Session {
  core::Statement statement;
  std::int64_t opening = 0;
  std::vector<Item> items;     // by date, then record
  std::vector<std::size_t> shown;
  bool showLater = false;
  std::size_t top = 0, at = 0;  // the first row shown and the selected one, in `shown`
  std::int64_t deposits = 0, withdrawals = 0;

  void Show() {
    shown.clear();
    for (std::size_t i = 0; i < items.size(); ++i)
      if (showLater || !items[i].later) shown.push_back(i);
    at = std::min(at, shown.empty() ? 0 : shown.size() - 1);
    top = std::min(top, at);
    deposits = withdrawals = 0;
    for (std::size_t i : shown)
      if (items[i].cleared) Count(items[i], 1);
  }
  void Count(const Item& it, int sign) {
    if (it.effect > 0) deposits += sign * it.effect;
    else withdrawals -= sign * it.effect;
  }
  std::int64_t Cleared() const { return opening + deposits - withdrawals; }
  std::int64_t Difference() const { return statement.balance - Cleared(); }
};

std::string EntryLine(App& app, const Item& it) {
  const core::EntryRecord r = app.data.Read(it.record);
  std::string number = core::KindByMarker(r) == core::EntryKind::Check ? std::to_string(r.CheckNumber)
                                                                       : std::string(core::KindAbbreviation(r));
  std::string text(
      encoding::TrimRight(core::HasMarkerPrefix(r) && !encoding::TrimRight(r.Memo).empty() ? r.Memo : r.PayedTo));
  text.resize(29, ' ');
  number.resize(6, ' ');
  const std::string amount = console::BalanceText(core::AmountMagnitude(r.Amount));
  std::string line = " ";
  line += it.cleared ? kClearedMark : ' ';
  line += "  " + encoding::DayNumberToText(it.date) + "  " + number + "  " + text + " ";
  line +=
      it.effect > 0 ? Right(amount, 11) + " " + std::string(11, ' ') : std::string(11, ' ') + " " + Right(amount, 11);
  return line;
}

/* The items by date, those of one day in record order: counted out by day, in two passes. */
void SortByDate(std::vector<Item>& items) {
  std::vector<std::uint32_t> start(1u << 16, 0);
  for (const Item& it : items) ++start[static_cast<std::uint16_t>(it.date - INT16_MIN)];
  std::uint32_t at = 0;
  for (std::uint32_t& n : start) at += std::exchange(n, at);
  std::vector<Item> sorted(items.size());
  for (const Item& it : items) sorted[start[static_cast<std::uint16_t>(it.date - INT16_MIN)]++] = it;
  items = std::move(sorted);
}

/* A label and its amount in one half of a totals row. */
struct Total {
  std::string_view label;
  std::int64_t cents;
};

/* A row of the totals below the list: two labels, each with its amount right-aligned after it in
 * its half of the frame; the right amount bright when asked. */
void TotalsRow(App& app, int row, Total left, Total right, bool rightBright) {
  constexpr std::size_t kLabel = 22, kAmount = 14, kHalf = 40;
  auto half = [&](Total t) {
    std::string text(t.label);
    text.resize(kLabel, ' ');
    return text + Right(console::BalanceText(t.cents), kAmount);
  };
  std::string line = half(left);
  line.resize(kHalf, ' ');
  Line(app, row, " " + line + half(right));
  if (rightBright)
    app.scr.PrintAt(Right(console::BalanceText(right.cents), kAmount), row, static_cast<int>(2 + 1 + kHalf + kLabel),
                    kBright);
}

void DrawList(App& app, const Session& s) {
  for (int k = 0; k < kRows; ++k) {
    const std::size_t p = s.top + static_cast<std::size_t>(k);
    if (p >= s.shown.size()) {
      Line(app, kFirstRow + k, k == 0 ? "  No entry to reconcile up to the statement's date." : "");
      continue;
    }
    Line(app, kFirstRow + k, EntryLine(app, s.items[s.shown[p]]), p == s.at ? kSelected : kInside);
  }
  TotalsRow(app, kTotalsRow, {"Cleared deposits", s.deposits}, {"Cleared withdrawals", s.withdrawals}, false);
  TotalsRow(app, kTotalsRow + 1, {"Opening balance", s.opening}, {"Cleared balance", s.Cleared()}, false);
  TotalsRow(app, kTotalsRow + 2, {"Statement balance", s.statement.balance}, {"Difference", s.Difference()},
            s.Difference() != 0);
  Line(app, kKeysRow, KeysLine(s.showLater));
}

void Move(Session& s, KeyCode k) {
  if (s.shown.empty()) return;
  const std::size_t last = s.shown.size() - 1;
  switch (k) {
    case key::Up: s.at = s.at > 0 ? s.at - 1 : 0; break;
    case key::Down: s.at = std::min(last, s.at + 1); break;
    // As in the register: to the top (bottom) of the page first, then a page up (down).
    case key::PgUp:
      if (s.at != s.top) s.at = s.top;
      else s.top = s.at = s.at > kRows ? s.at - kRows : 0;
      break;
    case key::PgDn:
      if (const std::size_t bottom = std::min(last, s.top + kRows - 1); s.at != bottom) s.at = bottom;
      else s.at = std::min(last, s.at + kRows);
      break;
    case key::Home: s.at = 0; break;
    case key::End: s.at = last; break;
    default: return;
  }
  if (s.at < s.top) s.top = s.at;
  if (s.at >= s.top + kRows) s.top = s.at - kRows + 1;
}

/* The statement's date, after the last one reconciled. Empty on Esc. */
std::string AskDate(App& app, const core::Statement* last, const core::Statement* offered) {
  std::string text = offered && (!last || offered->date > last->date) ? encoding::DayNumberToText(offered->date)
                                                                      : app.io.clock.CurrentDate();
  for (;;) {
    Line(app, kDateRow, " Statement date: ");
    app.scr.Locate(kDateRow, 19);
    app.scr.ShowCursor();
    text = DateField(app, text);
    app.scr.HideCursor();
    if (text.empty()) return text;
    if (!last || encoding::DayNumberFromText(text) > last->date) return text;
    Line(app, kMessageRow, " The statement must close after " + encoding::DayNumberToText(last->date) +
                               ", the last one reconciled.", kBright);
  }
}

/* The ending balance; nothing on Esc. */
std::optional<std::int64_t> AskBalance(App& app, const core::Statement* offered, std::int16_t date) {
  std::string text = offered && offered->date == date ? console::BalanceText(offered->balance) : "";
  for (;;) {
    app.scr.PrintAt(" Ending balance: ", kDateRow, kBalanceCol - 17, kInside);
    app.scr.Locate(kDateRow, kBalanceCol);
    app.scr.ShowCursor();
    const KeyCode k = LineEditor(app, text,
                                 {.kind = FieldKind::Text,
                                  .width = kBalanceWidth,
                                  .maxLength = kBalanceWidth,
                                  .editColour = kBright,
                                  .doneColour = kInside});
    app.scr.HideCursor();
    if (k == key::Esc) return std::nullopt;
    if (const auto cents = BalanceFromText(encoding::TrimRight(text))) {
      Line(app, kMessageRow, "");
      return cents;
    }
    Line(app, kMessageRow, " An amount such as 1234.56 or -12.00, please.", kBright);
  }
}

/* A Y/N question on the message row. */
bool Ask(App& app, const std::string& question) {
  Line(app, kMessageRow, question, kBright);
  const bool yes = AskYesNo(app);
  Line(app, kMessageRow, "");
  return yes;
}

/* An entry for the difference, cleared: a service charge for money the bank has less of, a
 * deposit for money it has more of. Its record number, or 0 when it could not be added. */
std::int64_t AddAdjustment(App& app, const Session& s) {
  const std::int64_t d = s.Difference();
  const core::KindTraits& kind = core::Traits(d > 0 ? core::EntryKind::Deposit : core::EntryKind::ServiceCharge);
  core::EntryRecord r;
  r.CheckNumber = kind.checkNumber;
  r.PayedTo = core::Fit40(kind.marker);
  r.Memo = core::Fit40(kAdjustmentMemo);
  r.EntryDate = s.statement.date;
  r.Amount = static_cast<std::int32_t>(d > 0 ? d : -d);
  const ChangeStart start = BeforeChange(app);
  std::int64_t at = 0;
  const core::FileResult written = app.data.Append(r, &at);
  if (!written) {
    ShowFailureBox(app, "The adjustment entry was not added.", written.error);
    return 0;
  }
  NoteChange(app, ChangeKind::NewEntry, start);
  return at;
}

/* The marks changed in the screen, as undo keeps them; with a statement number, every cleared
 * entry shown becomes reconciled in it. */
std::vector<core::StateEdit> Edits(App& app, const Session& s, std::uint32_t statement) {
  std::vector<core::StateEdit> edits;
  for (const Item& it : s.items) {
    core::StateEdit e{it.record, app.states.Get(it.record), {}};
    e.after = e.before;
    const bool counted = it.cleared && (s.showLater || !it.later);
    if (statement && counted) {
      e.after.clearing = core::Clearing::Reconciled;
      e.after.statement = statement;
    } else {
      e.after.clearing = it.cleared ? core::Clearing::Cleared : core::Clearing::None;
      e.after.statement = 0;
    }
    if (!(e.after == e.before)) edits.push_back(std::move(e));
  }
  return edits;
}

void Apply(App& app, const std::vector<core::StateEdit>& edits) {
  for (const core::StateEdit& e : edits) app.states.Set(e.record, e.after);
}

/* The entries not reconciled yet, by date; those after the statement's date are marked later. */
std::vector<Item> UnreconciledItems(App& app, std::int16_t statementDate) {
  std::vector<Item> items;
  core::RecordBytes scratch;
  for (std::int64_t r = 1; r <= app.data.EntryCount(); ++r) {
    const core::Clearing c = app.states.ClearingOf(r);
    if (c == core::Clearing::Reconciled) continue;
    const std::uint8_t* b = app.data.RecordData(r, scratch);
    const std::int16_t day = core::EntryDateOf(b);
    items.push_back(Item{.record = r,
                         .date = day,
                         .effect = core::BalanceEffect(core::CheckNumberOf(b), core::AmountOf(b)),
                         .later = day > statementDate,
                         .cleared = c == core::Clearing::Cleared});
  }
  SortByDate(items);
  return items;
}

/* The rules above and below the list and the list's column heads. */
void DrawListFrame(App& app) {
  Line(app, kHeaderRow - 1, std::string(78, static_cast<char>(196)));
  std::string header = " C  Date        Number  Payee or memo";
  header.resize(54, ' ');
  Line(app, kHeaderRow, header + Right("Deposit", 11) + " " + Right("Withdrawal", 11));
  Line(app, kTotalsRow - 1, std::string(78, static_cast<char>(196)));
}

/* Esc: the cleared marks given in the screen are kept, as one undo step. */
void KeepMarks(App& app, const Session& s) {
  std::vector<core::StateEdit> edits = Edits(app, s, 0);
  if (edits.empty()) return;
  Apply(app, edits);
  const std::string what =
      "marking " + std::to_string(edits.size()) + (edits.size() == 1 ? " entry" : " entries") + " cleared or not";
  NoteStateChange(app, what, std::move(edits));
}

/* F10: the statement reconciled, after an adjustment entry for a difference when the user wants
 * one (its record number in `added`). True when the screen ends; false when it stays, with the
 * reason on the message row or nothing changed. */
bool Finish(App& app, Session& s, std::uint64_t version, std::int64_t& added) {
  if (app.data.Version() != version) {
    Line(app, kMessageRow, " Another program changed the checkbook meanwhile: leave and reconcile again.", kBright);
    return false;
  }
  if (s.Difference() != 0) {
    const std::int64_t d = s.Difference();
    const std::string amount = console::BalanceText(d > 0 ? d : -d);
    if (!Ask(app, " Difference " + console::BalanceText(d) + ". Add a " + (d > 0 ? "deposit" : "service charge") +
                      " of " + amount + " for it (Y/N) ? "))
      return false;
    const std::int64_t at = AddAdjustment(app, s);
    if (at == 0) return false;
    added = at;
    if (app.data.Version() != version) {
      // The file was read again for the new entry: the list's record numbers are no longer
      // certain, so no mark is given from it.
      ShowFailureBox(app, "The adjustment entry was added, but nothing was reconciled.",
                     "Another program changed the checkbook meanwhile. Reconcile again.");
      return true;
    }
    const Item it{.record = at, .date = s.statement.date, .effect = d, .later = false, .cleared = true};
    s.items.push_back(it);
    s.Count(it, 1);
  }
  const core::Statement statement = s.statement;
  std::vector<core::StateEdit> edits = Edits(app, s, static_cast<std::uint32_t>(app.states.Statements().size() + 1));
  app.states.AddStatement(statement);
  Apply(app, edits);
  NoteStateChange(app, "reconciling the statement of " + encoding::DayNumberToText(statement.date), std::move(edits),
                  statement);
  return true;
}

}  // namespace

std::optional<std::int64_t> BalanceFromText(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  std::int64_t whole = 0, cents = 0;
  int digits = 0, decimals = -1;
  for (const char c : text) {
    if (c == ',' && decimals < 0 && digits > 0) continue;
    if (c == '.' && decimals < 0) {
      decimals = 0;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (decimals >= 0) {
      if (++decimals > 2) return std::nullopt;
      cents = cents * 10 + (c - '0');
    } else {
      if (++digits > 12) return std::nullopt;
      whole = whole * 10 + (c - '0');
    }
  }
  if (digits == 0 && decimals <= 0) return std::nullopt;
  if (decimals == 1) cents *= 10;
  const std::int64_t value = whole * 100 + cents;
  return negative ? -value : value;
}

void ReconcileScreen(App& app) {
  if (!EnsureStates(app)) return;
  if (app.data.ReadOnly()) {
    ShowFailureBox(app, "Nothing can be reconciled.", app.data.ReadOnlyReason());
    return;
  }
  const core::Statement* last = app.states.LastStatement();
  Session s;
  s.opening = last ? last->balance : 0;
  std::int64_t added = 0;
  {
    SavedScreen saved(app, app.secondSave);
    console::DialogFrame(app.scr, kFrameTop, 1, 25, 80, 7, 0, kTitle, "");
    Line(app, kOpeningRow,
         last ? " Opening balance: " + console::BalanceText(last->balance) + ", from the statement of " +
                    encoding::DayNumberToText(last->date) + "."
              : " Opening balance: $0.00; no statement has been reconciled yet.");
    const std::string date = AskDate(app, last, app.states.Offered());
    if (date.empty()) return;
    s.statement.date = static_cast<std::int16_t>(encoding::DayNumberFromText(date));
    const std::optional<std::int64_t> balance = AskBalance(app, app.states.Offered(), s.statement.date);
    if (!balance) return;
    s.statement.balance = *balance;
    s.items = UnreconciledItems(app, s.statement.date);
    DrawListFrame(app);
    s.Show();
    DrawList(app, s);
    const std::uint64_t version = app.data.Version();
    for (;;) {
      const KeyCode k = PollWithClock(app);
      if (k == key::None) continue;
      if (k == key::Esc) {
        KeepMarks(app, s);
        break;
      }
      if (k == key::F10) {
        if (Finish(app, s, version, added)) break;
        continue;
      }
      if (k == key::Space && !s.shown.empty()) {
        Item& it = s.items[s.shown[s.at]];
        it.cleared = !it.cleared;
        s.Count(it, it.cleared ? 1 : -1);
      } else if (k == key::F5) {
        s.showLater = !s.showLater;
        s.Show();
      } else {
        Move(s, k);
      }
      DrawList(app, s);
    }
  }
  if (added) RedrawListingAllUnmarked(app, added);
}

}  // namespace balanz::regscreen
