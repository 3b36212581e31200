#include "encoding/dates.h"

#include <array>
#include <chrono>

#include "encoding/numbers.h"

namespace balanz::encoding {
namespace {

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

namespace ch = std::chrono;

// Day 0 of the day numbers.
constexpr ch::sys_days kDayZero{ch::year{1979} / ch::December / 31};
// The register's calendar counts a 29 February in 1900, which the civil calendar lacks: every day
// before 03-01-1900 lies one day further back than the civil count says.
constexpr int kMarch1900 = (ch::sys_days{ch::year{1900} / ch::March / 1} - kDayZero).count();

/* The day number of the day-th day counted from the first of the month (1..31: a day past the
 * month's end counts on into the next month). */
int CountDay(int year, int month, int day) {
  const ch::sys_days first{ch::year{year} / ch::month{static_cast<unsigned>(month)} / 1};
  const int n = (first - kDayZero).count() + day - 1;
  return year == 1900 && month <= 2 ? n - 1 : n;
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
  return static_cast<DayNumber>(CountDay(year, month, day));
}

std::string DayNumberToText(int day) {
  if (day < kFirstDay || day > kLastPrintableDay) return std::string(10, '%');
  const Date d = DateOfDay(day);
  std::string out;
  out.reserve(10);
  AppendDigits(out, d.month, 2);
  out += '-';
  AppendDigits(out, d.day, 2);
  out += '-';
  AppendDigits(out, d.year, 4);
  return out;
}

Date DateOfDay(int day) {
  if (day < kFirstDay || day > kLastDay) return {0, 0, 0};
  if (day == kMarch1900 - 1) return {1900, 2, 29};
  const ch::year_month_day civil{kDayZero + ch::days{day < kMarch1900 ? day + 1 : day}};
  return {static_cast<int>(civil.year()), static_cast<int>(static_cast<unsigned>(civil.month())),
          static_cast<int>(static_cast<unsigned>(civil.day()))};
}

std::optional<DayNumber> DayFromDate(int year, int month, int day) {
  if (year < 1900 || year > 2065 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const int n = CountDay(year, month, day);
  const Date back = DateOfDay(n);
  if (back.month != month || n > kLastPrintableDay) return std::nullopt;  // past the month's end
  return static_cast<DayNumber>(n);
}

int CalendarDayCount(int month, int year) {
  // The counts run 29281 days ahead of the day numbers.
  constexpr int kCountOfDayZero = 29281;
  return (month == 13 ? CountDay(year + 1, 1, 1) : CountDay(year, month, 1)) + kCountOfDayZero;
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

}  // namespace balanz::encoding
