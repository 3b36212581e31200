#include "core/register.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace balanz::core {
namespace {

/* How many records a pass reads between two reports of its progress. */
constexpr std::int64_t kProgressStep = 4096;

bool ListsKind(const Filters& f, EntryKind kind) {
  // The filter of each kind, in the order of EntryKind.
  constexpr bool Filters::*kShown[] = {&Filters::ShowDeposits, &Filters::ShowATMs, &Filters::ShowCheckEntries,
                                       &Filters::ShowServiceCharges, &Filters::ShowETFs};
  static_assert(std::size(kShown) == std::size(kKinds));
  return f.*kShown[static_cast<int>(kind)];
}

/* Calls perRecord(n, bytes) for every record of the file in order, reporting progress every
 * kProgressStep records and at the end; false when progress said stop. */
template <class PerRecord>
bool EachRecord(const DataFile& data, const Progress& progress, PerRecord perRecord) {
  const std::int64_t n = data.EntryCount();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.Bytes().data());
  const auto wholeRecords = static_cast<std::int64_t>(data.Length() / kRecordSize);
  RecordBytes scratch;
  for (std::int64_t from = 1; from <= n; from += kProgressStep) {
    const std::int64_t to = std::min(n, from + kProgressStep - 1);
    for (std::int64_t r = from; r <= to; ++r)
      perRecord(r, r <= wholeRecords ? bytes + (r - 1) * kRecordSize : data.RecordData(r, scratch));
    if (progress && !progress(to, n)) return false;
  }
  return true;
}

}  // namespace

void ListEveryEntry(Register& reg, std::int64_t entryCount) {
  reg.filters = Filters{};
  reg.index.resize(static_cast<std::size_t>(std::max<std::int64_t>(entryCount, 0)));
  std::iota(reg.index.begin(), reg.index.end(), std::int64_t{1});
  if (static_cast<std::int64_t>(reg.leftOut.size()) > entryCount) reg.leftOut.resize(static_cast<std::size_t>(entryCount));
}

void CountEveryEntry(Register& reg, std::int64_t entryCount) {
  reg.leftOut.assign(static_cast<std::size_t>(entryCount), 0);
}

bool ListFiltered(Register& reg, const DataFile& data, const Progress& progress) {
  std::vector<std::int64_t> listed;
  listed.reserve(static_cast<std::size_t>(data.EntryCount()));
  const Filters f = reg.filters;
  const bool done = EachRecord(data, progress, [&](std::int64_t r, const std::uint8_t* b) {
    if (ListsKind(f, KindByMarker(PayedToOf(b)))) listed.push_back(r);
  });
  if (!done) return false;
  reg.index = std::move(listed);
  return true;
}

std::int64_t BalanceEffect(std::int16_t checkNumber, std::int32_t amount) {
  const std::int64_t a = amount;
  if (checkNumber == -1) return a < 0 ? -a : a;
  return -a;
}

std::optional<std::vector<AmountChange>> ComputeBalance(Register& reg, const DataFile& data, const Progress& progress) {
  std::vector<AmountChange> rewrite;
  std::int64_t balance = 0;
  std::int16_t maxCheck = reg.MaxCheckNumber;
  const bool done = EachRecord(data, progress, [&](std::int64_t r, const std::uint8_t* b) {
    const std::int16_t number = CheckNumberOf(b);
    if (number > maxCheck) maxCheck = number;
    if (!reg.InBalance(r)) return;
    const std::int32_t amount = AmountOf(b);
    if (number == -1 && amount < 0 && amount != std::numeric_limits<std::int32_t>::min())
      rewrite.push_back({r, -amount});
    balance += BalanceEffect(number, amount);
  });
  if (!done) return std::nullopt;
  reg.AccountBalance = balance;
  reg.MaxCheckNumber = maxCheck;
  return rewrite;
}

}  // namespace balanz::core
