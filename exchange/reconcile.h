// The checkbook against a bank statement: which entries the bank has not seen yet, which of its
// transactions the register lacks, and what is left over. A pure function of the two.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <optional>

#include "core/record.h"
#include "core/state.h"
#include "exchange/bank.h"
#include "exchange/plan.h"

namespace balanz::exchange {

struct Reconciliation {
  int date = 0;                       // the day the statement's ending balance is of
  std::int64_t ending = 0;            // the statement's ending balance, cents
  std::int64_t registerBalance = 0;   // the register's balance on that day
  std::vector<std::size_t> outstanding;  // entries (0-based) in the statement's days it lacks
  std::int64_t outstandingSum = 0;
  std::vector<std::size_t> missing;   // statement transactions (0-based) the register lacks
  std::int64_t missingSum = 0;
  std::int64_t difference = 0;        // ending - (register balance - outstanding)
  // With the entries' states:
  std::optional<core::Statement> opening;  // the last statement reconciled, the balance started from
  std::vector<std::size_t> cleared;        // entries (0-based) the statement holds, not reconciled before
  std::vector<std::size_t> settled;        // before any statement: older entries taken as settled
  std::vector<Match> matches;              // every transaction matched, and its entry
  // Reconciled when the register holds every transaction of the statement and the balances agree:
  // transactions the register lacks may sum to nothing and still be missing.
  bool Reconciled() const { return difference == 0 && missing.empty(); }
};

/* The statement covers the days up to `date`; entries and transactions after it are left out, and
 * transactions are matched to entries by bank id first. From the last statement reconciled: its
 * ending balance is the opening one, and every entry not reconciled up to `date` that the
 * statement does not hold is outstanding, whatever its age. Before the first statement is
 * reconciled, the statement covers the days from its start (or its first transaction): older
 * entries are taken as settled on earlier statements. */
Reconciliation Reconcile(std::span<const core::EntryRecord> book, const Statement& st, std::int64_t ending,
                         int date, const core::EntryStates& states);

}  // namespace balanz::exchange
