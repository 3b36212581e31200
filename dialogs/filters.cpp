// The Filters dialog: which kinds of entry the register lists, switched one by one and then
// applied, or put back as they were.
#include "dialogs/filters.h"

#include <array>

#include "dialogs/dialog_text.h"
#include "dialogs/dialog_ui.h"
#include "register/balance.h"
#include "shell/ui.h"

namespace balanz::dialogs {
namespace {

constexpr int kValueColumn = 50;
constexpr LineList kLines{8, 6, 7};  // rows 8 to 15; line 6 is the separator
constexpr int kApplyLine = 7, kQuitLine = 8;

/* The flag of each kind's line, lines 1 to 5. */
std::array<bool*, 5> Flags(core::Filters& f) {
  return {&f.ShowDeposits, &f.ShowATMs, &f.ShowCheckEntries, &f.ShowServiceCharges, &f.ShowETFs};
}

void DrawDialog(App& app) {
  console::DialogFrame(app.scr, 7, 26, 16, 54, 7, 0, "Filters", "");
  const auto flags = Flags(app.reg.filters);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    const int row = static_cast<int>(8 + i);
    app.scr.PrintAt(text::kFilterLabels[i], row, 28, 7);
    app.scr.PrintAt(YesNo(*flags[i], false), row, kValueColumn, 7);
  }
  app.scr.PrintAt(std::string(27, '-'), 13, 27, 7);
  app.scr.PrintAt(text::kFiltersApply, 14, 28, 7);
  app.scr.PrintAt(text::kFiltersQuit, 15, 28, 7);
}

}  // namespace

void FiltersDialog(App& app) {
  if (app.data.Length() == 0) return;
  const core::Filters before = app.reg.filters;
  SavedScreen saved(app, app.screenSave);
  DrawDialog(app);
  const int chosen = RunLineList(app, kLines, [&](int line) {
    if (line == kApplyLine || line == kQuitLine) return true;
    bool& flag = *Flags(app.reg.filters)[static_cast<std::size_t>(line - 1)];
    flag = !flag;
    app.scr.PrintAt(YesNo(flag, true), line + kLines.rowOffset, kValueColumn, 112);
    return false;
  });
  saved.Restore();
  if (chosen == kApplyLine) regscreen::ApplyFilters(app);
  else app.reg.filters = before;
}

}  // namespace balanz::dialogs
