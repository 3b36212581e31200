#include "entries/delete.h"

#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "core/record.h"
#include "register/balance.h"
#include "register/display.h"
#include "register/start.h"
#include "shell/ui.h"

namespace balanz::entries {
namespace {

namespace key = console::key;

constexpr console::Attr kBoxColour = 112;
constexpr console::Attr kTextColour = 7;

constexpr std::string_view kDeleteTop = "┌──────────────────────────────┐";
constexpr std::string_view kDeleteAsk = "│ Delete Current Entry (Y/N) ? │";
constexpr std::string_view kDeleteBusy = "│ Deleting Current Entry ..... │";
constexpr std::string_view kDeleteBottom = "└──────────────────────────────┘";

/* The capacity warning's six lines, 27 characters each. */
constexpr std::string_view kCapacityLines[] = {
    "Either there is not  enough", "room on your disk drive  or", "there are the  maximum 2000",
    "entries in your  checkbook.", "Please correct this  situa-", "tion before adding entries.",
};

void PrintText(App& app, std::string_view utf8, int row, int col, console::Attr a) {
  app.scr.PrintAt(console::Utf8ToCp437(utf8), row, col, a);
}

/* Waits for Esc or one of Y, y, N, n; every other key is ignored. */
bool ConfirmDelete(App& app) {
  for (;;) {
    const console::KeyCode k = PollWithClock(app);
    if (k == 'Y' || k == 'y') return true;
    if (k == key::Esc || k == 'N' || k == 'n') return false;
  }
}

}  // namespace

void DeleteEntry(App& app) {
  // Only an entry the register shows can be deleted; a filter that hides everything leaves none.
  const std::int64_t count = app.data.EntryCount();
  if (count == 0 || app.view.CurrentIndex < 1 || app.view.CurrentIndex > app.reg.Count()) return;
  const std::int64_t r = app.reg.RecordAt(app.view.CurrentIndex);
  if (r < 1 || r > count) return;

  SavedScreen saved(app, app.screenSave);
  PrintText(app, kDeleteTop, 11, 25, kBoxColour);
  PrintText(app, kDeleteAsk, 12, 25, kBoxColour);
  PrintText(app, kDeleteBottom, 13, 25, kBoxColour);
  if (!ConfirmDelete(app)) return;
  PrintText(app, kDeleteBusy, 12, 25, kBoxColour);

  // One atomic replacement: the later records move down one place and the file is one record
  // shorter; deleting the only entry leaves an empty file.
  std::string bytes = app.data.Bytes();
  if (count == 1) bytes.clear();
  else bytes.erase(static_cast<std::size_t>(r - 1) * core::kRecordSize, core::kRecordSize);
  const core::FileResult result = app.data.ReplaceBytes(std::move(bytes));
  if (!result) {
    saved.Restore();
    ShowFailureBox(app, "The entry was not deleted.", result.error);
    return;
  }
  saved.Dismiss();
  regscreen::RebuildRegister(app, 1);
}

void CapacityWarning(App& app) {
  SavedScreen saved(app, app.screenSave);
  console::DialogFrame(app.scr, 8, 25, 15, 55, 7, 0, "Attention!", "Press Any Key");
  int row = 9;
  for (std::string_view line : kCapacityLines) app.scr.PrintAt(line, row++, 27, kTextColour);
  DiscardTypeAhead(app);
  while (ReadKeyTextWithClock(app).empty()) {
  }
}

}  // namespace balanz::entries
