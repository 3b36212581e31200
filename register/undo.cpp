#include "register/undo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/money.h"
#include "core/history.h"
#include "core/record.h"
#include "encoding/trim.h"
#include "register/balance.h"
#include "register/display.h"
#include "register/start.h"
#include "register/states.h"
#include "shell/ui.h"

namespace balanz::regscreen {
namespace {

constexpr int kMessageRow = 23;
constexpr console::Attr kMessageColour = 15;

/* "entry 12, City Power & Light, $103.21": the number, the payee (the kind's name for entries
 * that are no check) and the amount. */
std::string DescribeEntry(std::int64_t number, const core::EntryRecord& r) {
  std::string payee(encoding::TrimRight(r.PayedTo));
  if (core::KindByMarker(r) != core::EntryKind::Check && payee.size() > 6 && payee.starts_with("** ") &&
      payee.ends_with(" **"))
    payee = payee.substr(3, payee.size() - 6);
  return "entry " + std::to_string(number) + ", " + payee + ", " +
         std::string(encoding::TrimLeft(console::MoneyText(r.Amount, console::kWideMask)));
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

/* The Space marks (by record number) once a step has changed the file: a change in place keeps
 * them all; records put in or taken out at a place move the marks of the records after it; a
 * reorder takes each mark with its record. The records put in count in the balance. */
std::vector<std::uint8_t> MarksAfterStep(std::vector<std::uint8_t> marks, const core::FileChange& c, bool undo) {
  if (!c.order.empty()) {
    const std::vector<std::int64_t> order = undo ? core::InverseOrder(c.order) : c.order;
    std::vector<std::uint8_t> moved = marks;
    moved.resize(std::max(moved.size(), order.size()), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
      const auto from = static_cast<std::size_t>(order[i] - 1);
      moved[i] = from < marks.size() ? marks[from] : 0;
    }
    return moved;
  }
  const std::int64_t before = core::EntryCountForLength(undo ? c.sizeAfter : c.sizeBefore);
  const std::int64_t after = core::EntryCountForLength(undo ? c.sizeBefore : c.sizeAfter);
  const std::size_t first = std::min(static_cast<std::size_t>(c.at / core::kRecordSize), marks.size());
  if (after > before) {
    marks.insert(marks.begin() + static_cast<std::ptrdiff_t>(first), static_cast<std::size_t>(after - before), 0);
  } else if (after < before) {
    const std::size_t gone = std::min(static_cast<std::size_t>(before - after), marks.size() - first);
    marks.erase(marks.begin() + static_cast<std::ptrdiff_t>(first), marks.begin() + static_cast<std::ptrdiff_t>(first + gone));
  }
  return marks;
}

/* Whether a step takes entries out of the file or puts them in another order: the register is
 * then listed whole again, as after a delete or a sort. */
bool RemovesOrReorders(const core::FileChange& c, bool undo) {
  return !c.order.empty() || (undo ? c.sizeBefore < c.sizeAfter : c.sizeAfter < c.sizeBefore);
}

/* The Register screen after a step: the frame drawn afresh, the marks carried over, the filters
 * kept unless the step removed or reordered entries, and record `record` selected (the first one
 * listed after it where the filters hide it; the last entry past the end). */
void ShowAfterStep(App& app, const core::FileChange& c, bool undo, std::int64_t record) {
  std::vector<std::uint8_t> marks = MarksAfterStep(std::move(app.reg.leftOut), c, undo);
  const bool keepFilters = !RemovesOrReorders(c, undo);
  DrawRegisterFrame(app);
  if (!keepFilters) app.reg.filters = core::Filters{};
  app.reg.leftOut = std::move(marks);
  ShowFilterIndicator(app);
  RelistKeepingFiltersAndMarks(app);
  const std::vector<std::int64_t>& listed = app.reg.index;
  const auto at = std::lower_bound(listed.begin(), listed.end(), record);
  const std::int64_t n = app.reg.Count();
  const std::int64_t p = at == listed.end() ? n : static_cast<std::int64_t>(at - listed.begin()) + 1;
  if (n > 0) {
    app.view = p > 1 ? RegisterView::Last(p) : RegisterView::First();
    ShowPage(app, p);
  }
  if (app.calendarDate.size() >= 10) ShowCalendarAndTitleDate(app, app.calendarDate);
  app.lastClockTime.clear();
}

/* Whether the data file is still as this run left it: on disk as last read or written, and as
 * the last change, undo or redo left it. Undo and redo write nothing otherwise, so they never put
 * back an old checkbook over what another program wrote since. */
core::FileResult CheckNoOutsideChange(const App& app) {
  if (core::FileResult r = core::CheckUnchangedOnDisk(app.data); !r) return r;
  if (!app.history.LeftAsIs(app.data.Generation()))
    return {"Another program has changed the checkbook since that change was made."};
  return {};
}

/* The entry states after an undo (or redo) of change c was written: they move with the records
 * and take back (or again) what the change set, and the state file is written. */
void FollowStates(App& app, const core::FileChange& c, bool undo) {
  if (!app.states.Loaded() || app.statesUnreadable) return;
  core::EntryStates& s = app.states;
  if (!c.order.empty()) s.FollowOrder(undo ? core::InverseOrder(c.order) : c.order);
  else if (!c.StatesOnly()) s.FollowBytes(c.at, undo ? c.sizeAfter : c.sizeBefore, undo ? c.sizeBefore : c.sizeAfter);
  if (!c.StatesOnly()) s.FollowPrints(app.data);
  // A delete's states come back with its entry; a redone delete takes them away with it.
  if (undo || c.StatesOnly())
    for (const core::StateEdit& e : c.states) s.Set(e.record, undo ? e.before : e.after);
  if (c.statement) {
    if (undo) s.DropLastStatement();
    else s.AddStatement(*c.statement);
  }
  SaveStates(app);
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
  SettleStates(app);
  if (const core::FileResult r = CheckNoOutsideChange(app); !r) {
    ShowFailureBox(app, failed, r.error);
    return;
  }
  const core::FileChange& c = undo ? h.NextUndo() : h.NextRedo();
  if (!EnsureStates(app) && c.StatesOnly()) return;
  core::FileResult written;
  if (c.StatesOnly()) {
    // Only entry states: the checkbook stays as it is.
  } else if (!c.order.empty()) {
    // A sort: the records go back to their places (or to the sorted ones again) in place.
    written = app.data.ReorderRecords(undo ? core::InverseOrder(c.order) : c.order);
  } else {
    // The bytes the change replaced go back in place (or the change's own again).
    const std::optional<core::ByteEdit> edit = undo ? h.UndoEdit(app.data.Bytes()) : h.RedoEdit(app.data.Bytes());
    if (!edit) {
      ShowFailureBox(app, failed, "The checkbook no longer holds what that change left.");
      return;
    }
    written = app.data.EditBytes(*edit);
  }
  if (!written) {
    ShowFailureBox(app, failed, written.error);
    return;
  }
  const std::string message = (undo ? "Undone: " : "Redone: ") + (undo && !c.whatUndone.empty() ? c.whatUndone : c.what);
  const std::int64_t select = c.StatesOnly() && !c.states.empty() ? c.states.front().record : EntryAt(c.at);
  FollowStates(app, c, undo);
  // The highest check number follows the file as it is now, so the next new check is numbered
  // after the checks the file holds rather than after one that was taken back.
  app.reg.MaxCheckNumber = 0;
  ShowAfterStep(app, c, undo, select);
  if (undo) h.UndoWritten();
  else h.RedoWritten();
  h.SetLeft(app.data.Generation());
  ShowPromptLineMessage(app, message);
}

}  // namespace

ChangeStart BeforeChange(App& app) {
  // The state file of the change before is on disk before this change writes the checkbook.
  SettleStates(app);
  const std::int64_t p = app.view.CurrentIndex;
  const bool kept = EnsureStates(app);
  return {app.data.Generation(), app.data.Version(), p >= 1 && p <= app.reg.Count() ? app.reg.RecordAt(p) : 0, kept};
}

void NoteChange(App& app, ChangeKind kind, const ChangeStart& start) {
  const std::uint64_t writes = app.data.Generation() - start.generation;
  if (writes == 0) return;
  if (app.data.Version() != start.version) {
    ForgetChanges(app);
    RematchStates(app);
    SaveStates(app);
    return;
  }
  const core::ByteChange& b = app.data.LastChange();
  if (writes > 1 || !b.known || !start.statesKept) {
    if (writes > 1 || !b.known)
      app.history.Forget("The last change rewrote more of the checkbook than one step, so it cannot be undone.");
    // States that could not follow the change step by step go back to their entries by their bytes.
    RematchStates(app);
    SaveStates(app);
    if (writes > 1 || !b.known) return;
  }
  std::vector<core::StateEdit> taken;
  if (kind == ChangeKind::Delete && start.statesKept) {
    core::StateEdit e{start.record, app.states.Get(start.record), {}};
    if (!e.before.Empty()) taken.push_back(std::move(e));
  }
  if (start.statesKept) {
    app.states.Follow(app.data);
    SaveStatesAfter(app);
  }
  const std::int64_t record = start.record;
  std::string what, whatUndone;
  switch (kind) {
    case ChangeKind::NewEntry: {
      const std::int64_t n = app.data.EntryCount();
      what = "adding " + DescribeEntry(n, app.data.Read(n));
      break;
    }
    case ChangeKind::Edit:
      what = "editing " + DescribeEntry(record, app.data.Read(record));
      // Undone, the entry is again what it was: the message names it so.
      if (b.before.size() == core::kRecordSize) whatUndone = "editing " + DescribeEntry(record, RecordOf(b.before, 1));
      break;
    case ChangeKind::Delete: what = "deleting " + DescribeEntry(record, RecordOf(b.before, 1)); break;
    case ChangeKind::Sort: what = "sorting the data file by date"; break;
  }
  core::FileChange c;
  c.what = std::move(what);
  c.whatUndone = std::move(whatUndone);
  c.at = b.at;
  c.before = b.before;
  c.after = b.after;
  c.sizeBefore = b.sizeBefore;
  c.sizeAfter = b.sizeAfter;
  c.order = b.order;
  c.states = std::move(taken);
  app.history.Record(std::move(c));
  app.history.SetLeft(app.data.Generation());
}

void NoteStateChange(App& app, std::string what, std::vector<core::StateEdit> edits,
                     std::optional<core::Statement> statement) {
  SaveStates(app);
  core::FileChange c;
  c.what = std::move(what);
  c.sizeBefore = c.sizeAfter = app.data.Length();
  c.states = std::move(edits);
  c.statement = statement;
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
