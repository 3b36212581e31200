// Bank transactions against the checkbook: which are already entries, which become new entries,
// and the register's balance as the commands count it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/record.h"
#include "exchange/bank.h"
#include "exchange/text.h"

namespace balanz::exchange {

/* The kind of an entry as the register tells it: the credit test for deposits, the check number
 * for checks, the marker text for the rest (an unknown text counts as a transfer). */
core::EntryKind KindOf(const core::EntryRecord& r);
/* What an entry adds to the balance, in cents: a deposit its magnitude, every other entry minus
 * its amount. */
std::int64_t SignedCents(const core::EntryRecord& r);

/* The entry a bank transaction becomes; texts fitted as the entry forms store them. */
core::EntryRecord EntryFor(const BankTransaction& t, TextChanges& changes);

/* Days apart that an entry and a transaction may be dated and still match. */
inline constexpr int kMatchDays = 3;

struct Match {
  std::size_t transaction;  // index into the statement
  std::int64_t record;      // 1-based record number in the checkbook
};

struct ImportPlan {
  std::vector<core::EntryRecord> add;
  std::vector<std::size_t> addFrom;  // the transaction each added entry comes from
  std::vector<Match> matched;
  TextChanges changes;
};

/* Matches every transaction to at most one entry of the same kind and amount, dated within
 * kMatchDays (the nearest first), a check also by its number; each entry matches at most one
 * transaction. Indexed by amount, so a large checkbook is not compared pair by pair. */
std::vector<Match> MatchTransactions(std::span<const core::EntryRecord> book,
                                     std::span<const BankTransaction> statement);

ImportPlan PlanImport(std::span<const core::EntryRecord> book, std::span<const BankTransaction> statement);

}  // namespace balanz::exchange
