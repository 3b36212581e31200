// The register index, the in-balance marks, the filters and the account balance.
#include "register/balance.h"

#include <optional>
#include <string>
#include <vector>

#include "console/money.h"
#include "register/display.h"
#include "register/states.h"
#include "shell/ui.h"

namespace balanz::regscreen {
namespace {

constexpr std::string_view kProgressText = "One Moment Please ....";

}  // namespace

void ResetFilters(App& app) { core::ListEveryEntry(app.reg, app.data.EntryCount()); }

void ClearBalanceFlags(App& app) {
  core::CountEveryEntry(app.reg, app.data.EntryCount());
  app.scr.PrintAt("OFF", 9, 13, 7);
}

void ShowFilterIndicator(App& app) {
  if (app.reg.filters.AllOn()) app.scr.PrintAt("OFF", 9, 13, 7);
  else app.scr.PrintAt("ON ", 9, 13, 135);
}

void ApplyFilters(App& app) {
  ShowFilterIndicator(app);
  {
    SavedScreen saved(app, app.screenSave);
    DrawProgressBox(app.scr, kProgressText, 7);
    if (!core::ListFiltered(app.reg, app.data, ProgressOnScreen(app, 7))) EndNow();
  }
  app.view = RegisterView{1, 1, 1};
  ShowPage(app, app.reg.Count() > 0 ? 1 : 0);
}

void RecomputeBalance(App& app) {
  std::optional<std::vector<core::AmountChange>> rewrite;
  {
    SavedScreen saved(app, app.screenSave);
    DrawProgressBox(app.scr, kProgressText, 112);
    rewrite = core::ComputeBalance(app.reg, app.data, ProgressOnScreen(app, 112));
    if (!rewrite) EndNow();
  }
  // Deposits stored with a negative amount are stored as their magnitude, in one atomic rewrite.
  // The failure box comes after the progress box is gone, as it saves the screen itself.
  if (!rewrite->empty()) {
    SettleStates(app);  // the state file of the change before goes to disk before the checkbook
    if (core::FileResult res = app.data.SetAmounts(*rewrite); !res)
      ShowFailureBox(app, "A negative deposit amount could not be made positive in the data file.", res.error);
    else
      SaveStates(app);  // the states name those entries by their new bytes
  }
  ShowBalance(app);
}

void ShowBalance(App& app) {
  std::string text = console::BalancePanelText(app.reg.AccountBalance, 10);
  text.resize(10, ' ');
  app.scr.PrintAt(text, 9, 46, 112);
}

void ToggleInBalance(App& app) {
  const std::int64_t position = app.view.CurrentIndex;
  if (position < 1 || position > app.reg.Count()) return;
  const std::int64_t r = app.reg.RecordAt(position);
  app.record = app.data.Read(r);
  const int row = static_cast<int>(app.view.HighlightRow + 13);
  if (!app.reg.InBalance(r)) {
    app.scr.PrintAt(std::string(1, static_cast<char>(254)), row, 1, 112);
    app.reg.SetInBalance(r, true);
    app.reg.AccountBalance += core::BalanceEffect(app.record);
  } else {
    app.scr.PrintAt(" ", row, 1, 112);
    app.reg.SetInBalance(r, false);
    app.reg.AccountBalance -= core::BalanceEffect(app.record);
  }
  ShowBalance(app);
}

}  // namespace balanz::regscreen
