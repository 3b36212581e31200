// Helpers every screen shares: the polling loop with the clock, and the pieces of every modal
// screen: the save guard, the framed boxes, the waits for a key or for Y/N, the attention box.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "core/register.h"
#include "shell/app.h"

namespace balanz {

/* Redraws the title-bar clock when its text has changed. */
void RefreshClock(App& app);
/* Draws the clock from the current time at once. A restored screen brings back the clock it
 * saved, which may be minutes old while the clock's last text is current. */
void ReshowClock(App& app);
/* PollKey, then RefreshClock: the loop step of most screens. */
console::KeyCode PollWithClock(App& app);
/* Seconds since midnight of the clock, cut to 16 bits (ActivityStamp's "now"). */
std::int16_t NowStamp(App& app);

/* Saves the whole screen (or a rectangle of it) into a buffer and puts it back when it goes out of
 * scope. Given the App, it also brings the title-bar clock up to date after putting the screen
 * back, since the saved cells hold the time of the moment they were saved. */
class SavedScreen {
 public:
  SavedScreen(console::Screen& s, console::CellBuffer& buffer, console::Rect r = console::kWholeScreen)
      : s_(s), b_(buffer), r_(r) {
    s_.SaveRect(r_, b_);
  }
  SavedScreen(App& app, console::CellBuffer& buffer) : SavedScreen(app.scr, buffer) { app_ = &app; }
  ~SavedScreen() { Restore(); }
  SavedScreen(const SavedScreen&) = delete;
  SavedScreen& operator=(const SavedScreen&) = delete;
  /* Restores now (and not again at the end). */
  void Restore();
  /* Leaves the screen as it is at the end. */
  void Dismiss() { armed_ = false; }

 private:
  console::Screen& s_;
  console::CellBuffer& b_;
  console::Rect r_;
  App* app_ = nullptr;
  bool armed_ = true;
};

/* A box of single lines with `inner` columns inside, from row `top` and column `left`: the top
 * line, one row for each text (code page 437, cut or blank-padded to the inside), the bottom line. */
void DrawFramedBox(console::Screen& s, int top, int left, int inner, std::initializer_list<std::string_view> lines,
                   console::Attr a);

/* Drops the keys typed before the question, then waits for the next key and uses it up. */
void WaitForAnyKey(App& app);
/* Waits for Y (true) or N or Esc (false), either case; every other key is ignored. */
bool AskYesNo(App& app);

/* The "Attention!" dialog at rows 8 to 15 with up to six lines of 27 characters from row 9,
 * closed by any key; the screen under it is put back. */
void ShowAttentionBox(App& app, std::initializer_list<std::string_view> lines);

/* The four-line progress box at rows 11-14 from column 28 with the given 22-character text
 * ("One Moment Please ....", "Printing Register....."). */
void DrawProgressBox(console::Screen& s, std::string_view text, console::Attr a);
/* The bar on row 13 from column 30: floor(22 * done / total) characters 178. */
void DrawProgressBar(console::Screen& s, std::int64_t done, std::int64_t total, console::Attr a);

/* The progress of a long pass over the file on the screen: the bar of DrawProgressBar drawn as
 * it grows, the screen shown now and then. It says stop once the program must end; the pass then
 * changes nothing and its caller calls EndNow. */
core::Progress ProgressOnScreen(App& app, console::Attr a);
/* Ends the program from the middle of an operation that stopped for it: unwinds to the ending
 * sequence as a key read does on a terminating signal. */
[[noreturn]] void EndNow();

/* Tells the user that something could not be done, in the attention box: the texts wrapped at
 * 27 characters, control characters shown as blanks. Used when a file write fails, so a failure
 * never passes for success. */
void ShowFailureBox(App& app, std::string_view what, std::string_view reason);

}  // namespace balanz
