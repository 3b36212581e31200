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
  if (!app.history.LeftAsIs(app.data.Generation()))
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
  core::FileResult written;
  if (!c.order.empty()) {
    // A sort: the records go back to their places (or to the sorted ones again) in place.
    written = app.data.ReorderRecords(undo ? core::InverseOrder(c.order) : c.order);
  } else {
    std::optional<std::string> bytes = undo ? h.Undone(app.data.Bytes()) : h.Redone(app.data.Bytes());
    if (!bytes) {
      ShowFailureBox(app, failed, "The checkbook no longer holds what that change left.");
      return;
    }
    written = app.data.ReplaceBytes(std::move(*bytes));
  }
  if (!written) {
    ShowFailureBox(app, failed, written.error);
    return;
  }
  const std::string message = (undo ? "Undone: " : "Redone: ") + c.what;
  const std::int64_t select = EntryAt(c.at);
  if (undo) h.UndoWritten();
  else h.RedoWritten();
  h.SetLeft(app.data.Generation());
  // The highest check number follows the file as it is now, so the next new check is numbered
  // after the checks the file holds rather than after one that was taken back.
  app.reg.MaxCheckNumber = 0;
  RestartRegisterAt(app, select);
  ShowPromptLineMessage(app, message);
}

}  // namespace

ChangeStart BeforeChange(const App& app) {
  const std::int64_t p = app.view.CurrentIndex;
  return {app.data.Generation(), app.data.Version(), p >= 1 && p <= app.reg.Count() ? app.reg.RecordAt(p) : 0};
}

void NoteChange(App& app, ChangeKind kind, const ChangeStart& start) {
  const std::uint64_t writes = app.data.Generation() - start.generation;
  if (writes == 0) return;
  if (app.data.Version() != start.version) {
    ForgetChanges(app);
    return;
  }
  const core::ByteChange& b = app.data.LastChange();
  if (writes > 1 || !b.known) {
    app.history.Forget("The last change rewrote more of the checkbook than one step, so it cannot be undone.");
    return;
  }
  const std::int64_t record = start.record;
  std::string what;
  switch (kind) {
    case ChangeKind::NewEntry: {
      const std::int64_t n = app.data.EntryCount();
      what = "adding " + DescribeEntry(n, app.data.Read(n));
      break;
    }
    case ChangeKind::Edit: what = "editing " + DescribeEntry(record, app.data.Read(record)); break;
    case ChangeKind::Delete: what = "deleting " + DescribeEntry(record, RecordOf(b.before, 1)); break;
    case ChangeKind::Sort: what = "sorting the data file by date"; break;
  }
  core::FileChange c;
  c.what = std::move(what);
  c.at = b.at;
  c.before = b.before;
  c.after = b.after;
  c.sizeBefore = b.sizeBefore;
  c.sizeAfter = b.sizeAfter;
  c.order = b.order;
  app.history.Record(std::move(c));
  app.history.SetLeft(app.data.Generation());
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
