// The six moves of the selection. A single step redraws the two rows that change (or scrolls the
// list by a line and draws the new row) and the panel; the jumps redraw the page.
#include "register/navigation.h"

#include "register/display.h"

namespace balanz::regscreen {
namespace {

constexpr console::Rect kListRows{14, 1, 21, 80};
constexpr std::int64_t kPageRows = RegisterView::kPageRows;

int ScreenRow(const RegisterView& v) { return static_cast<int>(v.HighlightRow + 13); }

/* Draws the row of the selection, highlighted or plain. */
void DrawSelectedRow(App& app, console::Attr attr) {
  app.scr.PrintAt(FormatRow(app, app.view.CurrentIndex, attr), ScreenRow(app.view), 1, attr);
}

/* Moves the selection one entry up (step -1) or down (+1), scrolling at the page's edge. */
void Step(App& app, int step) {
  RegisterView& v = app.view;
  DrawSelectedRow(app, 7);
  v.CurrentIndex += step;
  const bool atEdge = step < 0 ? v.HighlightRow <= 1 : v.HighlightRow >= kPageRows;
  if (atEdge) {
    v.TopIndex += step;
    if (step < 0) app.scr.ScrollRectDown(kListRows, 1);
    else app.scr.ScrollRectUp(kListRows, 1);
  } else {
    v.HighlightRow += step;
  }
  DrawSelectedRow(app, 112);
  ShowEntryDetails(app, v.CurrentIndex);
}

}  // namespace

void MoveUp(App& app) {
  if (app.view.CurrentIndex > 1 && app.view.CurrentIndex <= app.reg.Count()) Step(app, -1);
}

void MoveDown(App& app) {
  if (app.view.CurrentIndex >= 1 && app.view.CurrentIndex < app.reg.Count()) Step(app, +1);
}

void MoveHome(App& app) {
  if (app.reg.Count() == 0) return;
  app.view = RegisterView::First();
  ShowPage(app, app.view.CurrentIndex);
}

void MoveEnd(App& app) {
  const std::int64_t n = app.reg.Count();
  if (n == 0) return;
  app.view = RegisterView::Last(n);
  ShowPage(app, app.view.CurrentIndex);
}

void PageUp(App& app) {
  const std::int64_t n = app.reg.Count();
  if (n == 0) return;
  RegisterView& v = app.view;
  if (n < kPageRows) {
    v = RegisterView::First();
  } else if (v.HighlightRow > 1) {
    v.CurrentIndex = v.CurrentIndex - v.HighlightRow + 1;
    v.HighlightRow = 1;
  } else if (v.CurrentIndex - kPageRows > 1) {
    v.CurrentIndex -= kPageRows;
    v.TopIndex -= kPageRows;
  } else {
    v.CurrentIndex = 1;
    v.TopIndex = 1;
  }
  ShowPage(app, v.CurrentIndex);
}

void PageDown(App& app) {
  const std::int64_t n = app.reg.Count();
  if (n == 0) return;
  RegisterView& v = app.view;
  if (n < kPageRows) {
    v = RegisterView{n, 1, n};
  } else if (v.HighlightRow < kPageRows) {
    v.CurrentIndex = v.CurrentIndex - v.HighlightRow + kPageRows;
    v.HighlightRow = kPageRows;
  } else if (v.CurrentIndex + kPageRows < n) {
    v.CurrentIndex += kPageRows;
    v.TopIndex += kPageRows;
  } else {
    v.CurrentIndex = n;
    v.TopIndex = n - kPageRows + 1;
  }
  ShowPage(app, v.CurrentIndex);
}

}  // namespace balanz::regscreen
