#include "register/states.h"

#include <string>

#include "console/money.h"
#include "encoding/dates.h"
#include "shell/ui.h"

namespace balanz::regscreen {
namespace {

constexpr console::Attr kBoxColour = 112;
constexpr int kBoxTop = 10, kBoxLeft = 21, kBoxInner = 38;

}  // namespace

bool EnsureStates(App& app) {
  if (app.statesUnreadable) return false;
  if (app.states.Loaded()) return true;
  if (!app.data.ReadOnly()) core::RemoveStaleCopies({core::StatePathFor(app.data.Path())});
  // What was read ahead counts while the file still holds it; its states then go to the entries
  // as they are now, as a reading now would give them.
  if (app.statesAhead.Take(app.states, app.data)) {
    app.statesOnDisk = app.states.LoadedAsWritten();
    return true;
  }
  if (core::FileResult r = app.states.Load(app.data); !r) {
    app.states.Clear();
    app.states.SetLoaded();
    app.statesUnreadable = true;
    ShowFailureBox(app, "The cleared and reconciled marks cannot be used.", r.error);
    return false;
  }
  app.statesOnDisk = app.states.LoadedAsWritten();
  return true;
}

void SaveStates(App& app) {
  SettleStates(app);
  if (app.statesUnreadable || !app.states.Loaded() || app.data.ReadOnly()) return;
  // Written from a copy taken now, on its own thread: the key that made the change is answered
  // while the disk takes the file. Until that write is done it counts as written; a failure
  // found then says otherwise.
  app.statesWriting.Start(app.states, app.data);
  app.statesOnDisk = true;
}

void SettleStates(App& app) {
  if (!app.statesWriting.Busy()) return;
  if (core::FileResult r = app.statesWriting.Wait(); !r) {
    app.statesOnDisk = false;
    ShowFailureBox(app, "The cleared and reconciled marks were not saved.", r.error);
  }
}

void RematchStates(App& app) {
  SettleStates(app);
  if (app.statesUnreadable || !app.states.Loaded()) return;
  // The file on disk was written for the checkbook as this run last left it; read against the
  // checkbook as it is now, each state goes back to its entry or is dropped.
  if (core::FileResult r = app.states.Load(app.data); !r) {
    app.states.Clear();
    app.statesUnreadable = true;
    ShowFailureBox(app, "The cleared and reconciled marks cannot be used.", r.error);
    return;
  }
  app.statesOnDisk = app.states.LoadedAsWritten();
}

void SaveStatesAfter(App& app) {
  SettleStates(app);
  // An entry added or edited that has no state, and is alike to none that has, leaves the file
  // right as it is: most changes of a checkbook with many reconciled entries write nothing more.
  if (app.statesOnDisk && app.states.Loaded() && !app.statesUnreadable && app.states.StillWritten(app.data))
    return;
  SaveStates(app);
}

bool ConfirmReconciledChange(App& app, std::int64_t record, bool deleting) {
  if (!EnsureStates(app)) return true;
  const core::EntryState s = app.states.Get(record);
  if (s.clearing != core::Clearing::Reconciled) return true;
  const auto& statements = app.states.Statements();
  std::string which = " statement of ", balance;
  if (s.statement >= 1 && s.statement <= statements.size()) {
    const core::Statement& st = statements[s.statement - 1];
    which += encoding::DayNumberToText(st.date) + ",";
    balance = " " + console::BalanceText(st.balance) + ".";
    // A balance of a million dollars or more does not fit beside the date: it gets a line of its own.
    if (which.size() + balance.size() < kBoxInner) {
      which += balance;
      balance.clear();
    }
  }
  const std::string_view first = " This entry is reconciled in the", agreed = " The bank has agreed to its amount.";
  const std::string_view ask = deleting ? " Delete it anyway (Y/N) ? " : " Edit it anyway (Y/N) ? ";
  SavedScreen saved(app, app.screenSave);
  if (balance.empty())
    DrawFramedBox(app.scr, kBoxTop, kBoxLeft, kBoxInner, {first, which, agreed, ask}, kBoxColour);
  else
    DrawFramedBox(app.scr, kBoxTop, kBoxLeft, kBoxInner, {first, which, balance, agreed, ask}, kBoxColour);
  return AskYesNo(app);
}

}  // namespace balanz::regscreen
