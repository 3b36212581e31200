#include "console/system_clock.h"

#include <cstdio>
#include <ctime>

namespace balanz::console {
namespace {

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

}  // namespace

std::string SystemClock::CurrentTime() {
  const std::tm t = LocalNow();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

std::string SystemClock::CurrentDate() {
  const std::tm t = LocalNow();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900);
  return buf;
}

}  // namespace balanz::console
