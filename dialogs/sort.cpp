// Sorting the data file by date: the question, the sort and the register started afresh.
#include "dialogs/sort.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/sort.h"
#include "register/balance.h"
#include "register/display.h"
#include "shell/ui.h"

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

  // The sort works on a copy of the file as it is now and the file is replaced in one step, so a
  // failure or a crash leaves either the old order or the new one, never a record lost between two
  // writes, and records another program added are sorted in with the rest.
  const core::FileResult r = app.data.Change([&](std::string& bytes) {
    const std::int64_t count = app.data.EntryCount();
    std::vector<core::EntryRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 1; i <= count; ++i) records.push_back(app.data.Read(i));
    bool mark = false;
    const bool moved = core::ShellSortByDate(records, [&] {
      mark = !mark;
      app.scr.PrintAt(mark ? "*" : " ", kMarkRow, kMarkCol, kBoxAttr);
    });
    if (!moved) return false;
    std::string sorted;
    sorted.reserve(bytes.size());
    for (const core::EntryRecord& rec : records) {
      const core::RecordBytes b = core::EncodeRecord(rec);
      sorted.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // Bytes after the last whole record that the count leaves out stay where they were.
    const std::size_t whole = static_cast<std::size_t>(count) * core::kRecordSize;
    if (bytes.size() > whole) sorted.append(bytes, whole, std::string::npos);
    bytes = std::move(sorted);
    return true;
  });
  if (!r) {
    saved.Restore();
    const bool sentence = !r.error.empty() && r.error.back() == '.';
    ShowFailureBox(app, "The data file was not sorted:", r.error + (sentence ? " It is unchanged." : ". It is unchanged."));
    return;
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
