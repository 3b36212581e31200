#include "encoding/cents.h"

#include <charconv>

namespace balanz::encoding {

void AppendCents(std::string& out, std::int64_t cents, std::string_view currency) {
  // The magnitude without overflow at the most negative value.
  const std::uint64_t m =
      cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  if (cents < 0) out += '-';
  out += currency;
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, m / 100).ptr;
  out.append(digits, end);
  out += '.';
  out += static_cast<char>('0' + m % 100 / 10);
  out += static_cast<char>('0' + m % 10);
}

std::string CentsText(std::int64_t cents, std::string_view currency) {
  std::string out;
  AppendCents(out, cents, currency);
  return out;
}

}  // namespace balanz::encoding
