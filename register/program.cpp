#include "register/program.h"

#include <string_view>

#include "console/clock.h"
#include "dialogs/configure.h"
#include "dialogs/filters.h"
#include "dialogs/help.h"
#include "dialogs/menus.h"
#include "dialogs/password.h"
#include "dialogs/sort.h"
#include "entries/delete.h"
#include "entries/forms.h"
#include "register/balance.h"
#include "register/display.h"
#include "register/navigation.h"
#include "register/ui.h"
#include "reports/report.h"
#include "reports/totals.h"

namespace balanz {
namespace {

using console::KeyCode;
namespace key = console::key;

constexpr std::int64_t kCapacity = 2000;

void ClearPromptLine(App& app) {
  app.scr.PrintAt(std::string(80, ' '), 23, 1, 7);
  app.scr.HideCursor();
}

using Form = void (*)(App&, int);

/* New entries: only with room on the disk and in the register. */
void AddEntry(App& app, Form form) {
  if (app.io.fs.FreeBytes(app.paths.data) > 88 && app.data.EntryCount() < kCapacity) {
    form(app, 0);
    ClearPromptLine(app);
  } else {
    entries::CapacityWarning(app);
  }
}

void EditSelected(App& app) {
  if (app.reg.Count() == 0) return;
  app.record = app.data.Read(app.reg.RecordAt(app.view.CurrentIndex));
  switch (core::KindByMarker(app.record)) {
    case core::EntryKind::Deposit: entries::DepositForm(app, 1); break;
    case core::EntryKind::ETF: entries::ETFForm(app, 1); break;
    case core::EntryKind::ATM: entries::ATMForm(app, 1); break;
    case core::EntryKind::ServiceCharge: entries::ServiceChargeForm(app, 1); break;
    case core::EntryKind::Check: entries::CheckForm(app, 1); break;
  }
  ClearPromptLine(app);
}

void Totals(App& app, int mode) {
  if (app.data.EntryCount() > 0) reports::ShowTotals(app, mode);
}

using Action = void (*)(App&);
struct Binding {
  KeyCode key;
  Action run;
};

/* The Register screen's keys. */
constexpr Binding kRegisterKeys[] = {
    {key::Enter, EditSelected},
    {key::Space, regscreen::ToggleInBalance},
    {key::F1, dialogs::HelpScreen},
    {key::F2, [](App& a) { AddEntry(a, entries::DepositForm); }},
    {key::F3, [](App& a) { AddEntry(a, entries::ATMForm); }},
    {key::F4, [](App& a) { AddEntry(a, entries::CheckForm); }},
    {key::F5, [](App& a) { AddEntry(a, entries::ServiceChargeForm); }},
    {key::F6, [](App& a) { AddEntry(a, entries::ETFForm); }},
    {key::F7, dialogs::FiltersDialog},
    {key::F8, [](App& a) { Totals(a, 3); }},
    {key::F9, [](App& a) { Totals(a, 1); }},
    {key::F10, [](App& a) { Totals(a, 2); }},
    {key::Up, regscreen::MoveUp},
    {key::Left, regscreen::MoveUp},
    {key::Down, regscreen::MoveDown},
    {key::Right, regscreen::MoveDown},
    {key::Home, regscreen::MoveHome},
    {key::End, regscreen::MoveEnd},
    {key::PgUp, regscreen::PageUp},
    {key::PgDn, regscreen::PageDown},
    {key::Del, entries::DeleteEntry},
    {key::AltF1, dialogs::AboutBox},
    {key::AltF2, dialogs::ConfigureDialog},
    {key::AltF10, [](App& a) { dialogs::SetPasswordDialog(a); ClearPromptLine(a); }},
    {key::Esc, [](App&) {}},
};

/* MenuChoiceKeys: [menu][item - 1]; 0 where the choice runs at once or does not exist. */
constexpr KeyCode kMenuChoiceKeys[7][6] = {
    {key::Enter, key::Del, key::Home, key::End, key::PgUp, key::PgDn},
    {key::F2, key::F3, key::F4, key::F5, key::F6, 0},
    {key::F10, key::F8, key::F9, 0, 0, 0},
    {0, 0, 0, 0, 0, 0},
    {key::AltF10, key::F7, key::AltF2, 0, 0, 0},
    {key::Esc, 0, 0, 0, 0, 0},
    {key::F1, key::AltF1, 0, 0, 0, 0},
};

bool IsAltLetterOrDigit(KeyCode k) {
  return (k <= -16 && k >= -25) || (k <= -30 && k >= -38) || (k <= -44 && k >= -50) || (k <= -120 && k >= -129);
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

  StartRegister(app);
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
  KeyCode k = app.io.con.PollKey();
  RefreshClock(app);
  FollowDate(app);

  // Alt+F1, Alt+F2 and Alt+F10 run their commands even when the Alt held for them was seen first.
  const bool altCommand = IsAltCommand(k);
  const bool altHeld = !altCommand && app.io.con.AltHeld();
  const bool altLetter = !altHeld && IsAltLetterOrDigit(k);
  if (k == key::Slash || altHeld || altLetter) {
    const KeyCode menuKey = dialogs::PulldownMenu(app, altLetter ? k : 0);
    if (altLetter) k = 0;
    if (IsAltCommand(menuKey)) {
      k = menuKey;
    } else if (menuKey != key::Esc) {
      const int m = app.menu.MenuNumber, item = app.menu.ItemNumber;
      if (m == 3 && item == 1) {
        reports::PrintRegister(app, app.reg.AccountBalance);
        k = 0;
      } else if (m == 4 && item == 4) {
        dialogs::SortDataFile(app);
        k = 0;
      } else {
        k = MenuChoiceKey(m, item);
      }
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
  return k != key::Esc;
}

void Ending(App& app) {
  app.scr.SetColour(7, 0);
  app.scr.ClearScreen();
  app.scr.ShowCursor();
  app.data.Close();
}

}  // namespace

void StartRegister(App& app) {
  const std::int64_t n = app.data.EntryCount();
  app.view.CurrentIndex = n;
  app.view.HighlightRow = n > 8 ? 8 : n;
  app.view.TopIndex = n > 8 ? n - 7 : 1;
  regscreen::ResetFilters(app);
  regscreen::DrawRegisterFrame(app);
  regscreen::ClearBalanceFlags(app);
  if (n > 0) {
    regscreen::RecomputeBalance(app);
    regscreen::ShowPage(app, n);
  }
}

KeyCode MenuChoiceKey(int menuNumber, int itemNumber) {
  if (menuNumber < 0 || menuNumber > 6 || itemNumber < 1 || itemNumber > 6) return 0;
  return kMenuChoiceKeys[menuNumber][itemNumber - 1];
}

std::string OpenDataFile(const core::Paths& paths, core::DataFile& data) {
  core::FileResult r = data.Open(paths.data);
  if (r) return {};
  return "balanz: cannot open the data file " + paths.data.string() + ": " + r.error;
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
    while (Pass(app)) {
    }
  } catch (const console::QuitRequest&) {
    // A terminating signal or Esc at the password prompt: end as after Esc.
  }
  Ending(app);
  return 0;
}

}  // namespace balanz
