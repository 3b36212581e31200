// Sorting the data file by date: the question, the sort and the register started afresh.
#include "dialogs/sort.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/sort.h"
#include "register/start.h"
#include "shell/ui.h"

namespace balanz::dialogs {
namespace {

constexpr console::Attr kBoxAttr = 112;
constexpr int kBoxTop = 11, kBoxLeft = 24;
/* The activity mark inside the sorting box: "*" and a blank by turns, one change per pass. */
constexpr int kMarkRow = 12, kMarkCol = 56;

}  // namespace

void SortDataFile(App& app) {
  const std::int64_t n = app.data.EntryCount();
  if (n < 2) return;
  SavedScreen saved(app, app.screenSave);
  DrawFramedBox(app.scr, kBoxTop, kBoxLeft, 32, {" Sort Data File By Date (Y/N) ? "}, kBoxAttr);
  if (!AskYesNo(app)) return;
  DrawFramedBox(app.scr, kBoxTop, kBoxLeft, 33, {" Sorting data file, one moment"}, kBoxAttr);

  // The sort works on a copy and the file is replaced in one step, so a failure or a crash leaves
  // either the old order or the new one, never a record lost between two writes.
  std::vector<core::EntryRecord> records;
  records.reserve(static_cast<std::size_t>(n));
  for (std::int64_t r = 1; r <= n; ++r) records.push_back(app.data.Read(r));
  bool mark = false;
  const bool moved = core::ShellSortByDate(records, [&] {
    mark = !mark;
    app.scr.PrintAt(mark ? "*" : " ", kMarkRow, kMarkCol, kBoxAttr);
  });

  if (moved) {
    std::string bytes;
    bytes.reserve(app.data.Bytes().size());
    for (const core::EntryRecord& r : records) {
      const core::RecordBytes b = core::EncodeRecord(r);
      bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // Bytes after the last whole record that the count leaves out stay where they were.
    const std::size_t whole = static_cast<std::size_t>(n) * core::kRecordSize;
    if (app.data.Bytes().size() > whole) bytes.append(app.data.Bytes(), whole, std::string::npos);
    if (const core::FileResult r = app.data.ReplaceBytes(std::move(bytes)); !r) {
      saved.Restore();
      ShowFailureBox(app, "The data file was not sorted:", r.error + ". It is unchanged.");
      return;
    }
  }

  saved.Restore();
  regscreen::RestartRegister(app, regscreen::Selection::FirstEntry);
}

}  // namespace balanz::dialogs
