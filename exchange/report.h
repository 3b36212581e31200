// The text the commands print: entry lines, the import summary and dry-run lists, and the
// reconcile report. Text read from files is shown without control characters.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "core/record.h"
#include "exchange/bank.h"
#include "exchange/plan.h"

namespace balanz::exchange {

struct Reconciliation;

/* "1 entry", "2 entries": a count and its word. */
std::string Counted(std::int64_t n, std::string_view one, std::string_view many);

/* "  01-05-2024  check 1001          -120.50  Acme & Sons": an entry as the reports list it. */
std::string EntryLine(const core::EntryRecord& r);
/* A bank transaction as the entry it becomes. */
std::string TransactionLine(const BankTransaction& t);

/* The first lines of an import: what was read and what is new. */
void WriteImportSummary(std::ostream& out, std::string_view fileName, std::string_view formatName,
                        const Statement& st, const ImportPlan& plan);
/* What a dry run would add and what is already in the checkbook; book holds `count` entries. */
void WriteDryRun(std::ostream& out, const Statement& st, const ImportPlan& plan, std::int64_t count,
                 std::int64_t addingLimit);
/* The reconcile report of the checkbook against a statement. */
void WriteReconcileReport(std::ostream& out, const Reconciliation& r, std::span<const core::EntryRecord> book,
                          const Statement& st);

}  // namespace balanz::exchange
