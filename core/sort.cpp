#include "core/sort.h"

#include <cstdint>
#include <cstdlib>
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

}  // namespace

int CompareSortKey(const EntryRecord& a, const EntryRecord& b) {
  if (a.EntryDate != b.EntryDate) return a.EntryDate < b.EntryDate ? -1 : 1;
  if (int c = CompareBytes(MagnitudeText(a.CheckNumber), MagnitudeText(b.CheckNumber))) return c;
  if (int c = CompareBytes(Fit40(a.PayedTo), Fit40(b.PayedTo))) return c;
  return CompareBytes(Fit40(a.Memo), Fit40(b.Memo));
}

bool ShellSortByDate(std::vector<EntryRecord>& records, const std::function<void()>& onPass) {
  const std::size_t n = records.size();
  bool moved = false;
  for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
    std::size_t last;
    do {
      if (onPass) onPass();
      last = 0;
      for (std::size_t i = 1; i + gap <= n; ++i) {
        if (CompareSortKey(records[i - 1], records[i + gap - 1]) > 0) {
          std::swap(records[i - 1], records[i + gap - 1]);
          last = i;
          moved = true;
        }
      }
    } while (last != 0);
  }
  return moved;
}

}  // namespace balanz::core
