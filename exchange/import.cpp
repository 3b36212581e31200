// The import command: a statement's new transactions added to the checkbook, all or nothing.
#include <algorithm>
#include <ostream>

#include "core/atomic_file.h"
#include "core/datafile.h"
#include "encoding/visible.h"
#include "exchange/book.h"
#include "exchange/commands.h"
#include "exchange/plan.h"
#include "exchange/report.h"
#include "exchange/statement_file.h"

namespace balanz::exchange {

using core::EntryRecord;

namespace {

/* Marks a record cleared (unless it is reconciled) with the transaction's bank id, when it has
 * none of its own. */
void Clear(core::EntryStates& states, std::int64_t record, const BankTransaction& t) {
  core::EntryState s = states.Get(record);
  if (s.clearing == core::Clearing::None) s.clearing = core::Clearing::Cleared;
  if (s.bankId.empty() && !t.id.empty()) {
    s.bankId = t.id;
    s.account = t.account;
  }
  states.Set(record, s);
}

void KeepBankStates(core::EntryStates& states, const Statement& st, const ImportPlan& plan, std::int64_t count) {
  for (const Match& m : plan.matched) Clear(states, m.record, st.transactions[m.transaction]);
  for (std::size_t i = 0; i < plan.addFrom.size(); ++i)
    Clear(states, count + static_cast<std::int64_t>(i) + 1, st.transactions[plan.addFrom[i]]);
  if (st.endingBalance && st.balanceDate) states.SetOffered(core::Statement{*st.balanceDate, *st.endingBalance});
}

}  // namespace

Status RunImport(const std::filesystem::path& dataFile, const ImportOptions& options, std::ostream& out,
                 std::ostream& err) {
  if (!StatementOptionsValid("import", options.format, options.csv, err)) return Status::Usage;
  Statement st;
  Format used = Format::Auto;
  if (!ReadStatement({options.file, options.format, options.csv, options.account}, st, used, "; nothing imported", err))
    return Status::Failed;
  core::DataFile file;
  std::vector<EntryRecord> book;
  core::EntryStates states;
  if (options.dryRun ? !ReadBook(dataFile, book, states, err)
                     : !OpenBookForChange(dataFile, file, book, states, "; nothing imported", err))
    return Status::Failed;
  const ImportPlan plan = PlanImport(book, st.transactions, states);
  WriteImportSummary(out, encoding::VisibleText(options.file.filename().string()), FormatName(used), st, plan);
  const auto count = static_cast<std::int64_t>(book.size());
  const auto adding = static_cast<std::int64_t>(plan.add.size());
  const bool tooMany = count + adding > kAddingLimit && adding > 0;
  if (options.dryRun) {
    WriteDryRun(out, st, plan, count, kAddingLimit);
    return tooMany ? Status::Failed : Status::Done;  // a dry run ends as the import would
  }
  if (tooMany) {
    err << "balanz: the checkbook holds " << count << " entries and takes at most " << kAddingLimit << ": only "
        << std::max<std::int64_t>(0, kAddingLimit - count) << " of the " << adding
        << " new entries would fit; nothing imported\n";
    return Status::Failed;
  }
  core::FileResult kept;
  {
    // The checkbook first, then its state file, then their folder flushed once for both: a crash
    // before that flush loses the import whole or only the change of state, and the import is
    // told only once both are on the disk.
    core::GroupedFolderFlush flush;
    if (auto r = AppendRecords(file, plan.add); !r) {
      err << "balanz: cannot write the checkbook: " << r.error << "; nothing imported\n";
      return Status::Failed;
    }
    // The bank has every transaction of its file: the new entries and the ones they matched are
    // cleared, and keep the bank's id so that the next download knows them by it.
    KeepBankStates(states, st, plan, count);
    kept = states.Save(file);
  }
  out << "Imported " << adding << " entr" << (adding == 1 ? "y" : "ies") << "; the checkbook holds "
      << count + adding << ".\n";
  if (!kept) {
    err << "balanz: the entries were imported, but which ones the bank has cleared could not be kept: " << kept.error
        << "\n";
    return Status::Failed;
  }
  return Status::Done;
}

}  // namespace balanz::exchange
