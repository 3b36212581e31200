#include "exchange/text.h"

#include <cstdio>

#include "console/dates.h"
#include "console/screen.h"

namespace balanz::exchange {
namespace {

// The next character of UTF-8 text; a byte that starts no valid sequence is taken as Latin-1.
char32_t NextChar(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (len > 1 && i + len <= s.size()) {
    char32_t c = b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len && ok; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    const char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (ok && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
      i += len;
      return c;
    }
  }
  ++i;
  return b;
}

// Characters that stand for one the PC character set has.
int Substitute(char32_t c) {
  switch (c) {
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return '\'';
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return '"';
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2212: return '-';
    case 0x2022: return 7;
    default: return -1;
  }
}

}  // namespace

std::string ToRecordText(std::string_view utf8, TextChanges& changes) {
  std::string out;
  bool replaced = false, blankPending = false;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = NextChar(utf8, i);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0xA0) {
      blankPending = !out.empty();
      continue;
    }
    int code = c < 32 || c == 127 || (c >= 0x80 && c < 0xA0) ? -1 : console::UnicodeToCp437(c);
    if (code < 0) code = Substitute(c);
    if (code < 0) {
      if (c < 32 || c == 127 || (c >= 0x80 && c < 0xA0)) {  // control characters: a blank
        replaced = true;
        blankPending = !out.empty();
        continue;
      }
      code = '?';
      replaced = true;
    }
    if (blankPending) out += ' ';
    blankPending = false;
    out += static_cast<char>(code);
  }
  if (replaced) ++changes.replaced;
  if (out.size() > kFieldChars) {
    out.resize(kFieldChars);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    ++changes.cut;
  }
  return out;
}

std::string FieldToUtf8(std::string_view field) {
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b < 127) out += c;  // the common case: plain ASCII
    else console::AppendUtf8(out, console::Cp437ToUnicode(b));
  }
  return out;
}

std::string CentsText(std::int64_t cents) {
  const std::uint64_t m = cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", cents < 0 ? "-" : "",
                static_cast<unsigned long long>(m / 100), static_cast<unsigned long long>(m % 100));
  return buf;
}

std::optional<std::int64_t> ParseCents(std::string_view t, char decimalMark) {
  auto trim = [](std::string_view& s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  };
  trim(t);
  bool negative = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = true;
    t = t.substr(1, t.size() - 2);
    trim(t);
  }
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = negative != (t.front() == '-');
    t.remove_prefix(1);
    trim(t);
  }
  if (!t.empty() && t.front() == '$') {
    t.remove_prefix(1);
    trim(t);
  }
  if (!t.empty() && t.back() == '-') {  // a trailing minus, as some banks write debits
    negative = !negative;
    t.remove_suffix(1);
    trim(t);
  }
  const char thousands = decimalMark == ',' ? '.' : ',';
  std::int64_t whole = 0, fraction = 0;
  int digits = 0, decimals = 0;
  bool afterMark = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      if (afterMark) {
        if (++decimals > 2) {
          if (c != '0') return std::nullopt;  // more than cents
          continue;
        }
        fraction = fraction * 10 + (c - '0');
      } else {
        if (whole > 100'000'000'000'000LL) return std::nullopt;
        whole = whole * 10 + (c - '0');
      }
      ++digits;
    } else if (c == decimalMark && !afterMark) {
      afterMark = true;
    } else if ((c == thousands || c == ' ' || c == '\'') && !afterMark && digits > 0) {
      continue;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  if (decimals == 1) fraction *= 10;
  const std::int64_t cents = whole * 100 + fraction;
  return negative ? -cents : cents;
}

std::optional<std::int16_t> DayFromDate(int year, int month, int day) {
  if (year < 1900 || year > 2065 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month, day, year);
  if (!console::DateTextExists(buf)) return std::nullopt;
  const console::DayNumber n = console::DayNumberFromText(buf);
  if (n == console::InvalidDay || n < console::kFirstDay || n > console::kLastPrintableDay) return std::nullopt;
  return n;
}

Date DateOfDay(int n) {
  if (n < console::kFirstDay || n > console::kLastDay) return {0, 0, 0};
  if (n < console::kFirstDay + 60) {  // January and February of 1900, which has a 29 February
    const int doy = n - console::kFirstDay;
    return doy < 31 ? Date{1900, 1, doy + 1} : Date{1900, 2, doy - 30};
  }
  // From 03-01-1900 on the calendar is the civil one; days counted from 03-01-0000.
  const int z = n + 3651 + 719468;  // day 1 is 01-01-1980, 3652 days after 01-01-1970
  const int era = z / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int day = doy - (153 * mp + 2) / 5 + 1;
  const int month = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::optional<std::int16_t> ParseDate(std::string_view text, std::string_view order) {
  int parts[3] = {0, 0, 0};
  int lengths[3] = {0, 0, 0};
  bool apostrophe[3] = {false, false, false};
  int n = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '"')) ++i;
  // Eight digits in a row: yyyymmdd, whatever the order (OFX style and ISO without dashes).
  std::size_t run = i;
  while (run < text.size() && text[run] >= '0' && text[run] <= '9') ++run;
  if (run - i >= 8 && (run == text.size() || text[run] == 'T' || text[run] == ' ' || text[run] == '[' ||
                       text[run] == '.' || text[run] == '"')) {
    auto num = [&](std::size_t at, int len) {
      int v = 0;
      for (int k = 0; k < len; ++k) v = v * 10 + (text[at + k] - '0');
      return v;
    };
    return DayFromDate(num(i, 4), num(i + 4, 2), num(i + 6, 2));
  }
  bool sawApostrophe = false;
  while (i < text.size() && n < 3) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      long v = 0;
      int len = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (len < 6) v = v * 10 + (text[i] - '0');
        ++len;
        ++i;
      }
      parts[n] = static_cast<int>(v);
      lengths[n] = len;
      apostrophe[n] = sawApostrophe;
      sawApostrophe = false;
      ++n;
    } else if (c == '/' || c == '-' || c == '.' || c == ' ' || c == '\'') {
      if (c == '\'') sawApostrophe = true;
      ++i;
    } else {
      break;
    }
  }
  if (n < 3) return std::nullopt;
  while (i < text.size() && (text[i] == ' ' || text[i] == '"' || text[i] == '\r')) ++i;
  // A time of day may follow a date; anything else is no date.
  if (i < text.size() && !(text[i] >= '0' && text[i] <= '9') && text[i] != 'T') return std::nullopt;
  int y, m, d, yi;
  if (lengths[0] == 4 || order == "ymd") {  // a four-digit year first is always year, month, day
    y = parts[0], m = parts[1], d = parts[2], yi = 0;
  } else if (order == "dmy") {
    d = parts[0], m = parts[1], y = parts[2], yi = 2;
  } else {
    m = parts[0], d = parts[1], y = parts[2], yi = 2;
  }
  if (lengths[yi] <= 2) {
    y = apostrophe[yi] || y <= 65 ? 2000 + y : 1900 + y;
  } else if (lengths[yi] != 4) {
    return std::nullopt;
  }
  if (lengths[yi == 0 ? 1 : 0] > 2 || lengths[yi == 2 ? 1 : 2] > 2) return std::nullopt;
  return DayFromDate(y, m, d);
}

}  // namespace balanz::exchange
