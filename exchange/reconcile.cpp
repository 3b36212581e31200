#include "exchange/reconcile.h"

#include <algorithm>
#include <ostream>

#include "core/datafile.h"
#include "core/register.h"
#include "encoding/dates.h"
#include "exchange/book.h"
#include "exchange/commands.h"
#include "exchange/fields.h"
#include "exchange/plan.h"
#include "exchange/report.h"
#include "exchange/statement_file.h"

namespace balanz::exchange {
namespace {

using core::EntryRecord;

// A balance is the sum of many entries, so it may reach far beyond the largest amount of one.
constexpr std::int64_t kLargestBalance = kLargestCents * 100;

// The balance and date named on the command line; Done when both are valid or both absent, else the
// usage status with the reason on err.
Status GivenBalance(const ReconcileOptions& options, std::optional<std::int64_t>& balance,
                    std::optional<std::int16_t>& date, std::ostream& err) {
  if (options.balance.has_value() != options.date.has_value()) {
    err << "balanz: --balance and --date go together\n";
    return Status::Usage;
  }
  if (!options.balance) return Status::Done;
  balance = ParseCents(*options.balance);
  const std::string& d = *options.date;
  if (d.size() == 10 && d[2] == '-' && d[5] == '-') date = ParseDate(d, "mdy");
  if (!balance || *balance > kLargestBalance || *balance < -kLargestBalance) {
    err << "balanz: --balance takes an amount such as 1234.56\n";
    return Status::Usage;
  }
  if (!date) {
    err << "balanz: --date takes a date MM-DD-YYYY from 01-01-1900 to 11-17-2065\n";
    return Status::Usage;
  }
  return Status::Done;
}

}  // namespace

Reconciliation Reconcile(std::span<const EntryRecord> book, const Statement& st, std::int64_t ending, int date,
                         const core::EntryStates& states) {
  Reconciliation r;
  r.date = date;
  r.ending = ending;
  if (const core::Statement* last = states.LastStatement()) r.opening = *last;
  int first = st.firstDay.value_or(date);
  for (const auto& t : st.transactions) first = std::min<int>(first, t.date);
  r.matches = MatchWithBankIds(book, st.transactions, states);
  std::vector<std::uint8_t> entryMatched(book.size(), 0), txMatched(st.transactions.size(), 0);
  for (const auto& m : r.matches) {
    entryMatched[static_cast<std::size_t>(m.record - 1)] = 1;
    txMatched[m.transaction] = 1;
  }
  std::int64_t clearedSum = 0;
  for (std::size_t i = 0; i < book.size(); ++i) {
    if (book[i].EntryDate > date) continue;
    const std::int64_t cents = core::BalanceEffect(book[i]);
    r.registerBalance += cents;
    // An entry reconciled before belongs to an earlier statement, matched or not.
    if (states.ClearingOf(static_cast<std::int64_t>(i + 1)) == core::Clearing::Reconciled) continue;
    if (entryMatched[i]) {
      r.cleared.push_back(i);
      clearedSum += cents;
    } else if (r.opening || book[i].EntryDate >= first) {
      r.outstanding.push_back(i);
      r.outstandingSum += cents;
    } else {
      r.settled.push_back(i);
    }
  }
  for (std::size_t i = 0; i < st.transactions.size(); ++i) {
    if (txMatched[i] || st.transactions[i].date > date) continue;
    r.missing.push_back(i);
    r.missingSum += st.transactions[i].cents;
  }
  r.difference =
      r.opening ? ending - (r.opening->balance + clearedSum) : ending - (r.registerBalance - r.outstandingSum);
  return r;
}

namespace {

/* The result kept, as the Reconcile screen's finish keeps it: the entries the statement holds
 * (and, at the first statement, the older ones taken as settled) reconciled in it, with the
 * bank's ids, and the statement kept. */
void MarkReconciled(core::EntryStates& states, const Reconciliation& r, const Statement& st) {
  const std::uint32_t number = states.AddStatement({static_cast<std::int16_t>(r.date), r.ending});
  for (std::size_t i : r.cleared)
    states.SetClearing(static_cast<std::int64_t>(i + 1), core::Clearing::Reconciled, number);
  for (std::size_t i : r.settled)
    states.SetClearing(static_cast<std::int64_t>(i + 1), core::Clearing::Reconciled, number);
  for (const Match& m : r.matches) {
    core::EntryState s = states.Get(m.record);
    const BankTransaction& t = st.transactions[m.transaction];
    if (!s.bankId.empty() || t.id.empty()) continue;
    s.bankId = t.id;
    s.account = t.account;
    states.Set(m.record, s);
  }
}

}  // namespace

Status RunReconcile(const std::filesystem::path& dataFile, const ReconcileOptions& options, std::ostream& out,
                    std::ostream& err) {
  if (!StatementOptionsValid("reconcile", options.format, options.csv, err)) return Status::Usage;
  std::optional<std::int64_t> givenBalance;
  std::optional<std::int16_t> givenDate;
  if (const Status status = GivenBalance(options, givenBalance, givenDate, err); status != Status::Done) return status;
  Statement st;
  Format used = Format::Auto;
  if (!ReadStatement({options.statement, options.format, options.csv, options.account}, st, used, "", err))
    return Status::Failed;
  if (!givenBalance && !(st.endingBalance && st.balanceDate)) {
    err << "balanz: the statement gives no ending balance: name it with --balance AMOUNT --date MM-DD-YYYY\n";
    return Status::Usage;
  }
  const std::int64_t ending = givenBalance ? *givenBalance : *st.endingBalance;
  const int date = givenDate ? *givenDate : *st.balanceDate;
  std::vector<EntryRecord> book;
  core::EntryStates states;
  core::DataFile file;
  // --mark keeps the result under the checkbook's lock, over the very records compared.
  if (options.mark ? !OpenBookForChange(dataFile, file, book, states, "; nothing marked", err)
                   : !ReadBook(dataFile, book, states, err))
    return Status::Failed;
  if (const core::Statement* last = states.LastStatement(); last && date <= last->date) {
    err << "balanz: the statement must close after " << encoding::DayNumberToText(last->date)
        << ", the last one reconciled\n";
    return Status::Failed;
  }
  const Reconciliation r = Reconcile(book, st, ending, date, states);
  WriteReconcileReport(out, r, book, st);
  if (!r.Reconciled()) {
    if (options.mark) out << "Nothing marked.\n";
    return Status::Failed;
  }
  if (options.mark) {
    MarkReconciled(states, r, st);
    if (auto res = states.Save(file); !res) {
      err << "balanz: the statement reconciles, but it could not be kept: " << res.error << "\n";
      return Status::Failed;
    }
    const auto marked = static_cast<std::int64_t>(r.cleared.size() + r.settled.size());
    out << "Marked " << Counted(marked, "entry", "entries") << " reconciled in the statement of "
        << encoding::DayNumberToText(r.date) << ".\n";
  }
  return Status::Done;
}

}  // namespace balanz::exchange
