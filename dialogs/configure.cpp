// The Configure dialog: four settings changed in place while the program runs, then saved to the
// settings file or put back as they were.
#include "dialogs/configure.h"

#include <string>

#include "dialogs/dialog_text.h"
#include "dialogs/dialog_ui.h"
#include "register/display.h"
#include "shell/ui.h"

namespace balanz::dialogs {
namespace {

constexpr int kValueColumn = 50;
constexpr LineList kLines{7, 5, 8};  // rows 9 to 15; line 5 is the separator
constexpr int kSaveLine = 6, kAbandonLine = 7;

/* The four settings the dialog changes. */
struct Snapshot {
  bool persistent;
  int memoLimit, payedToLimit;
  std::string checkView;

  static Snapshot Of(const core::Settings& s) {
    return {s.PersistentPasswords, s.MemoLimit, s.PayedToLimit, s.CheckView};
  }
  void PutBack(core::Settings& s) const {
    s.PersistentPasswords = persistent;
    s.MemoLimit = memoLimit;
    s.PayedToLimit = payedToLimit;
    s.CheckView = checkView;
  }
};

std::string ViewAbbreviation(const std::string& view) {
  if (view == "MEMO") return "MEM";
  if (view == "P/M") return "P/M";
  return "PAY";
}

std::string NextView(const std::string& view) {
  if (view == "PAYED TO") return "MEMO";
  if (view == "MEMO") return "P/M";
  return "PAYED TO";
}

/* Steps of 5 up to 50, then back to 10. A value that a step of 5 would carry past 50 goes to 10
 * too, so that the limit never leaves 10..50 (the start-up would replace such a value by 30). */
int NextLimit(int limit) { return limit + 5 <= 50 ? limit + 5 : 10; }

void ShowValue(App& app, int line, std::string_view value, console::Attr a) {
  app.scr.PrintAt(value, line + kLines.rowOffset, kValueColumn, a);
}

void DrawDialog(App& app) {
  const core::Settings& s = app.settings;
  console::DialogFrame(app.scr, 8, 26, 16, 54, 7, 0, "Configure", "");
  for (std::size_t i = 0; i < text::kConfigureLabels.size(); ++i)
    app.scr.PrintAt(text::kConfigureLabels[i], static_cast<int>(9 + i), 28, 7);
  app.scr.PrintAt(std::string(27, '-'), 13, 27, 7);
  app.scr.PrintAt(text::kConfigureSave, 14, 28, 7);
  app.scr.PrintAt(text::kConfigureAbandon, 15, 28, 7);
  ShowValue(app, 1, YesNo(s.PersistentPasswords, false), 7);
  ShowValue(app, 2, std::to_string(s.MemoLimit), 7);
  ShowValue(app, 3, std::to_string(s.PayedToLimit), 7);
  ShowValue(app, 4, ViewAbbreviation(s.CheckView), 7);
}

/* Enter, Space or Tab on a settings line: the new value at once, shown on the highlighted row. */
void ChangeSetting(App& app, int line) {
  core::Settings& s = app.settings;
  switch (line) {
    case 1:
      s.PersistentPasswords = !s.PersistentPasswords;
      ShowValue(app, line, YesNo(s.PersistentPasswords, true), 112);
      break;
    case 2:
      s.MemoLimit = NextLimit(s.MemoLimit);
      ShowValue(app, line, std::to_string(s.MemoLimit) + " ", 112);
      break;
    case 3:
      s.PayedToLimit = NextLimit(s.PayedToLimit);
      ShowValue(app, line, std::to_string(s.PayedToLimit) + " ", 112);
      break;
    case 4:
      s.CheckView = NextView(s.CheckView);
      ShowValue(app, line, ViewAbbreviation(s.CheckView), 112);
      break;
    default: break;
  }
}

}  // namespace

void ConfigureDialog(App& app) {
  const Snapshot snapshot = Snapshot::Of(app.settings);
  SavedScreen saved(app, app.screenSave);
  DrawDialog(app);
  const int chosen = RunLineList(app, kLines, [&](int line) {
    if (line == kSaveLine || line == kAbandonLine) return true;
    ChangeSetting(app, line);
    return false;
  });
  saved.Restore();
  if (chosen != kSaveLine) {
    snapshot.PutBack(app.settings);
    return;
  }
  // The changes stay in force for this run even when they cannot be written.
  const core::FileResult result = core::SaveSettings(app.paths.settings, app.settings);
  regscreen::DrawRows(app);
  regscreen::DrawColumnHeader(app);
  if (!result) ShowFailureBox(app, "The settings could not be saved.", result.error);
}

}  // namespace balanz::dialogs
