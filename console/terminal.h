// The real terminal backend: raw mode on the controlling terminal, our renderer and key decoder.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/console.h"

namespace balanz::console {

/* The console on the terminal the program runs in. The grid is shown at the terminal's top left
 * on the alternate screen, repainted by changed cells before every wait for input. The terminal
 * is taken over at the first key read (so a start that fails before it leaves the terminal as it
 * was) and given back, as it was, when the object is destroyed, when the program exits and before
 * it stops on Ctrl-Z or SIGTSTP. SIGTERM, SIGINT, SIGHUP and Ctrl-C make the next key read throw
 * QuitRequest. While the terminal is smaller than 80 x 25 it shows a notice of the size needed and
 * delivers no keys; Esc there throws QuitRequest. At most one exists at a time. */
class TerminalConsole : public Console {
 public:
  /* Why the register cannot run on this terminal (none at all, or one that cannot move its
   * cursor, such as TERM=dumb); empty when it can. Touches nothing. */
  static std::string CannotRun();
  /* The console on /dev/tty; nullptr and the reason in err when there is no terminal. */
  static std::unique_ptr<TerminalConsole> Open(std::string& err);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  /* When no key is waiting, waits for one until the clock's next second (when the screen's clock
   * may change), so that an idle polling loop wakes once a second instead of keeping a processor
   * busy; a key, a signal or a resize that arrives meanwhile is handled at once. Where the Alt key
   * is read from the Linux console's shift state, the wait is kPollWaitMs, the rhythm of that
   * reading. */
  KeyCode PollKey() override;
  KeyCode WaitKey() override;
  /* Known on terminals that speak the kitty keyboard protocol and on the Linux console; false
   * elsewhere. */
  bool AltHeld() override;
  bool AltHeldAlone() override;
  void FlushAndWait(int seconds) override;
  void DiscardWaitingKeys() override;
  /* Shows the grid at most every kProgressFrameMs, once the terminal has been taken over. */
  bool KeepWorking() override;
  void ShowScreen() override;

  static constexpr int kProgressFrameMs = 50;

  static constexpr int kPollWaitMs = 15;

  struct State;

 private:
  explicit TerminalConsole(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

/* Writes all the bytes to a file descriptor, waiting while it cannot take more; gives up at an
 * error such as a terminal that hung up. */
void WriteAll(int fd, std::string_view bytes);

}  // namespace balanz::console
