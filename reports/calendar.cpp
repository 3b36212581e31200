// Placeholder: the calendar is being built.
#include "reports/calendar.h"

namespace balanz::reports {
void ShowCalendar(console::Screen&, int, int, int, int, int, console::Attr) {}
}  // namespace balanz::reports
