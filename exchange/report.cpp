#include "exchange/report.h"

#include <algorithm>
#include <ostream>

#include "core/register.h"
#include "encoding/dates.h"
#include "encoding/trim.h"
#include "encoding/visible.h"
#include "exchange/plan.h"
#include "exchange/reconcile.h"
#include "exchange/text.h"

namespace balanz::exchange {
namespace {

using core::EntryRecord;

std::string DateText(int day) { return encoding::DayNumberToText(day); }

// Cents right-aligned in twelve columns.
std::string AmountColumn(std::int64_t c) {
  std::string s = CentsText(c);
  if (s.size() < 12) s.insert(0, 12 - s.size(), ' ');
  return s;
}

std::string KindText(const EntryRecord& r, core::EntryKind k) {
  std::string text(core::Traits(k).name);
  if (k == core::EntryKind::Check) text += " " + std::to_string(r.CheckNumber);
  return text;
}

}  // namespace

std::string Counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string EntryLine(const EntryRecord& r) {
  const auto k = KindOf(r);
  std::string what = KindText(r, k);
  what.resize(std::max<std::size_t>(what.size(), 15), ' ');
  std::string line = "  " + DateText(r.EntryDate) + "  " + what + AmountColumn(core::BalanceEffect(r)) + "  ";
  const std::string text = k == core::EntryKind::Check ? FieldToUtf8(r.PayedTo) : FieldToUtf8(r.Memo);
  line += encoding::VisibleText(text);
  line.resize(encoding::TrimRight(line).size());
  return line;
}

std::string TransactionLine(const BankTransaction& t) {
  TextChanges ignored;
  return EntryLine(EntryFor(t, ignored));
}

void WriteImportSummary(std::ostream& out, std::string_view fileName, std::string_view formatName,
                        const Statement& st, const ImportPlan& plan) {
  const std::size_t read = st.transactions.size();
  out << fileName << ": " << Counted(static_cast<std::int64_t>(read), "transaction", "transactions") << " read ("
      << formatName << "); "
      << plan.add.size() << " new, " << plan.matched.size() << " already in the checkbook";
  if (st.skipped) out << ", " << st.skipped << " of zero amount left out";
  out << "\n";
  if (plan.changes.cut) out << "  " << Counted(plan.changes.cut, "text", "texts") << " cut to 39 characters\n";
  if (plan.changes.replaced)
    out << "  " << Counted(plan.changes.replaced, "text", "texts") << " with characters replaced";
  if (plan.changes.replaced && plan.changes.lacking)
    out << " (" << Counted(plan.changes.lacking, "character", "characters")
        << " the PC character set lacks, stored as ?)";
  if (plan.changes.replaced) out << "\n";
}

void WriteDryRun(std::ostream& out, const Statement& st, const ImportPlan& plan, std::int64_t count,
                 std::int64_t addingLimit) {
  const auto adding = static_cast<std::int64_t>(plan.add.size());
  if (!plan.add.empty()) {
    out << "Would add:\n";
    for (const auto& r : plan.add) out << EntryLine(r) << "\n";
  }
  if (!plan.matched.empty()) {
    out << "Already in the checkbook:\n";
    for (const auto& m : plan.matched)
      out << TransactionLine(st.transactions[m.transaction]) << "  = entry " << m.record << "\n";
  }
  if (count + adding > addingLimit && adding > 0)
    out << "The checkbook holds " << count << " entries: an import would be refused, "
        << std::max<std::int64_t>(0, addingLimit - count) << " of the " << adding << " new entries fit.\n";
  out << "Dry run: the checkbook was not changed.\n";
}

void WriteReconcileReport(std::ostream& out, const Reconciliation& r, std::span<const EntryRecord> book,
                          const Statement& st) {
  if (r.opening)
    out << "Opening balance on " << DateText(r.opening->date) << ":           " << AmountColumn(r.opening->balance)
        << "\n";
  out << "Statement ending balance on " << DateText(r.date) << ":  " << AmountColumn(r.ending) << "\n";
  out << "Register balance on " << DateText(r.date) << ":          " << AmountColumn(r.registerBalance) << "\n";
  out << "Outstanding (in the register, not on the statement): " << r.outstanding.size() << ", sum "
      << CentsText(r.outstandingSum) << "\n";
  for (std::size_t i : r.outstanding) out << EntryLine(book[i]) << "  (entry " << i + 1 << ")\n";
  if (!r.opening && !r.settled.empty()) {
    // Before the first statement reconciled nothing tells which older entries the bank has: they
    // are counted as settled, and the user is shown that they were.
    std::int64_t sum = 0;
    for (std::size_t i : r.settled) sum += core::BalanceEffect(book[i]);
    out << "Taken as settled (before the statement's days; none reconciled yet): " << r.settled.size() << ", sum "
        << CentsText(sum) << "\n";
  }
  out << "On the statement, missing from the register: " << r.missing.size() << ", sum "
      << CentsText(r.missingSum) << "\n";
  for (std::size_t i : r.missing) out << TransactionLine(st.transactions[i]) << "\n";
  out << "Difference:                                 " << AmountColumn(r.difference) << "\n";
  if (r.Reconciled())
    out << "Reconciled.\n";
  else if (r.difference != 0)
    out << "Not reconciled.\n";
  else
    out << "Not reconciled: " << Counted(static_cast<std::int64_t>(r.missing.size()), "transaction", "transactions")
        << " on the statement " << (r.missing.size() == 1 ? "is" : "are") << " missing from the register.\n";
}

}  // namespace balanz::exchange
