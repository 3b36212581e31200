#include "register/start.h"

#include "register/balance.h"
#include "register/display.h"

namespace balanz::regscreen {

void RestartRegister(App& app, Selection selected) {
  const std::int64_t n = app.data.EntryCount();
  const bool first = selected == Selection::FirstEntry;
  app.view = first ? RegisterView::First() : RegisterView::Last(n);
  ResetFilters(app);
  ClearBalanceFlags(app);
  RecomputeBalance(app);
  ShowPage(app, n == 0 ? 0 : first ? 1 : n);
}

void StartRegister(App& app) {
  DrawRegisterFrame(app);
  if (app.data.EntryCount() > 0) {
    RestartRegister(app, Selection::LastEntry);
    return;
  }
  app.view = RegisterView::Last(0);
  ResetFilters(app);
  ClearBalanceFlags(app);
}

}  // namespace balanz::regscreen
