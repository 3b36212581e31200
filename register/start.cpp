#include "register/start.h"

#include <algorithm>

#include "register/balance.h"
#include "register/display.h"
#include "shell/ui.h"

namespace balanz::regscreen {

namespace {

/* The selection on position p, on the page's row p when p is on the first page, else on the
 * last row. */
void SelectOnPage(App& app, std::int64_t p) {
  app.view.CurrentIndex = p;
  app.view.HighlightRow = p > 8 ? 8 : p;
  app.view.TopIndex = p > 8 ? p - 7 : 1;
}

}  // namespace

void StartRegister(App& app) {
  const std::int64_t n = app.data.EntryCount();
  SelectOnPage(app, n);
  ResetFilters(app);
  DrawRegisterFrame(app);
  ClearBalanceFlags(app);
  if (n > 0) {
    RecomputeBalance(app);
    ShowPage(app, n);
  }
}

void RebuildRegister(App& app, std::int64_t select) {
  const std::int64_t n = app.data.EntryCount();
  SelectOnPage(app, n == 0 ? 1 : std::clamp<std::int64_t>(select, 1, n));
  ResetFilters(app);
  DrawRegisterFrame(app);
  ClearBalanceFlags(app);
  RecomputeBalance(app);
  ShowPage(app, n > 0 ? app.view.CurrentIndex : 0);
  if (app.calendarDate.size() >= 10) ShowCalendarAndTitleDate(app, app.calendarDate);
  app.lastClockTime.clear();
}

}  // namespace balanz::regscreen
