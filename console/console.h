// The platform seams of the console: screen and keyboard, clock, printer.
#pragma once

#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"

namespace balanz::console {

/* Thrown out of a key read when the program must end now (a terminating signal, a hang-up);
 * the program unwinds to its ending sequence, never in the middle of a file write. */
struct QuitRequest {};

/* Screen and keyboard. The backend shows the grid before every wait for input. */
class Console {
 public:
  virtual ~Console() = default;
  Screen& screen() { return screen_; }

  /* Never waits long: 0 when no key is waiting, else the key, taken from the buffer. */
  virtual KeyCode PollKey() = 0;
  /* Waits until a key is pressed and returns it. */
  virtual KeyCode WaitKey() = 0;
  /* Whether Alt alone is held down at this moment (false where the terminal cannot tell). */
  virtual bool AltHeld() = 0;
  /* The same, and no key has come since it went down: a held Alt that a key was typed with
   * (Alt+Backspace, Alt+F1) does not count again until it has been released. */
  virtual bool AltHeldAlone() = 0;
  /* Discards waiting keys, then waits until a key arrives (it stays waiting) or the time passes. */
  virtual void FlushAndWait(int seconds) = 0;
  /* Discards the keys typed ahead, those already waiting, without waiting for any. */
  virtual void DiscardWaitingKeys() = 0;

  /* Called now and then by a long operation (a sort, a pass over the whole file): shows the
   * grid when it was last shown a while ago, so that a progress display moves. False once the
   * program must end (a terminating signal, a hang-up): the operation then stops without
   * writing anything and the next key read throws QuitRequest. */
  virtual bool KeepWorking() { return true; }
  /* Shows the grid now, as before a wait for input: so that work begun next comes after it. */
  virtual void ShowScreen() {}

  /* Whether text the user pastes is typed as characters into the reader of keys (a field), or
   * dropped (anywhere else, where a character may be a command). Off until a field turns it on. */
  void TakePastedText(bool on) { takePasted_ = on; }
  bool TakesPastedText() const { return takePasted_; }

 protected:
  Screen screen_;

 private:
  bool takePasted_ = false;
};

/* Pasted text is typed into the field while this lives, and dropped again afterwards. */
class PastedTextTaken {
 public:
  explicit PastedTextTaken(Console& con) : con_(con), was_(con.TakesPastedText()) { con_.TakePastedText(true); }
  ~PastedTextTaken() { con_.TakePastedText(was_); }
  PastedTextTaken(const PastedTextTaken&) = delete;
  PastedTextTaken& operator=(const PastedTextTaken&) = delete;

 private:
  Console& con_;
  bool was_;
};

/* Time of day and date. */
class Clock {
 public:
  virtual ~Clock() = default;
  /* "hh:mm:ss", 24-hour, zero-padded. */
  virtual std::string CurrentTime() = 0;
  /* "mm-dd-yyyy", zero-padded. */
  virtual std::string CurrentDate() = 0;
};

/* The printer the register report goes to. */
class Printer {
 public:
  virtual ~Printer() = default;
  /* True when the printer accepts data. */
  virtual bool PrinterReady(int port) = 0;
  /* Sends the text; -1 when all of it was accepted, else how many characters were. */
  virtual int PrinterWrite(std::string_view text, int port) = 0;
  /* The report is over (finished or abandoned): a queue submits what it was sent. Empty text
   * when all went well, else why the printout was lost. */
  virtual std::string EndJob() { return {}; }
};

}  // namespace balanz::console
