// The title-bar clock.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.h"

namespace balanz::console {

/* "2:05 pm", "09:05 am", "12:30 pm", "12:10 am": 7 or 8 characters; empty for an empty time. */
std::string ClockText(std::string_view time);

/* Redraws the clock in row 1, columns 73-80, when its text differs from the one last drawn. */
void RefreshClock(Screen& s, std::string_view now, std::string& lastClockTime);

}  // namespace balanz::console
