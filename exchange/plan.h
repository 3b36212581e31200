// Bank transactions against the checkbook: which are already entries, which become new entries,
// and the register's balance as the commands count it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/record.h"
#include "core/state.h"
#include "exchange/bank.h"
#include "exchange/text.h"

namespace balanz::exchange {

/* The kind of an entry as the register tells it: the credit test for deposits, the check number
 * for checks, the marker text for the rest (an unknown text counts as a transfer). */
core::EntryKind KindOf(const core::EntryRecord& r);

/* The entry a bank transaction becomes; texts fitted as the entry forms store them. */
core::EntryRecord EntryFor(const BankTransaction& t, TextChanges& changes);

/* How far an entry's date may lie from the bank's date of a transaction it matches: days before
 * the bank's date, and days after it. A check is known by its number and amount, and may reach
 * the bank long after it was written; other withdrawals (card payments, transfers) are often
 * posted days late; deposits are posted within days. */
struct MatchWindow {
  int before, after;
};
inline constexpr MatchWindow kCheckWindow{180, 180};
inline constexpr MatchWindow kWithdrawalWindow{10, 3};
inline constexpr MatchWindow kDepositWindow{5, 3};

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

/* Matches every transaction to at most one entry of the same amount dated within its window (the
 * nearest first): a check by its number, a deposit to a deposit, any other withdrawal to an ATM
 * withdrawal, a service charge or a transfer alike (the bank cannot tell how the user entered
 * it). Each entry matches at most one transaction, and the transactions are taken in date order.
 * O((entries + transactions) log entries), whatever repeats. */
std::vector<Match> MatchTransactions(std::span<const core::EntryRecord> book,
                                     std::span<const BankTransaction> statement,
                                     std::span<const std::uint8_t> usable = {});

/* The same, the bank's ids first: a transaction whose id (of its account) an entry carries is that
 * entry, and a transaction with an id never matches an entry that carries another id of the same
 * account; the rules above hold for the rest. usable, when given, says by entry (0-based) which
 * entries may match at all. */
std::vector<Match> MatchWithBankIds(std::span<const core::EntryRecord> book, std::span<const BankTransaction> statement,
                                    const core::EntryStates& states, std::span<const std::uint8_t> usable = {});

/* What an import adds: every transaction that matches no entry (MatchWithBankIds) and whose bank
 * id no entry carries already. */
ImportPlan PlanImport(std::span<const core::EntryRecord> book, std::span<const BankTransaction> statement,
                      const core::EntryStates& states);

}  // namespace balanz::exchange
