// The Register screen: frame, column header, key bar, list rows and the information panel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace balanz::regscreen {

void DrawRegisterFrame(App& app);
void DrawColumnHeader(App& app);
/* The 80-character list row for a position of the index; the 219 gaps only when attr is 112. */
std::string FormatRow(App& app, std::int64_t position, console::Attr attr);
void ShowEntryDetails(App& app, std::int64_t position);
void DrawRows(App& app);
/* Position 0 shows the empty register. */
void ShowPage(App& app, std::int64_t position);
/* The month calendar for a mm-dd-yyyy date (row 2, column 57, colour 7) and the title date. */
void ShowCalendarAndTitleDate(App& app, std::string_view date);

}  // namespace balanz::regscreen
