#include "register/start.h"

#include "register/balance.h"
#include "register/display.h"

namespace balanz::regscreen {

void StartRegister(App& app) {
  const std::int64_t n = app.data.EntryCount();
  app.view.CurrentIndex = n;
  app.view.HighlightRow = n > 8 ? 8 : n;
  app.view.TopIndex = n > 8 ? n - 7 : 1;
  ResetFilters(app);
  DrawRegisterFrame(app);
  ClearBalanceFlags(app);
  if (n > 0) {
    RecomputeBalance(app);
    ShowPage(app, n);
  }
}

}  // namespace balanz::regscreen
