#include "console/clock.h"

namespace balanz::console {

std::string ClockText(std::string_view t) {
  if (t.empty()) return {};
  if (t.size() < 5) return std::string(t);
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const std::string minutes(t.substr(2, 3));  // ":mm"
  // Noon and the hour after midnight read 12, as on any clock; the rest keeps its form.
  if (h == 12) return "12" + minutes + " pm";
  if (h == 0) return "12" + minutes + " am";
  if (h > 12) return std::to_string(h - 12) + minutes + " pm";
  return std::string(t.substr(0, 5)) + " am";
}

void RefreshClock(Screen& s, std::string_view now, std::string& lastClockTime) {
  const std::string fresh = ClockText(now);
  if (fresh == ClockText(lastClockTime)) return;
  lastClockTime = std::string(now);
  std::string cell(8 - std::min<std::size_t>(8, fresh.size()), ' ');
  cell += fresh;
  s.PrintAt(cell, 1, 73, 112);
}

}  // namespace balanz::console
