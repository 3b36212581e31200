#include "core/sort.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace balanz::core {
namespace {

/* The check number's magnitude as decimal digits, blanks after them up to 10 characters. */
std::string MagnitudeText(std::int16_t checkNumber) {
  std::string text = std::to_string(std::abs(static_cast<std::int32_t>(checkNumber)));
  text.resize(10, ' ');
  return text;
}

/* Byte by byte by character code, so capitals come before small letters. */
int CompareBytes(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

/* A record's place in the sort: the start of its SortKey packed so that comparing two of them
 * as numbers compares those keys - the date (offset to be unsigned), the first 5 characters of
 * the number text (a magnitude has at most 5 digits; the rest is blanks for every record) and
 * the first character of PayedTo - and the record it stands for. */
struct Item {
  std::uint64_t head;
  std::uint32_t record;  // 0-based
};

std::uint64_t KeyHead(const std::uint8_t* b) {
  std::uint64_t head = static_cast<std::uint16_t>(EntryDateOf(b) + 32768);
  char digits[8];
  const int len =
      static_cast<int>(std::to_chars(digits, digits + sizeof digits, std::abs(static_cast<int>(CheckNumberOf(b)))).ptr - digits);
  for (int i = 0; i < 5; ++i) head = head << 8 | static_cast<std::uint8_t>(i < len ? digits[i] : ' ');
  return head << 8 | b[kPayedToOffset];
}

}  // namespace

int CompareSortKey(const EntryRecord& a, const EntryRecord& b) {
  if (a.EntryDate != b.EntryDate) return a.EntryDate < b.EntryDate ? -1 : 1;
  if (int c = CompareBytes(MagnitudeText(a.CheckNumber), MagnitudeText(b.CheckNumber))) return c;
  if (int c = CompareBytes(Fit40(a.PayedTo), Fit40(b.PayedTo))) return c;
  return CompareBytes(Fit40(a.Memo), Fit40(b.Memo));
}

namespace {

/* The sort over n records: whole points at the first, last at the last (which may stand apart,
 * completed from a partial record). */
std::optional<DateOrder> OrderOf(const std::uint8_t* whole, const std::uint8_t* last, std::size_t n,
                                 const std::function<bool()>& onPass) {
  auto bytesOf = [&](std::uint32_t r) { return r + 1 == n ? last : whole + std::size_t{r} * kRecordSize; };
  std::vector<Item> items(n);
  for (std::size_t i = 0; i < n; ++i) items[i] = {KeyHead(bytesOf(static_cast<std::uint32_t>(i))), static_cast<std::uint32_t>(i)};
  auto greater = [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head > b.head;
    return std::memcmp(bytesOf(a.record) + kPayedToOffset, bytesOf(b.record) + kPayedToOffset, 2 * kTextSize) > 0;
  };

  // The exchange passes of one gap sort each chain of records a gap apart, exchanging only
  // neighbours in the chain whose keys are in the wrong order: that is a stable sort of each
  // chain, which an insertion by the same comparison makes in one go. Each pass moves a record
  // one place past one record of greater key before it, so the passes that exchange something
  // are as many as the most such records any record has before it; one more finds nothing.
  DateOrder result;
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    std::size_t mostPassed = 0;
    for (std::size_t i = gap; i < n; ++i) {
      const Item x = items[i];
      std::size_t j = i;
      while (j >= gap && greater(items[j - gap], x)) {
        items[j] = items[j - gap];
        j -= gap;
      }
      items[j] = x;
      mostPassed = std::max(mostPassed, (i - j) / gap);
    }
    if (mostPassed > 0) result.moved = true;
    for (std::size_t pass = 0; pass <= mostPassed; ++pass)
      if (onPass && !onPass()) return std::nullopt;
  }
  result.order.resize(n);
  for (std::size_t i = 0; i < n; ++i) result.order[i] = std::int64_t{items[i].record} + 1;
  return result;
}

}  // namespace

std::optional<DateOrder> SortOrderByDate(const DataFile& data, const std::function<bool()>& onPass) {
  const auto n = static_cast<std::size_t>(data.EntryCount());
  RecordBytes partial;
  const std::uint8_t* last = n > 0 ? data.RecordData(static_cast<std::int64_t>(n), partial) : nullptr;
  return OrderOf(reinterpret_cast<const std::uint8_t*>(data.Bytes().data()), last, n, onPass);
}

bool ShellSortByDate(std::vector<EntryRecord>& records, const std::function<void()>& onPass) {
  std::string bytes;
  bytes.reserve(records.size() * kRecordSize);
  for (const EntryRecord& r : records) {
    const RecordBytes b = EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = records.size();
  const std::uint8_t* last = n > 0 ? first + (n - 1) * kRecordSize : nullptr;
  const std::optional<DateOrder> sorted = OrderOf(first, last, n, [&] {
    if (onPass) onPass();
    return true;
  });
  std::vector<EntryRecord> out;
  out.reserve(records.size());
  for (std::int64_t r : sorted->order) out.push_back(std::move(records[static_cast<std::size_t>(r - 1)]));
  records = std::move(out);
  return sorted->moved;
}

}  // namespace balanz::core
