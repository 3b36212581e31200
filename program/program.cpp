#include "program/program.h"

#include <sys/stat.h>

#include <new>
#include <string_view>

#include "console/clock.h"
#include "dialogs/configure.h"
#include "dialogs/filters.h"
#include "dialogs/help.h"
#include "dialogs/menus.h"
#include "dialogs/password.h"
#include "dialogs/sort.h"
#include "encoding/visible.h"
#include "entries/delete.h"
#include "entries/forms.h"
#include "register/balance.h"
#include "register/display.h"
#include "register/find.h"
#include "register/navigation.h"
#include "register/reconcile.h"
#include "register/start.h"
#include "register/states.h"
#include "register/undo.h"
#include "reports/report.h"
#include "reports/totals.h"
#include "shell/ui.h"

namespace balanz {
namespace {

using console::KeyCode;
namespace key = console::key;

constexpr std::int64_t kCapacity = 2000;

void ClearPromptLine(App& app) {
  app.scr.PrintAt(std::string(80, ' '), 23, 1, 7);
  app.scr.HideCursor();
}

/* Runs a command that may change the data file and keeps what it changed for undo. A change
 * made over records that another program changed meanwhile is not kept, as undoing it would take
 * theirs away too; the history is then forgotten, and an undo says why. */
template <typename Command>
void Changing(App& app, regscreen::ChangeKind kind, Command run) {
  const regscreen::ChangeStart start = regscreen::BeforeChange(app);
  const auto note = [&] {
    try {
      regscreen::NoteChange(app, kind, start);
    } catch (const std::bad_alloc&) {
      // The change is made; only the memory to keep it for undo is missing.
      app.history.Forget("There was not enough memory to keep the last change, so it cannot be undone.");
    }
  };
  try {
    run(app);
  } catch (...) {
    // Ended after its write (a terminating signal stops the balance pass that follows it, or
    // memory ran out while the register was made again): the states still follow what was
    // written, so that the state file the ending waits for names the entries as they are.
    note();
    throw;
  }
  note();
}

using Form = void (*)(App&, entries::FormMode);

/* New entries: only with room on the disk and in the register. */
void AddEntry(App& app, Form form) {
  if (app.data.ReadOnly()) {
    ShowFailureBox(app, "No entry can be added.", app.data.ReadOnlyReason());
    return;
  }
  if (app.io.fs.FreeBytes(app.paths.data) > 88 && app.data.EntryCount() < kCapacity) {
    Changing(app, regscreen::ChangeKind::NewEntry, [form](App& a) { form(a, entries::FormMode::Add); });
    ClearPromptLine(app);
  } else {
    entries::CapacityWarning(app);
  }
}

void EditSelected(App& app) {
  if (app.reg.Count() == 0) return;
  const std::int64_t r = app.reg.RecordAt(app.view.CurrentIndex);
  if (!regscreen::ConfirmReconciledChange(app, r, false)) return;
  app.record = app.data.Read(r);
  app.editing = app.data.Seen(r);
  entries::EntryForm(app, core::KindByMarker(app.record), entries::FormMode::Edit);
  ClearPromptLine(app);
}

void Totals(App& app, reports::TotalsMode mode) {
  if (app.data.EntryCount() > 0) reports::ShowTotals(app, mode);
}

using Action = void (*)(App&);
/* A key of the Register screen: what --help calls it and says it does (keys that do the same are
 * listed together), and what it runs. */
struct Binding {
  KeyCode key;
  std::string_view name;
  std::string_view help;
  Action run;
};

/* The Register screen's keys, in the order --help lists them. */
constexpr Binding kRegisterKeys[] = {
    {key::Up, "Up", "the entry above", regscreen::MoveUp},
    {key::Left, "Left", "the entry above", regscreen::MoveUp},
    {key::Down, "Down", "the entry below", regscreen::MoveDown},
    {key::Right, "Right", "the entry below", regscreen::MoveDown},
    {key::Home, "Home", "the first entry", regscreen::MoveHome},
    {key::End, "End", "the last entry", regscreen::MoveEnd},
    {key::PgUp, "PgUp", "to the top of the page, then a page up", regscreen::PageUp},
    {key::PgDn, "PgDn", "to the bottom of the page, then a page down", regscreen::PageDown},
    {key::Space, "Space", "leave the entry out of the balance, or count it", regscreen::ToggleInBalance},
    {key::Enter, "Enter", "edit the selected entry",
     [](App& a) { Changing(a, regscreen::ChangeKind::Edit, EditSelected); }},
    {key::Del, "Del", "delete the selected entry",
     [](App& a) { Changing(a, regscreen::ChangeKind::Delete, entries::DeleteEntry); }},
    {key::F2, "F2", "new deposit", [](App& a) { AddEntry(a, entries::DepositForm); }},
    {key::F3, "F3", "new ATM withdrawal", [](App& a) { AddEntry(a, entries::ATMForm); }},
    {key::F4, "F4", "new check", [](App& a) { AddEntry(a, entries::CheckForm); }},
    {key::F5, "F5", "new service charge", [](App& a) { AddEntry(a, entries::ServiceChargeForm); }},
    {key::F6, "F6", "new electronic transfer", [](App& a) { AddEntry(a, entries::ETFForm); }},
    {key::F7, "F7", "filters", dialogs::FiltersDialog},
    {key::F8, "F8", "totals: monthly credits", [](App& a) { Totals(a, reports::TotalsMode::MonthlyDeposits); }},
    {key::F9, "F9", "totals: overall", [](App& a) { Totals(a, reports::TotalsMode::Overall); }},
    {key::F10, "F10", "totals: monthly debits", [](App& a) { Totals(a, reports::TotalsMode::MonthlyWithdrawals); }},
    {key::F1, "F1", "help", dialogs::HelpScreen},
    {key::AltF1, "Alt+F1", "about", dialogs::AboutBox},
    {key::AltF2, "Alt+F2", "configure", dialogs::ConfigureDialog},
    {key::AltF10, "Alt+F10", "set the password", [](App& a) { dialogs::SetPasswordDialog(a); ClearPromptLine(a); }},
    {key::AltBackspace, "Alt+Backspace", "undo the last change of this run (again: earlier)", regscreen::UndoChange},
    {key::CtrlUnderscore, "Ctrl+_", "undo the last change of this run (again: earlier)", regscreen::UndoChange},
    {key::CtrlY, "Ctrl+Y", "redo", regscreen::RedoChange},
    {key::AltShiftBackspace, "Alt+Shift+Backspace", "redo", regscreen::RedoChange},
    {key::CtrlF, "Ctrl+F", "find an entry by its text", regscreen::FindEntry},
    {key::CtrlG, "Ctrl+G", "find the next one", regscreen::FindNext},
    {key::CtrlR, "Ctrl+R", "reconcile a statement: mark the entries it clears", regscreen::ReconcileScreen},
    {key::Esc, "Esc", "end the program (in a dialog: leave it)", [](App&) {}},
};

/* What the main loop reads before the table, and what the terminal itself does. */
constexpr std::string_view kKeysBesideTable[][2] = {
    {"/ (or Alt, Alt+letter)", "the pulldown menus"},
    {"Ctrl+C / Ctrl+Z", "end the program / suspend it"},
};

/* What a menu choice does: it stands for a key of the Register screen, or it runs at once (the
 * two choices that no key has). An empty choice does nothing. */
struct MenuChoice {
  KeyCode key = key::None;
  Action run = nullptr;
};

/* By [menu][item - 1], in the order of the menus' texts. */
constexpr MenuChoice kMenuChoices[7][6] = {
    {{key::Enter}, {key::Del}, {key::Home}, {key::End}, {key::PgUp}, {key::PgDn}},
    {{key::F2}, {key::F3}, {key::F4}, {key::F5}, {key::F6}, {}},
    {{key::F10}, {key::F8}, {key::F9}, {}, {}, {}},
    {{key::None, [](App& a) { reports::PrintRegister(a, a.reg.AccountBalance); }}, {}, {}, {}, {}, {}},
    {{key::AltF10}, {key::F7}, {key::AltF2}, {key::None, [](App& a) { Changing(a, regscreen::ChangeKind::Sort, dialogs::SortDataFile); }}, {}, {}},
    {{key::Esc}, {}, {}, {}, {}, {}},
    {{key::F1}, {key::AltF1}, {}, {}, {}, {}},
};

const MenuChoice& ChoiceAt(int menuNumber, int itemNumber) {
  static constexpr MenuChoice kNone{};
  if (menuNumber < 0 || menuNumber > 6 || itemNumber < 1 || itemNumber > 6) return kNone;
  return kMenuChoices[menuNumber][itemNumber - 1];
}

bool IsAltCommand(KeyCode k) { return k == key::AltF1 || k == key::AltF2 || k == key::AltF10; }

/* The calendar and the title date follow the date. */
void FollowDate(App& app) {
  const std::string today = app.io.clock.CurrentDate();
  if (today == app.calendarDate) return;
  app.calendarDate = today;
  regscreen::ShowCalendarAndTitleDate(app, today);
}

void Startup(App& app) {
  app.scr.HideCursor();
  app.settings.PersistentPasswords = true;
  core::LoadSettings(app.paths.settings, app.settings);
  core::ApplySettingRanges(app.settings);

  regscreen::OpenRegister(app);
  dialogs::FillMenuTables(app.menu);
  dialogs::LoadPasswordRecord(app);
  if (dialogs::PasswordIsSet(app)) dialogs::PasswordPrompt(app);
  dialogs::NoteActivity(app);
  app.passwordDate = app.io.clock.CurrentDate();
  // What the first pass would draw, drawn now, so that the first frame shown is complete.
  RefreshClock(app);
  FollowDate(app);
}

/* One pass of the main loop; false once Esc has been handled. */
bool Pass(App& app) {
  // The state file written after the last change is on disk before the next key is read: once
  // the frame showing that change is out.
  if (app.statesWriting.Busy()) {
    app.io.con.ShowScreen();
    regscreen::SettleStates(app);
  }
  KeyCode k = app.io.con.PollKey();
  regscreen::FollowDataFile(app);
  RefreshClock(app);
  FollowDate(app);

  // Alt+F1, Alt+F2 and Alt+F10 run their commands even when the Alt held for them was seen first;
  // an Alt held on after a key typed with it opens nothing until it has been released.
  const bool altHeld = !IsAltCommand(k) && app.io.con.AltHeldAlone();
  if (k != key::None || altHeld) regscreen::ClearPromptLineMessage(app);
  const bool altLetter = !altHeld && key::IsAltLetterOrDigit(k);
  if (k == key::Slash || altHeld || altLetter) {
    const KeyCode menuKey = dialogs::PulldownMenu(app, altLetter ? k : 0);
    if (altLetter) k = 0;
    if (menuKey == key::AltBackspace || menuKey == key::AltShiftBackspace || IsAltCommand(menuKey)) {
      k = menuKey;
    } else if (menuKey != key::Esc) {
      const MenuChoice& choice = ChoiceAt(app.menu.MenuNumber, app.menu.ItemNumber);
      if (choice.run) choice.run(app);
      k = choice.key;
    }
    dialogs::NoteActivity(app);
  }

  dialogs::PersistentPasswordCheck(app);

  for (const Binding& b : kRegisterKeys) {
    if (b.key == k) {
      b.run(app);
      dialogs::NoteActivity(app);
      break;
    }
  }
  // A change refused because the file changed meanwhile: the register shows the file as it is.
  regscreen::FollowDataFile(app);
  return k != key::Esc;
}

/* An operation ran out of memory: it wrote nothing, as every change is stored whole at its end.
 * The register is built again from the file, as the operation may have left it half-updated. */
void OutOfMemory(App& app) {
  ShowFailureBox(app, "There is not enough memory for this.", "Nothing was changed.");
  try {
    regscreen::RelistKeepingFiltersAndMarks(app);
  } catch (const std::bad_alloc&) {
  }
}

void Ending(App& app) {
  app.scr.SetColour(7, 0);
  app.scr.ClearScreen();
  app.scr.ShowCursor();
  (void)app.statesWriting.Wait();  // before the checkbook's lock is given up
  app.data.Close();
}

}  // namespace

std::vector<std::pair<std::string_view, std::string_view>> RegisterKeys() {
  std::vector<std::pair<std::string_view, std::string_view>> keys;
  for (const Binding& b : kRegisterKeys) keys.emplace_back(b.name, b.help);
  for (const auto& [name, help] : kKeysBesideTable) keys.emplace_back(name, help);
  return keys;
}

KeyCode MenuChoiceKey(int menuNumber, int itemNumber) { return ChoiceAt(menuNumber, itemNumber).key; }

std::string OpenDataFile(const core::Paths& paths, core::DataFile& data) {
  // In a folder that others can write, another user's settings or password file, or their link
  // in its place, is never read or written.
  for (const std::filesystem::path* file : {&paths.settings, &paths.password}) {
    if (file->empty()) continue;
    if (std::string risk = core::SharedFolderRisk(*file); !risk.empty()) {
      return "balanz: cannot use the file " + encoding::VisibleText(file->string()) + ": " + risk;
    }
  }
  core::FileResult r = data.Open(paths.data);
  if (!r) return "balanz: cannot open the data file " + encoding::VisibleText(paths.data.string()) + ": " + r.error;
  // The settings are only ever read from a regular file: anything else is named, never waited on.
  struct stat st {};
  if (::stat(paths.settings.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    data.Close();
    return "balanz: the settings file " + encoding::VisibleText(paths.settings.string()) + " is " +
           core::FileKindName(st.st_mode) + ", not a regular file";
  }
  // Under the data file's lock no other copy is replacing these files: copies left by a killed
  // replacement can go.
  if (!data.ReadOnly()) {
    // The program file is only ever replaced when it holds the password itself.
    core::RemoveStaleCopies({paths.settings, paths.password.empty() ? paths.program : paths.password});
  }
  return {};
}

int RunProgram(Platform io, const core::Paths& paths, core::DataFile data, App** live) {
  App app(io, paths);
  app.data = std::move(data);
  struct LiveGuard {
    App** live;
    ~LiveGuard() { if (live) *live = nullptr; }
  } guard{live};
  if (live) *live = &app;
  try {
    Startup(app);
    // Once the register is shown, the state file is read on a thread of its own, so that the
    // first change or Ctrl+R finds it read; nothing of it is read before the first frame.
    app.io.con.ShowScreen();
    app.statesAhead.Start(app.data.Path(), app.data.EntryCount());
    for (bool first = true;; first = false) {
      try {
        const bool more = Pass(app);
        // Once the first frame is shown (the first pass waits for a key after showing it), what
        // imports ended by a kill left of the user's bank data is removed.
        if (first) app.io.fs.RemoveEndedImportFolders();
        if (!more) break;
      } catch (const std::bad_alloc&) {
        OutOfMemory(app);
      }
    }
  } catch (const console::QuitRequest&) {
    // A terminating signal or Esc at the password prompt: end as after Esc.
  }
  Ending(app);
  return 0;
}

}  // namespace balanz
