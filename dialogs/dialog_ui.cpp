#include "dialogs/dialog_ui.h"

#include "shell/ui.h"

namespace balanz::dialogs {

namespace key = console::key;

std::string_view YesNo(bool on, bool padded) { return on ? "YES" : padded ? "NO " : "NO"; }

namespace {

/* Up and Down: the next line in that direction, over the separator, wrapping at both ends.
 * Other keys keep the line. */
int StepLine(const LineList& list, int line, console::KeyCode k) {
  const int step = k == key::Up ? -1 : k == key::Down ? 1 : 0;
  if (step == 0) return line;
  do {
    line += step;
    if (line < 1) line = list.count;
    if (line > list.count) line = 1;
  } while (line == list.separator);
  return line;
}

void PaintLine(App& app, const LineList& list, int line, console::Attr a) {
  const int row = line + list.rowOffset;
  app.scr.PaintRect({row, 27, row, 53}, a);
}

}  // namespace

int RunLineList(App& app, const LineList& list, const std::function<bool(int line)>& act) {
  int line = 1;
  PaintLine(app, list, line, 112);
  for (;;) {
    const console::KeyCode k = PollWithClock(app);
    if (k == key::Esc) return 0;
    const int next = StepLine(list, line, k);
    if (next != line) {
      PaintLine(app, list, line, 7);
      PaintLine(app, list, next, 112);
      line = next;
    }
    if ((k == key::Enter || k == key::Space || k == key::Tab) && act(line)) return line;
  }
}

}  // namespace balanz::dialogs
