#include "exchange/fields.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "encoding/ascii.h"
#include "encoding/trim.h"
#include "exchange/text.h"

namespace balanz::exchange {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A field's value: blanks and line ends around it are no part of it.
std::string_view Trim(std::string_view s) { return encoding::Trim(s, " \t\r\n"); }

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

// Digits as a number with std::from_chars; nothing when empty, not all digits, or too large.
template <typename T>
std::optional<T> Number(std::string_view s) {
  if (s.empty() || !AllDigits(s)) return std::nullopt;
  T v{};
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// The whole part of an amount: digits, or digits grouped by three after the first group with one
// kind of separator. Nothing for anything else.
std::optional<std::int64_t> WholePart(std::string_view s, char thousands) {
  if (s.empty()) return 0;
  char separator = 0;
  std::string digits;
  std::size_t group = 0;
  bool first = true;
  for (char c : s) {
    if (IsDigit(c)) {
      digits += c;
      ++group;
      continue;
    }
    const bool allowed = c == thousands || c == ' ' || c == '\'';
    if (!allowed || (separator && c != separator)) return std::nullopt;
    if (group == 0 || group > 3 || (!first && group != 3)) return std::nullopt;
    separator = c;
    first = false;
    group = 0;
  }
  if (separator && group != 3) return std::nullopt;
  const std::size_t significant = digits.find_first_not_of('0');
  if (significant != std::string::npos && digits.size() - significant > 15) return std::nullopt;
  return Number<std::int64_t>(digits);
}

// The cents of the decimals: at most two that count, the rest zeros.
std::optional<std::int64_t> CentsPart(std::string_view s) {
  if (!AllDigits(s)) return std::nullopt;
  if (s.size() > 2 && s.substr(2).find_first_not_of('0') != std::string_view::npos) return std::nullopt;
  std::int64_t c = 0;
  for (std::size_t i = 0; i < 2; ++i) c = c * 10 + (i < s.size() ? s[i] - '0' : 0);
  return c;
}

// The sign of an amount, taken off its text: parentheses, a leading sign (before or after "$") or
// a trailing minus, only one of them.
std::optional<bool> TakeSign(std::string_view& t) {
  bool negative = false, signed_ = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    t = Trim(t.substr(1, t.size() - 2));
    negative = signed_ = true;
  }
  auto leading = [&] {
    if (t.empty() || (t.front() != '-' && t.front() != '+')) return true;
    if (signed_) return false;
    negative = t.front() == '-';
    signed_ = true;
    t = Trim(t.substr(1));
    return true;
  };
  if (!leading()) return std::nullopt;
  if (!t.empty() && t.front() == '$') t = Trim(t.substr(1));
  if (!leading()) return std::nullopt;
  if (!t.empty() && t.back() == '-') {
    if (signed_) return std::nullopt;
    negative = true;
    t = Trim(t.substr(0, t.size() - 1));
  }
  return negative;
}

}  // namespace

std::optional<std::int64_t> ParseCents(std::string_view text, char decimalMark) {
  std::string_view t = Trim(text);
  const auto negative = TakeSign(t);
  if (!negative || t.empty()) return std::nullopt;
  const std::size_t mark = t.find(decimalMark);
  if (mark != std::string_view::npos && t.find(decimalMark, mark + 1) != std::string_view::npos) return std::nullopt;
  const std::string_view whole = t.substr(0, mark);
  const std::string_view decimals = mark == std::string_view::npos ? std::string_view() : t.substr(mark + 1);
  if (whole.empty() && decimals.empty()) return std::nullopt;
  if (!whole.empty() && !IsDigit(whole.front())) return std::nullopt;
  const auto w = WholePart(whole, decimalMark == ',' ? '.' : ',');
  const auto c = CentsPart(decimals);
  if (!w || !c) return std::nullopt;
  const std::int64_t cents = *w * 100 + *c;
  return *negative ? -cents : cents;
}

std::optional<long> ParseCheckNumber(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.empty() || !AllDigits(t)) return std::nullopt;
  const std::size_t first = t.find_first_not_of('0');
  if (first == std::string_view::npos) return 0L;
  if (t.size() - first > 9) return 999999999L;  // larger than any record holds, whatever it is
  return Number<long>(t.substr(first));
}

BankType TypeOfWord(std::string_view word) {
  const std::string w = encoding::AsciiUpper(Trim(word));
  if (w == "ATM") return BankType::ATM;
  if (w == "SRVCHG" || w == "FEE" || w == "SVC" || w == "SERVICE CHARGE") return BankType::ServiceCharge;
  if (w == "CHECK" || w == "CHEQUE" || w == "CHK") return BankType::Check;
  return BankType::Unknown;
}

std::string NoDateProblem(std::string_view what, std::string_view text) {
  return std::string(what) + " \"" + std::string(text) + "\" is no date from 01-01-1900 to 11-17-2065";
}

std::string_view TrimField(std::string_view text) {
  return encoding::TrimRight(encoding::TrimLeft(text, " \t"), " \t\r");
}

namespace {

// The marks that may stand between the numbers of a date.
constexpr std::string_view kDateMarks = "/-.'";

// Three numbers with separators between them, as ParseDate reads them.
struct DateNumbers {
  int value[3] = {0, 0, 0};
  std::size_t length[3] = {0, 0, 0};
  bool apostrophe[3] = {false, false, false};  // an "'" stood before the number
};

// Reads the three numbers from text[i]; false when the text is no such date.
bool ReadDateNumbers(std::string_view text, std::size_t i, DateNumbers& d) {
  for (int n = 0; n < 3; ++n) {
    if (n > 0) {  // blanks and at most one separator mark between two numbers
      int marks = 0;
      const std::size_t from = i;
      for (; i < text.size() && (text[i] == ' ' || kDateMarks.find(text[i]) != std::string_view::npos); ++i) {
        if (text[i] != ' ') ++marks;
        if (text[i] == '\'') d.apostrophe[n] = true;
      }
      if (i == from || marks > 1) return false;
    }
    const std::size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == from || i - from > 4) return false;
    d.value[n] = *Number<int>(text.substr(from, i - from));
    d.length[n] = i - from;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '"' || text[i] == '\r')) ++i;
  // A time of day may follow a date; anything else is no date.
  return i == text.size() || IsDigit(text[i]) || text[i] == 'T';
}

// Hours, minutes and seconds of an OFX time ("hhmm" or "hhmmss"), each in its range.
bool ValidOfxTime(std::string_view t) {
  if (t.size() != 4 && t.size() != 6) return false;
  const int h = *Number<int>(t.substr(0, 2)), m = *Number<int>(t.substr(2, 2));
  const int s = t.size() == 6 ? *Number<int>(t.substr(4, 2)) : 0;
  return h < 24 && m < 60 && s <= 60;
}

// An OFX zone: "[" a signed offset in hours (with decimals) and an optional ":" name, "]".
bool ValidOfxZone(std::string_view z) {
  if (z.size() < 3 || z.front() != '[' || z.back() != ']') return false;
  z = z.substr(1, z.size() - 2);
  const std::size_t colon = z.find(':');
  std::string_view offset = z.substr(0, colon);
  if (!offset.empty() && (offset.front() == '-' || offset.front() == '+')) offset.remove_prefix(1);
  const std::size_t dot = offset.find('.');
  if (!Number<int>(offset.substr(0, dot)) || (dot != std::string_view::npos && !Number<int>(offset.substr(dot + 1))))
    return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view name = z.substr(colon + 1);
  if (name.empty()) return false;
  auto nameChar = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) ||
           std::string_view("_+-/").find(c) != std::string_view::npos;
  };
  return std::all_of(name.begin(), name.end(), nameChar);
}

}  // namespace

std::optional<std::int16_t> ParseDate(std::string_view text, std::string_view order) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '"')) ++i;
  // Eight digits in a row: yyyymmdd, whatever the order (ISO without dashes), perhaps with a time.
  std::size_t run = i;
  while (run < text.size() && IsDigit(text[run])) ++run;
  if (run - i >= 8 && (run == text.size() || std::string_view("T [.\"\r").find(text[run]) != std::string_view::npos)) {
    if (run - i != 8 && run - i != 12 && run - i != 14) return std::nullopt;
    return DayFromDate(*Number<int>(text.substr(i, 4)), *Number<int>(text.substr(i + 4, 2)),
                       *Number<int>(text.substr(i + 6, 2)));
  }
  DateNumbers d;
  if (!ReadDateNumbers(text, i, d)) return std::nullopt;
  int y, m, day;
  std::size_t yi;
  if (d.length[0] == 4 || order == "ymd") {  // a four-digit year first is always year, month, day
    y = d.value[0], m = d.value[1], day = d.value[2], yi = 0;
  } else if (order == "dmy") {
    day = d.value[0], m = d.value[1], y = d.value[2], yi = 2;
  } else {
    m = d.value[0], day = d.value[1], y = d.value[2], yi = 2;
  }
  if (d.length[yi] <= 2) y = d.apostrophe[yi] || y <= 65 ? 2000 + y : 1900 + y;
  else if (d.length[yi] != 4) return std::nullopt;
  if (d.length[yi == 0 ? 1 : 0] > 2 || d.length[yi == 2 ? 1 : 2] > 2) return std::nullopt;
  return DayFromDate(y, m, day);
}

std::optional<std::int16_t> ParseOfxDate(std::string_view text) {
  const std::string_view t = Trim(text);
  std::size_t digits = 0;
  while (digits < t.size() && IsDigit(t[digits])) ++digits;
  if (digits != 8 && !(digits == 12 || digits == 14)) return std::nullopt;
  if (digits > 8 && !ValidOfxTime(t.substr(8, digits - 8))) return std::nullopt;
  std::string_view rest = t.substr(digits);
  if (!rest.empty() && rest.front() == '.') {  // milliseconds, after seconds only
    std::size_t n = 1;
    while (n < rest.size() && IsDigit(rest[n])) ++n;
    if (digits != 14 || n == 1 || n > 4) return std::nullopt;
    rest.remove_prefix(n);
  }
  if (!rest.empty() && !ValidOfxZone(rest)) return std::nullopt;
  // The zone says where the time was read; the date stays the one the bank wrote.
  return DayFromDate(*Number<int>(t.substr(0, 4)), *Number<int>(t.substr(4, 2)), *Number<int>(t.substr(6, 2)));
}

std::optional<std::int64_t> ParseAmount(std::string_view text, char decimalMark) {
  if (decimalMark) return ParseCents(text, decimalMark);
  return ParseCents(text,
                    text.find('.') == std::string_view::npos && text.find(',') != std::string_view::npos ? ',' : '.');
}

namespace {

// The signed amount of the amount, debit and credit fields; false with the problem added.
bool ReadAmount(const RawTransaction& raw, char decimalMark, BankTransaction& out, std::vector<Problem>& problems) {
  bool any = false, ok = true;
  auto add = [&](const std::optional<std::string>& field, int sign, bool magnitude) {
    if (!field || Trim(*field).empty()) return;
    any = true;
    const auto c = ParseAmount(*field, decimalMark);
    if (!c) {
      problems.push_back({raw.where, "amount \"" + *field + "\" cannot be read"});
      ok = false;
      return;
    }
    out.cents += sign * (magnitude && *c < 0 ? -*c : *c);
  };
  add(raw.amount, 1, false);
  add(raw.debit, -1, true);
  add(raw.credit, 1, true);
  if (!any) problems.push_back({raw.where, "no amount"});
  if (any && ok && (out.cents > kLargestCents || out.cents < -kLargestCents)) {
    problems.push_back(
        {raw.where, "the amount " + CentsText(out.cents) + " is larger than a record holds (21474836.47)"});
    ok = false;
  }
  return any && ok;
}

// A date field by the file's form of dates.
std::optional<std::int16_t> DateOf(std::string_view text, const FieldRules& rules) {
  return rules.dateForm == DateForm::Ofx ? ParseOfxDate(text) : ParseDate(text, rules.dateOrder);
}

// The check number and the kind; a deposit keeps no check number, so its number is not read.
bool ReadNumberAndType(const RawTransaction& raw, BankTransaction& out, std::vector<Problem>& problems) {
  out.type = TypeOfWord(raw.type);
  const std::string_view number = Trim(raw.number);
  if (number.empty() || out.cents >= 0) return true;
  const auto n = ParseCheckNumber(number);
  if (!n) {  // a word in the number field: QIF and some CSV files name the kind there
    if (const BankType t = TypeOfWord(number); t != BankType::Unknown && t != BankType::Check) out.type = t;
    return true;
  }
  if (*n > 32767) {
    problems.push_back({raw.where, "check number " + std::string(number) + " is larger than a record holds (32767)"});
    return false;
  }
  if (*n > 0) {
    out.type = BankType::Check;
    out.checkNumber = static_cast<std::int16_t>(*n);
  }
  return true;
}

}  // namespace

bool ToTransaction(const RawTransaction& raw, const FieldRules& rules, BankTransaction& out,
                   std::vector<Problem>& problems) {
  out = BankTransaction{};
  out.where = raw.where;
  bool ok = true;
  if (!raw.date || Trim(*raw.date).empty()) {
    problems.push_back({raw.where, "no date"});
    ok = false;
  } else if (const auto day = DateOf(*raw.date, rules)) {
    out.date = *day;
  } else {
    problems.push_back({raw.where, NoDateProblem("date", *raw.date)});
    ok = false;
  }
  if (!ReadAmount(raw, rules.decimalMark, out, problems)) ok = false;
  else if (!ReadNumberAndType(raw, out, problems)) ok = false;
  out.payee = raw.payee;
  out.memo = raw.memo;
  out.id = raw.id;
  out.account = raw.account;
  return ok;
}

void TakeTransaction(Statement& st, const RawTransaction& raw, const FieldRules& rules) {
  BankTransaction t;
  if (!ToTransaction(raw, rules, t, st.problems)) return;
  if (t.cents == 0) ++st.skipped;
  else st.transactions.push_back(std::move(t));
}

}  // namespace balanz::exchange
