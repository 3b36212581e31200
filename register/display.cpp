// Placeholder: the Register screen's drawing is being built.
#include "register/display.h"

namespace balanz::regscreen {
void DrawRegisterFrame(App& app) {
  app.scr.SetColour(7, 0);
  app.scr.ClearScreen();
  app.scr.PrintAt(std::string(80, ' '), 1, 1, 112);
  app.scr.PrintAt(" BALANZ! 3.1 ", 1, 34, 112);
}
void DrawColumnHeader(App&) {}
void DrawKeyBar(App&) {}
std::string FormatRow(App&, std::int64_t, console::Attr) { return std::string(80, ' '); }
void ShowEntryDetails(App&, std::int64_t) {}
void DrawRows(App&) {}
void ShowPage(App&, std::int64_t) {}
std::string TitleDate(App& app) {
  std::string d = app.io.clock.CurrentDate();
  return d.substr(0, 2) + "/" + d.substr(3, 2) + "/" + d.substr(6);
}
}  // namespace balanz::regscreen
