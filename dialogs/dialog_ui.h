// What the Configure and Filters dialogs share: a list of lines with one separator, moved through
// with Up and Down and acted on with Enter, Space or Tab.
#pragma once

#include <functional>
#include <string_view>

#include "console/keys.h"
#include "shell/app.h"

namespace balanz::dialogs {

/* "YES" or "NO" ("NO " when padded, so that it covers a "YES" before it). */
std::string_view YesNo(bool on, bool padded);

/* Lines 1 to count on rows line + rowOffset, columns 27 to 53; the separator line is never
 * selected. */
struct LineList {
  int count;
  int separator;
  int rowOffset;
};

/* Runs the dialog's key loop with line 1 selected: Up and Down move the bar (attributes only);
 * Enter, Space and Tab call act(line), which returns true to close the dialog. Returns the line
 * whose action closed it, or 0 for Esc. The clock runs between polls. */
int RunLineList(App& app, const LineList& list, const std::function<bool(int line)>& act);

}  // namespace balanz::dialogs
