// Helpers every screen shares: the polling loop with the clock, the whole-screen save guard,
// the progress box and the message box for failures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "core/register.h"
#include "register/app.h"

namespace balanz {

/* Redraws the title-bar clock when its text has changed. */
void RefreshClock(App& app);
/* PollKey, then RefreshClock: the loop step of most screens. */
console::KeyCode PollWithClock(App& app);
/* ReadKeyText, then RefreshClock. */
std::string ReadKeyTextWithClock(App& app);
/* Reads and drops every key already waiting. */
void DiscardTypeAhead(App& app);
/* Seconds since midnight of the clock, cut to 16 bits (ActivityStamp's "now"). */
std::int16_t NowStamp(App& app);

/* Saves the whole screen into a buffer and puts it back when it goes out of scope. Given the App,
 * it also brings the title-bar clock up to date after putting the screen back, since the saved
 * cells hold the time of the moment they were saved. */
class SavedScreen {
 public:
  SavedScreen(console::Screen& s, console::CellBuffer& buffer) : s_(s), b_(buffer) { s_.SaveRect(console::kWholeScreen, b_); }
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
  App* app_ = nullptr;
  bool armed_ = true;
};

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

/* Tells the user that something could not be done, in the style of the capacity warning:
 * an "Attention!" box with the lines (each at most 27 characters; longer ones are wrapped),
 * closed by any key. Used when a file write fails, so a failure never passes for success. */
void ShowFailureBox(App& app, std::string_view what, std::string_view reason);

}  // namespace balanz
