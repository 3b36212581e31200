#include "console/dates.h"

#include <array>
#include <cstdio>

namespace balanz::console {
namespace {

// Days of a common year before the first of each month; index 13 is the whole year.
constexpr std::array<int, 14> kMonthDaysBefore = {0,   0,   31,  59,  90,  120, 151,
                                                   181, 212, 243, 273, 304, 334, 365};

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

constexpr int kEndOfText = -1;
constexpr int kNotADigit = -2;

/* Reads the digits of a date or time text one position at a time, never past its end. */
class DigitReader {
 public:
  explicit DigitReader(std::string_view text) : text_(text) {}

  /* Skips one of each optional separator, then takes a digit: 0..9, kEndOfText or kNotADigit. */
  int Next(std::string_view firstSkip, char secondSkip) {
    if (pos_ < text_.size() && firstSkip.find(text_[pos_]) != std::string_view::npos) ++pos_;
    if (secondSkip != 0 && pos_ < text_.size() && text_[pos_] == secondSkip) ++pos_;
    if (pos_ >= text_.size()) return kEndOfText;
    const char c = text_[pos_];
    if (c < '0' || c > '9') return kNotADigit;
    ++pos_;
    return c - '0';
  }

  /* Two digits as a number, or -1 when either is missing. */
  int Pair(std::string_view firstSkip, char secondSkip) {
    const int tens = Next(firstSkip, secondSkip);
    if (tens < 0) return -1;
    const int units = Next(firstSkip, secondSkip);
    if (units < 0) return -1;
    return tens * 10 + units;
  }

  bool AtEnd() const { return pos_ >= text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

/* Leap days between January 1 of 1900 + y and 01-01-1980 (negative before 1980). */
int LeapDaysSince1980(int y) { return y >= 80 ? (y - 77) / 4 : (y - 80) / 4; }

/* The day number of the day before January 1 of year 1900 + y. */
int StartOfYear(int y) { return (y - 80) * 365 + LeapDaysSince1980(y); }

bool IsLeapOffset(int y) { return y % 4 == 0; }

int DaysBefore(int month, int y) {
  return kMonthDaysBefore[month] + (month > 2 && IsLeapOffset(y) ? 1 : 0);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

DayNumber DayNumberFromText(std::string_view text) {
  DigitReader in(text);
  const int month = in.Pair("/-", '.');
  const int day = month < 0 ? -1 : in.Pair("/-", '.');
  int year = day < 0 ? -1 : in.Pair("/-", '.');
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return InvalidDay;
  if (in.AtEnd()) {
    year += 1900;
  } else {
    const int low = in.Pair("/-", '.');
    if (low < 0) return InvalidDay;
    year = year * 100 + low;
    if (year < 1900 || year > 2065) return InvalidDay;
  }
  const int y = year - 1900;
  return static_cast<DayNumber>(StartOfYear(y) + DaysBefore(month, y) + day);
}

std::string DayNumberToText(int day) {
  if (day < kFirstDay || day > kLastPrintableDay) return std::string(10, '%');
  // An estimate from the mean year length, then corrected to the largest y with start(y) < day.
  int y = 80 + static_cast<int>(FloorDiv(4 * static_cast<std::int64_t>(day - 1), 1461));
  while (StartOfYear(y + 1) < day) ++y;
  while (StartOfYear(y) >= day) --y;
  const int dayOfYear = day - StartOfYear(y);
  int month = 12;
  while (DaysBefore(month, y) >= dayOfYear) --month;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month, dayOfYear - DaysBefore(month, y),
                y + 1900);
  return buf;
}

int CalendarDayCount(int month, int year) {
  std::int64_t m = month, y = year;
  if (m <= 2) {
    m += 13;
    y -= 1;
  } else {
    m += 1;
  }
  // floor(365.25 * y) + floor(30.6 * m), in integers so that the products are exact.
  return static_cast<int>(FloorDiv(1461 * y, 4) + FloorDiv(306 * m, 10) - 693975);
}

std::int32_t SecondsFromTime(std::string_view timeText) {
  DigitReader in(timeText);
  const int hours = in.Pair(":", 0);
  const int minutes = hours < 0 ? -1 : in.Pair(":", 0);
  const int seconds = minutes < 0 ? -1 : in.Pair(":", 0);
  if (seconds < 0) return -1;
  return hours * 3600 + minutes * 60 + seconds;
}

std::string MonthName(int month) {
  if (month < 1 || month > 12) return {};
  return std::string(kMonthNames[month - 1]);
}

bool DateTextExists(std::string_view dateText) {
  const DayNumber day = DayNumberFromText(dateText);
  return day != InvalidDay && DayNumberToText(day) == dateText;
}

}  // namespace balanz::console
