// Sorting the data file by date: the question, the sort and the register started afresh.
#include "dialogs/sort.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sort.h"
#include "register/balance.h"
#include "register/display.h"
#include "register/ui.h"

namespace balanz::dialogs {
namespace {

constexpr console::Attr kBoxAttr = 112;
constexpr int kBoxCol = 24;

constexpr std::array<std::string_view, 3> kAskBox = {
    "┌────────────────────────────────┐",
    "│ Sort Data File By Date (Y/N) ? │",
    "└────────────────────────────────┘",
};
constexpr std::array<std::string_view, 3> kSortingBox = {
    "┌─────────────────────────────────┐",
    "│ Sorting data file, one moment   │",
    "└─────────────────────────────────┘",
};
/* The activity mark inside the sorting box: "*" and a blank by turns, one change per pass. */
constexpr int kMarkRow = 12, kMarkCol = 56;

void DrawBox(App& app, const std::array<std::string_view, 3>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    app.scr.PrintAt(console::Utf8ToCp437(lines[i]), static_cast<int>(i) + 11, kBoxCol, kBoxAttr);
}

/* Waits for Y (true) or N or Esc (false); every other key is ignored. */
bool Confirmed(App& app) {
  for (;;) {
    const std::string t = ReadKeyTextWithClock(app);
    if (t == "\x1b" || t == "N" || t == "n") return false;
    if (t == "Y" || t == "y") return true;
  }
}

}  // namespace

void SortDataFile(App& app) {
  const std::int64_t n = app.data.EntryCount();
  if (n < 2) return;
  SavedScreen saved(app, app.screenSave);
  DrawBox(app, kAskBox);
  if (!Confirmed(app)) return;
  DrawBox(app, kSortingBox);

  // The sort works out the new order in memory and the file is replaced in one step, so a
  // failure or a crash leaves either the old order or the new one, never a record lost between
  // two writes; a sort stopped because the program must end, even while the new file is being
  // written, leaves the file as it was.
  bool mark = false;
  const std::optional<core::DateOrder> sorted = core::SortOrderByDate(app.data, [&] {
    mark = !mark;
    app.scr.PrintAt(mark ? "*" : " ", kMarkRow, kMarkCol, kBoxAttr);
    return app.io.con.KeepWorking();
  });
  if (!sorted) EndNow();

  if (sorted->moved) {
    bool stopped = false;
    const core::FileResult r = app.data.ReorderRecords(sorted->order, [&] {
      stopped = !app.io.con.KeepWorking();
      return !stopped;
    });
    if (stopped) EndNow();
    if (!r) {
      saved.Restore();
      ShowFailureBox(app, "The data file was not sorted:", r.error + ". It is unchanged.");
      return;
    }
  }

  saved.Restore();
  app.view.TopIndex = 1;
  app.view.HighlightRow = 1;
  app.view.CurrentIndex = 1;
  regscreen::ResetFilters(app);
  regscreen::ClearBalanceFlags(app);
  regscreen::RecomputeBalance(app);
  regscreen::ShowPage(app, 1);
}

}  // namespace balanz::dialogs
