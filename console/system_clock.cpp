#include "console/system_clock.h"

#include <ctime>

namespace balanz::console {
namespace {

void AppendTwoDigits(std::string& out, int n) {
  out += static_cast<char>('0' + n / 10 % 10);
  out += static_cast<char>('0' + n % 10);
}

}  // namespace

const std::tm& SystemClock::LocalNow() {
  // The screens ask for the time and the date many times a second; the calendar is worked out
  // once for each second of the clock.
  const std::time_t now = std::time(nullptr);
  if (!known_ || now != second_) {
    localtime_r(&now, &local_);
    second_ = now;
    known_ = true;
  }
  return local_;
}

std::string SystemClock::CurrentTime() {
  const std::tm& t = LocalNow();
  std::string text;
  text.reserve(8);
  AppendTwoDigits(text, t.tm_hour);
  text += ':';
  AppendTwoDigits(text, t.tm_min);
  text += ':';
  AppendTwoDigits(text, t.tm_sec);
  return text;
}

std::string SystemClock::CurrentDate() {
  const std::tm& t = LocalNow();
  std::string text;
  text.reserve(10);
  AppendTwoDigits(text, t.tm_mon + 1);
  text += '-';
  AppendTwoDigits(text, t.tm_mday);
  text += '-';
  const int year = t.tm_year + 1900;
  if (year >= 0 && year <= 9999) {
    AppendTwoDigits(text, year / 100);
    AppendTwoDigits(text, year % 100);
  } else {
    text += std::to_string(year);
  }
  return text;
}

}  // namespace balanz::console
