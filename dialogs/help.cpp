// The Help window (the Register screen's keys) and the About window, each closed by any key.
#include "dialogs/help.h"

#include <string>

#include "dialogs/dialog_text.h"
#include "shell/ui.h"

namespace balanz::dialogs {

void HelpScreen(App& app) {
  SavedScreen saved(app, app.screenSave);
  console::DialogFrame(app.scr, 4, 12, 18, 67, 7, 0, "Help", "Press Any Key");
  app.scr.PrintAt(text::kHelpHeading, 5, 14, 7);
  app.scr.PrintAt(std::string(52, static_cast<char>(196)), 6, 14, 7);
  for (std::size_t i = 0; i < text::kHelpLines.size(); ++i)
    app.scr.PrintAt(text::kHelpLines[i], static_cast<int>(7 + i), 14, 7);
  WaitForAnyKey(app);
}

void AboutBox(App& app) {
  SavedScreen saved(app, app.secondSave);
  console::DialogFrame(app.scr, 7, 23, 14, 56, 7, 0, "About Balanz 3.1", "Press Any Key");
  for (std::size_t i = 0; i < text::kAboutLines.size(); ++i) {
    const std::string_view line = text::kAboutLines[i];
    app.scr.PrintAt(line, static_cast<int>(8 + i), 40 - static_cast<int>(line.size() / 2), 7);
  }
  WaitForAnyKey(app);
}

}  // namespace balanz::dialogs
