#include "exchange/plan.h"

#include <algorithm>
#include <map>
#include <set>

#include "core/register.h"

namespace balanz::exchange {

using core::EntryKind;
using core::EntryRecord;

EntryKind KindOf(const EntryRecord& r) {
  if (r.CheckNumber == -1) return EntryKind::Deposit;
  if (r.CheckNumber > 0) return EntryKind::Check;
  const EntryKind k = core::KindByMarker(r);
  return k == EntryKind::Check || k == EntryKind::Deposit ? EntryKind::ETF : k;
}

namespace {

EntryKind KindOf(const BankTransaction& t) {
  // Money in is a deposit even when the bank names a check (a check paid in).
  if (t.cents > 0) return EntryKind::Deposit;
  if (t.type == BankType::Check && t.checkNumber > 0) return EntryKind::Check;
  if (t.type == BankType::ATM) return EntryKind::ATM;
  if (t.type == BankType::ServiceCharge) return EntryKind::ServiceCharge;
  return EntryKind::ETF;
}

}  // namespace

EntryRecord EntryFor(const BankTransaction& t, TextChanges& changes) {
  EntryRecord r;
  const EntryKind k = KindOf(t);
  const std::int64_t magnitude = t.cents < 0 ? -t.cents : t.cents;
  r.Amount = static_cast<std::int32_t>(magnitude);
  r.EntryDate = t.date;
  if (k == EntryKind::Check) {
    r.CheckNumber = t.checkNumber;
    r.PayedTo = core::Fit40(ToRecordText(t.payee, changes));
    r.Memo = core::Fit40(ToRecordText(t.memo, changes));
  } else {
    r.CheckNumber = core::Traits(k).checkNumber;
    r.PayedTo = core::Fit40(core::Traits(k).marker);
    // The payee field holds the kind's marker, so the bank's name for it goes into the memo.
    // A memo that begins with the name is the same text, whole (a name is cut where a memo is not).
    std::string memo = t.payee;
    if (!t.memo.empty() && t.memo.rfind(t.payee, 0) == 0) memo = t.memo;
    else if (!t.memo.empty()) memo = memo.empty() ? t.memo : memo + " - " + t.memo;
    r.Memo = core::Fit40(ToRecordText(memo, changes));
  }
  return r;
}

namespace {

// What a transaction or entry can match: its class (a check by its number, a deposit, another
// withdrawal) and its signed amount.
struct MatchKey {
  int cls;  // -1: a deposit, 0: a withdrawal that is no check, n > 0: check number n
  std::int64_t cents;
  auto operator<=>(const MatchKey&) const = default;
};

MatchKey KeyOf(EntryKind kind, int checkNumber, std::int64_t cents) {
  if (kind == EntryKind::Deposit) return {-1, cents};
  if (kind == EntryKind::Check) return {checkNumber, cents};
  return {0, cents};
}

MatchWindow WindowOf(const MatchKey& k) {
  return k.cls > 0 ? kCheckWindow : k.cls < 0 ? kDepositWindow : kWithdrawalWindow;
}

// The entries still free for one key, by date and then record number.
using Free = std::set<std::pair<int, std::int64_t>>;

// The free entry nearest the day within the window (the earlier one of two as near), or none.
Free::iterator Nearest(Free& free, int day, MatchWindow w) {
  const auto after = free.lower_bound({day, 0});
  auto best = free.end();
  if (after != free.end() && after->first - day <= w.after) best = after;
  if (after != free.begin()) {
    const int before = std::prev(after)->first;
    if (day - before <= w.before && (best == free.end() || day - before <= best->first - day))
      best = free.lower_bound({before, 0});
  }
  return best;
}

}  // namespace

std::vector<Match> MatchTransactions(std::span<const EntryRecord> book, std::span<const BankTransaction> statement,
                                     std::span<const std::uint8_t> usable) {
  std::map<MatchKey, Free> free;
  for (const auto& t : statement) free.try_emplace(KeyOf(KindOf(t), t.checkNumber, t.cents));
  for (std::size_t i = 0; i < book.size(); ++i) {
    if (i < usable.size() && !usable[i]) continue;
    const auto it = free.find(KeyOf(KindOf(book[i]), book[i].CheckNumber, core::BalanceEffect(book[i])));
    if (it != free.end()) it->second.emplace(book[i].EntryDate, static_cast<std::int64_t>(i + 1));
  }
  // Transactions in date order, so that an earlier transaction takes the earlier entry.
  std::vector<std::size_t> order(statement.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return statement[a].date < statement[b].date; });
  std::vector<Match> matches;
  for (std::size_t ti : order) {
    const BankTransaction& t = statement[ti];
    const MatchKey key = KeyOf(KindOf(t), t.checkNumber, t.cents);
    Free& entries = free[key];
    const auto nearest = Nearest(entries, t.date, WindowOf(key));
    if (nearest == entries.end()) continue;
    matches.push_back({ti, nearest->second});
    entries.erase(nearest);
  }
  std::sort(matches.begin(), matches.end(),
            [](const Match& a, const Match& b) { return a.transaction < b.transaction; });
  return matches;
}

namespace {

/* The entries of the book that carry a bank id: each by its account and id, and those of each
 * account. */
struct CarriedIds {
  std::map<std::pair<std::string_view, std::string_view>, std::int64_t> byId;
  std::map<std::string_view, std::vector<std::int64_t>> byAccount;
};

CarriedIds CarriedIdsOf(const core::EntryStates& states, std::size_t entries) {
  CarriedIds carried;
  for (const auto& b : states.BankIds()) {
    if (b.record < 1 || b.record > static_cast<std::int64_t>(entries)) continue;
    carried.byId.emplace(std::pair{b.account, b.id}, b.record);
    carried.byAccount[b.account].push_back(b.record);
  }
  return carried;
}

}  // namespace

std::vector<Match> MatchWithBankIds(std::span<const EntryRecord> book, std::span<const BankTransaction> statement,
                                    const core::EntryStates& states, std::span<const std::uint8_t> usable) {
  std::vector<std::uint8_t> open(book.size(), 1);
  for (std::size_t i = 0; i < book.size() && i < usable.size(); ++i) open[i] = usable[i];
  const CarriedIds carried = CarriedIdsOf(states, book.size());
  std::vector<Match> matches;
  // Transactions still to match: those with an id, by account, then those without one.
  std::map<std::string_view, std::vector<std::size_t>> withId;
  std::vector<std::size_t> withoutId;
  for (std::size_t i = 0; i < statement.size(); ++i) {
    const BankTransaction& t = statement[i];
    if (t.id.empty()) {
      withoutId.push_back(i);
      continue;
    }
    const auto it = carried.byId.find({t.account, t.id});
    if (it != carried.byId.end() && open[static_cast<std::size_t>(it->second - 1)]) {
      matches.push_back({i, it->second});
      open[static_cast<std::size_t>(it->second - 1)] = 0;
    } else if (it == carried.byId.end()) {
      withId[t.account].push_back(i);
    }
    // An id already carried by an entry that may not match now is that entry's still: it is
    // neither matched again nor added.
  }
  auto matchGroup = [&](const std::vector<std::size_t>& group, std::vector<std::uint8_t> mask) {
    if (group.empty()) return;
    std::vector<BankTransaction> part;
    part.reserve(group.size());
    for (std::size_t i : group) part.push_back(statement[i]);
    for (const Match& m : MatchTransactions(book, part, mask)) {
      matches.push_back({group[m.transaction], m.record});
      open[static_cast<std::size_t>(m.record - 1)] = 0;
    }
  };
  for (const auto& [account, group] : withId) {
    std::vector<std::uint8_t> mask = open;
    if (const auto c = carried.byAccount.find(account); c != carried.byAccount.end())
      for (std::int64_t r : c->second) mask[static_cast<std::size_t>(r - 1)] = 0;
    matchGroup(group, std::move(mask));
  }
  matchGroup(withoutId, open);
  std::sort(matches.begin(), matches.end(),
            [](const Match& a, const Match& b) { return a.transaction < b.transaction; });
  return matches;
}

ImportPlan PlanImport(std::span<const EntryRecord> book, std::span<const BankTransaction> statement,
                      const core::EntryStates& states) {
  ImportPlan plan;
  plan.matched = MatchWithBankIds(book, statement, states);
  std::vector<std::uint8_t> isMatched(statement.size(), 0);
  for (const auto& m : plan.matched) isMatched[m.transaction] = 1;
  // A transaction whose id an entry already carries is that entry, even where it could not match
  // now: it is never added twice.
  std::set<std::pair<std::string_view, std::string_view>> known;
  for (const auto& b : states.BankIds())
    if (b.record <= static_cast<std::int64_t>(book.size())) known.emplace(b.account, b.id);
  for (std::size_t i = 0; i < statement.size(); ++i) {
    if (isMatched[i]) continue;
    if (!statement[i].id.empty() && known.count({statement[i].account, statement[i].id})) continue;
    plan.add.push_back(EntryFor(statement[i], plan.changes));
    plan.addFrom.push_back(i);
  }
  return plan;
}

}  // namespace balanz::exchange
