#include "register/undo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/money.h"
#include "core/history.h"
#include "core/record.h"
#include "register/start.h"
#include "shell/ui.h"

namespace balanz::regscreen {
namespace {

constexpr int kMessageRow = 23;
constexpr console::Attr kMessageColour = 15;

/* "entry 12, City Power & Light, $103.21": the number, the payee (the kind's name for entries
 * that are no check) and the amount. */
std::string DescribeEntry(std::int64_t number, const core::EntryRecord& r) {
  std::string payee(core::TrimRight(r.PayedTo));
  if (core::KindByMarker(r) != core::EntryKind::Check && payee.size() > 6 && payee.starts_with("** ") &&
      payee.ends_with(" **"))
    payee = payee.substr(3, payee.size() - 6);
  return "entry " + std::to_string(number) + ", " + payee + ", " +
         console::TrimLeft(console::MoneyText(r.Amount, console::kWideMask));
}

/* Record n of a file's bytes. */
core::EntryRecord RecordOf(std::string_view bytes, std::int64_t n) {
  const std::size_t at = static_cast<std::size_t>(n - 1) * core::kRecordSize;
  if (n < 1 || at + core::kRecordSize > bytes.size()) return {};
  return core::DecodeRecord(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at);
}

/* The entry to select once a change at byte offset `at` has been undone or redone: the first one
 * it touched (the register clamps it to the file). */
std::int64_t EntryAt(std::uint64_t at) { return static_cast<std::int64_t>(at / core::kRecordSize) + 1; }

/* Whether the data file is still as this run left it: on disk as last read or written, and as
 * the last change, undo or redo left it. Undo and redo write nothing otherwise, so they never put
 * back an old checkbook over what another program wrote since. */
core::FileResult CheckNoOutsideChange(const App& app) {
  if (core::FileResult r = core::CheckUnchangedOnDisk(app.data); !r) return r;
  if (!app.history.LeftAsIs(app.data.Bytes()))
    return {"Another program has changed the checkbook since that change was made."};
  return {};
}

/* Writes the file that undoing (or redoing) the next change gives, after checking that no other
 * program changed the file since this run last read or wrote it. */
void Step(App& app, bool undo) {
  core::ChangeHistory& h = app.history;
  const char* failed = undo ? "Nothing was undone:" : "Nothing was redone:";
  if (undo && !h.CanUndo() && !h.ForgottenWhy().empty()) {
    ShowFailureBox(app, failed, h.ForgottenWhy());
    return;
  }
  if (undo ? !h.CanUndo() : !h.CanRedo()) {
    ShowPromptLineMessage(app, undo ? "Nothing to undo" : "Nothing to redo");
    return;
  }
  if (const core::FileResult r = CheckNoOutsideChange(app); !r) {
    ShowFailureBox(app, failed, r.error);
    return;
  }
  const core::FileChange& c = undo ? h.NextUndo() : h.NextRedo();
  std::optional<std::string> bytes = undo ? h.Undone(app.data.Bytes()) : h.Redone(app.data.Bytes());
  if (!bytes) {
    ShowFailureBox(app, failed, "The checkbook no longer holds what that change left.");
    return;
  }
  if (const core::FileResult r = app.data.ReplaceBytes(std::move(*bytes)); !r) {
    ShowFailureBox(app, failed, r.error);
    return;
  }
  const std::string message = (undo ? "Undone: " : "Redone: ") + c.what;
  const std::int64_t select = EntryAt(c.at);
  if (undo) h.UndoWritten(app.data.Bytes());
  else h.RedoWritten(app.data.Bytes());
  // The highest check number follows the file as it is now, so the next new check is numbered
  // after the checks the file holds rather than after one that was taken back.
  app.reg.MaxCheckNumber = 0;
  RestartRegisterAt(app, select);
  ShowPromptLineMessage(app, message);
}

/* Whether a and b hold the same bytes before offset lo and the same bytes after their own ends
 * of the changed part (aEnd in a, bEnd in b). */
bool SameOutside(std::string_view a, std::string_view b, std::size_t lo, std::size_t aEnd, std::size_t bEnd) {
  if (lo > aEnd || lo > bEnd || aEnd > a.size() || bEnd > b.size()) return false;
  return a.substr(0, lo) == b.substr(0, lo) && a.substr(aEnd) == b.substr(bEnd);
}

/* The file's whole records in byte order: a sort keeps this list, whatever order it leaves the
 * records in (a record's bytes come back from its fields exactly as they were). */
std::vector<std::string_view> RecordList(std::string_view bytes) {
  std::vector<std::string_view> out;
  out.reserve(bytes.size() / core::kRecordSize);
  for (std::size_t at = 0; at + core::kRecordSize <= bytes.size(); at += core::kRecordSize)
    out.push_back(bytes.substr(at, core::kRecordSize));
  std::sort(out.begin(), out.end());
  return out;
}

/* Whether the file went from before to after by the command alone: a record added at the end,
 * the one record edited or deleted, the records put in another order. A file that was read again
 * in between (another program's change taken in) fails this, and such a change is not kept:
 * undoing it would take back the other program's change as well. */
bool OnlyTheCommandsChange(ChangeKind kind, std::string_view before, std::string_view after, std::int64_t record) {
  constexpr std::size_t size = core::kRecordSize;
  const std::size_t at = record >= 1 ? static_cast<std::size_t>(record - 1) * size : 0;
  switch (kind) {
    case ChangeKind::NewEntry: {
      const std::int64_t n = core::EntryCountForLength(after.size());
      const std::size_t start = n >= 1 ? static_cast<std::size_t>(n - 1) * size : 0;
      // A trailing piece of a record may have been overwritten or padded out; a whole record
      // more than before ahead of the new one was not the command's.
      if (start >= before.size() + size) return false;
      return SameOutside(before, after, std::min(start, before.size()), before.size(), after.size());
    }
    case ChangeKind::Edit:
      return record >= 1 && SameOutside(before, after, at, std::min(before.size(), at + size), std::min(after.size(), at + size));
    case ChangeKind::Delete:
      if (after.empty()) return core::EntryCountForLength(before.size()) == 1;
      return record >= 1 && SameOutside(before, after, at, std::min(before.size(), at + size), at);
    case ChangeKind::Sort:
      return before.size() == after.size() && before.substr(before.size() - before.size() % size) ==
                                                    after.substr(after.size() - after.size() % size) &&
             RecordList(before) == RecordList(after);
  }
  return false;
}

}  // namespace

void NoteChange(App& app, ChangeKind kind, std::string_view before, std::int64_t record) {
  const std::string& after = app.data.Bytes();
  if (before == after) return;
  if (!OnlyTheCommandsChange(kind, before, after, record)) {
    ForgetChanges(app);
    return;
  }
  std::string what;
  switch (kind) {
    case ChangeKind::NewEntry: {
      const std::int64_t n = app.data.EntryCount();
      what = "adding " + DescribeEntry(n, RecordOf(after, n));
      break;
    }
    case ChangeKind::Edit: what = "editing " + DescribeEntry(record, RecordOf(after, record)); break;
    case ChangeKind::Delete: what = "deleting " + DescribeEntry(record, RecordOf(before, record)); break;
    case ChangeKind::Sort: what = "sorting the data file by date"; break;
  }
  app.history.Record(before, after, std::move(what));
}

void ForgetChanges(App& app) {
  // The changes kept so far no longer lead to this file; none of them is undone over it.
  app.history.Forget("Another program changed the checkbook while the last change was made, so that change cannot be undone.");
}

void UndoChange(App& app) { Step(app, true); }
void RedoChange(App& app) { Step(app, false); }

void ShowPromptLineMessage(App& app, std::string_view text) {
  std::string line(text.substr(0, 80));
  line.resize(80, ' ');
  app.scr.PrintAt(line, kMessageRow, 1, kMessageColour);
  app.promptLineMessage = true;
}

void ClearPromptLineMessage(App& app) {
  if (!app.promptLineMessage) return;
  app.scr.PrintAt(std::string(80, ' '), kMessageRow, 1, 7);
  app.promptLineMessage = false;
}

}  // namespace balanz::regscreen
