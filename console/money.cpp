#include "console/money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "encoding/cents.h"

namespace balanz::console {
namespace {

/* What a mask asks for. */
struct MaskShape {
  bool plus = false;              // "+": show a plus sign for values that are not negative
  bool dollar = false;            // a floating "$" left of the first digit
  bool stars = false;             // fill with "*" instead of blanks
  bool point = false;
  bool integerPositions = false;  // a magnitude below 1 still shows a "0" before the point
  bool commas = false;            // a comma between every three integer digits
  int decimals = 0;
};

MaskShape ReadMask(std::string_view mask) {
  MaskShape m;
  std::size_t i = 0;
  if (i < mask.size() && mask[i] == '+') {
    m.plus = true;
    ++i;
  }
  if (mask.substr(i, 2) == "$$") {
    m.dollar = m.integerPositions = true;
    i += 2;
  } else if (mask.substr(i, 2) == "**") {
    m.stars = m.integerPositions = true;
    i += 2;
    if (i < mask.size() && mask[i] == '$') {
      m.dollar = true;
      ++i;
    }
  }
  int commaCount = 0;
  for (; i < mask.size(); ++i) {
    const char c = mask[i];
    if (c == '#') {
      if (m.point) {
        ++m.decimals;
      } else {
        m.integerPositions = true;
      }
    } else if (c == ',') {
      ++commaCount;
      m.integerPositions = true;
    } else if (c == '.' && !m.point) {
      m.point = true;
    } else {
      break;
    }
  }
  m.commas = commaCount == 1;
  return m;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/* The number of a decimal text as plain digits, split at the point. */
struct PlainNumber {
  bool negative = false;
  std::string integer;   // without leading zeros
  std::string fraction;
};

// The largest exponent shift honoured; far beyond any value the program formats.
constexpr int kMaxShift = 400;

bool ReadDecimal(std::string_view text, PlainNumber& n) {
  if (text.empty()) return false;
  n.negative = text[0] == '-';
  std::string digits;
  std::size_t i = 1;
  long pointAt = -1;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits += text[i];
    } else if (text[i] == '.' && pointAt < 0) {
      pointAt = static_cast<long>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return false;
  if (pointAt < 0) pointAt = static_cast<long>(digits.size());
  if (i < text.size() && (text[i] == 'E' || text[i] == 'D' || text[i] == 'e' || text[i] == 'd')) {
    ++i;
    const bool down = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long shift = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      shift = std::min<long>(shift * 10 + (text[i] - '0'), kMaxShift);
    }
    pointAt += down ? -shift : shift;
  }
  const long count = static_cast<long>(digits.size());
  if (pointAt <= 0) {
    n.fraction = std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  } else if (pointAt >= count) {
    n.integer = digits + std::string(static_cast<std::size_t>(pointAt - count), '0');
  } else {
    n.integer = digits.substr(0, static_cast<std::size_t>(pointAt));
    n.fraction = digits.substr(static_cast<std::size_t>(pointAt));
  }
  n.integer.erase(0, std::min(n.integer.find_first_not_of('0'), n.integer.size()));
  return true;
}

/* Cuts the fraction to the given decimals, half-up on the magnitude, the carry running left into
 * the integer digits (and adding a leading "1" when it runs out of them). */
void RoundToDecimals(PlainNumber& n, int decimals) {
  const auto keep = static_cast<std::size_t>(decimals);
  if (n.fraction.size() <= keep) {
    n.fraction.append(keep - n.fraction.size(), '0');
    return;
  }
  const bool up = n.fraction[keep] >= '5';
  n.fraction.resize(keep);
  if (!up) return;
  for (std::string* part : {&n.fraction, &n.integer}) {
    for (auto it = part->rbegin(); it != part->rend(); ++it) {
      if (*it != '9') {
        ++*it;
        return;
      }
      *it = '0';
    }
  }
  n.integer.insert(n.integer.begin(), '1');
}

std::string GroupThousands(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

bool AllZeros(const PlainNumber& n) {
  auto zero = [](const std::string& s) { return s.find_first_not_of('0') == std::string::npos; };
  return zero(n.integer) && zero(n.fraction);
}

}  // namespace

std::string DecimalText(double value, int significantDigits) {
  const int digits = std::clamp(significantDigits, 1, 17);
  if (!std::isfinite(value)) return std::isnan(value) ? " nan" : (value < 0 ? "-inf" : " inf");
  // "%.*e" rounds correctly to the significant digits: d.ddd...e+xx.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, value);
  const std::string_view text(buf);
  const bool negative = text[0] == '-';
  std::string mantissa;
  std::size_t i = negative ? 1 : 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (IsDigit(text[i])) mantissa += text[i];
  }
  const int exponent = i < text.size() ? std::atoi(buf + i + 1) : 0;
  const std::size_t last = mantissa.find_last_not_of('0');
  if (last == std::string::npos) return " 0";
  mantissa.resize(last + 1);

  std::string out(1, negative ? '-' : ' ');
  if (exponent + 1 > digits) {
    out += mantissa[0];
    if (mantissa.size() > 1) out.append(1, '.').append(mantissa, 1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c%c%02d", digits > 7 ? 'D' : 'E', exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    out += tail;
  } else if (exponent >= 0) {
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (mantissa.size() <= integerDigits) {
      out += mantissa + std::string(integerDigits - mantissa.size(), '0');
    } else {
      out.append(mantissa, 0, integerDigits).append(1, '.').append(mantissa, integerDigits);
    }
  } else {
    out.append(1, '.').append(static_cast<std::size_t>(-exponent - 1), '0').append(mantissa);
  }
  return out;
}

std::string FormatWithMask(std::string_view decimalText, std::string_view mask) {
  const std::size_t width = mask.size();
  if (width == 0) return {};
  PlainNumber n;
  if (!ReadDecimal(decimalText, n)) return std::string(width, '%');
  const MaskShape m = ReadMask(mask);
  RoundToDecimals(n, m.decimals);
  // A value that rounds to zero shows no minus sign.
  if (AllZeros(n)) n.negative = false;

  std::string integer = m.commas ? GroupThousands(n.integer) : n.integer;
  if (integer.empty() && m.integerPositions) integer.push_back('0');
  std::string full;
  if (n.negative) {
    full += '-';
  } else if (m.plus) {
    full += '+';
  }
  if (m.dollar) full += '$';
  full += integer;
  if (m.point) full.append(1, '.').append(n.fraction);

  if (full.size() > width) return std::string(1, '%').append(full, full.size() - (width - 1));
  return std::string(width - full.size(), m.stars ? '*' : ' ') + full;
}

namespace {

/* DecimalText(cents / 100.0, 15) made from the whole cents, for an amount of at most 15 digits
 * (every amount a record holds): a decimal of 15 significant digits is what the double gives back
 * at 15 digits, so the text is the same, without formatting a double. */
bool AppendCentsDecimal(std::string& out, std::int64_t cents) {
  constexpr std::int64_t kLimit = 1'000'000'000'000'000;  // 10^15
  if (cents <= -kLimit || cents >= kLimit) return false;
  if (cents == 0) {
    out += " 0";
    return true;
  }
  const std::int64_t m = cents < 0 ? -cents : cents;
  out += cents < 0 ? '-' : ' ';
  if (m >= 100) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, m / 100).ptr;
    out.append(digits, end);
  }
  if (const std::int64_t fraction = m % 100; fraction != 0) {
    out += '.';
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
  }
  return true;
}

}  // namespace

std::string MoneyText(std::int64_t cents, std::string_view mask) {
  std::string decimal;
  if (!AppendCentsDecimal(decimal, cents)) decimal = DecimalText(static_cast<double>(cents) / 100.0, 15);
  return FormatWithMask(decimal, mask);
}

namespace {

/* The magnitude of cents without overflow at the most negative value. */
std::uint64_t Magnitude(std::int64_t cents) {
  return cents < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
}

}  // namespace

std::string BalanceText(std::int64_t cents) {
  return encoding::CentsText(cents, "$");
}

std::string BalancePanelText(std::int64_t cents, std::size_t width) {
  std::string exact = BalanceText(cents);
  if (exact.size() <= width) return exact;
  const std::uint64_t m = Magnitude(cents);
  struct Unit {
    std::uint64_t cents;
    const char* suffix;
  };
  constexpr Unit kUnits[] = {{100, ""}, {100'000, "K"}, {100'000'000, "M"}, {100'000'000'000, "B"},
                             {100'000'000'000'000, "T"}};
  std::string text;
  for (const Unit& u : kUnits) {
    const std::uint64_t whole = m / u.cents + (m % u.cents >= u.cents / 2 ? 1 : 0);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s$%llu%s", cents < 0 ? "-" : "", static_cast<unsigned long long>(whole),
                  u.suffix);
    text = buf;
    if (text.size() <= width) return text;
  }
  // Only a panel narrower than any balance gets here: a marker that the amount does not fit.
  return std::string(std::min<std::size_t>(width, 1), '%');
}

}  // namespace balanz::console
