#include "console/terminal.h"

#include <fcntl.h>
#include <linux/tiocl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <vector>

#include "console/keydecode.h"
#include "console/render.h"
#include "console/terminfo.h"
#include "encoding/visible.h"

namespace balanz::console {
namespace {

// The keyboard protocol's flags we ask for: disambiguated keys, press/repeat/release events,
// alternate keys, every key as an escape code, and the text a key produces.
constexpr int kKittyFlags = 1 | 2 | 4 | 8 | 16;
// Bracketed paste: the terminal marks pasted text, so that none of it acts as a key.
constexpr std::string_view kPasteOn = "\x1b[?2004h", kPasteOff = "\x1b[?2004l";
// How long an exit waits for the answers to the start-up queries that are still to come, counted
// from when they were asked: answers that came after the terminal was given back would reach the
// shell as typed text.
constexpr int kQueryTimeoutMs = 150;
// The Linux console's shift state: Alt is bit 3.
constexpr int kLinuxAltBit = 1 << 3;

// Set by the signal handlers; the key reads act on them.
volatile sig_atomic_t gQuit = 0, gSuspend = 0, gContinued = 0, gResized = 0;
int gWakeWrite = -1;  // a byte written here wakes a waiting poll

void OnSignal(int sig) {
  const int saved = errno;
  switch (sig) {
    case SIGTSTP: gSuspend = 1; break;
    case SIGCONT: gContinued = 1; break;
    case SIGWINCH: gResized = 1; break;
    default: gQuit = 1;
  }
  if (gWakeWrite >= 0) (void)!::write(gWakeWrite, "x", 1);
  errno = saved;
}

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};

/* Signals that end the program at once (a crash, SIGQUIT, an alarm nobody set): the handler gives
 * the terminal back as it was found, then lets the signal do what it did before. Only
 * async-signal-safe calls, on what was prepared while the terminal was taken over. */
constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS,
                                 SIGXCPU, SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGPIPE};
struct FatalRestore {
  volatile sig_atomic_t armed = 0;
  int fd = -1;
  termios saved{};
  char bytes[96] = {};
  std::size_t length = 0;
  struct sigaction previous[std::size(kFatalSignals)];
};
FatalRestore gFatal;

void OnFatalSignal(int sig) {
  if (gFatal.armed) {
    gFatal.armed = 0;
    (void)!::write(gFatal.fd, gFatal.bytes, gFatal.length);
    ::tcsetattr(gFatal.fd, TCSAFLUSH, &gFatal.saved);
  }
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == sig) ::sigaction(sig, &gFatal.previous[i], nullptr);
  // A fault comes back when the handler returns; a sent signal is sent again.
  ::raise(sig);
}

void ArmFatalRestore(int fd, const termios& saved, std::string_view bytes) {
  gFatal.armed = 0;
  gFatal.fd = fd;
  gFatal.saved = saved;
  gFatal.length = std::min(bytes.size(), sizeof gFatal.bytes);
  std::copy_n(bytes.data(), gFatal.length, gFatal.bytes);
  gFatal.armed = 1;
}

void InstallFatalHandlers() {
  struct sigaction act {};
  act.sa_handler = OnFatalSignal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    struct sigaction old {};
    ::sigaction(kFatalSignals[i], nullptr, &old);
    gFatal.previous[i] = old;
    // A signal the program was started with ignored stays ignored.
    if (old.sa_handler != SIG_IGN) ::sigaction(kFatalSignals[i], &act, nullptr);
  }
}

void RemoveFatalHandlers() {
  gFatal.armed = 0;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (gFatal.previous[i].sa_handler != SIG_IGN) ::sigaction(kFatalSignals[i], &gFatal.previous[i], nullptr);
  }
}

Millis Now() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

/* The lines of the too-small notice, wrapped to the width. */
std::vector<std::string> NoticeLines(int rows, int cols) {
  const std::string text = "Please make the window at least " + std::to_string(kCols) + " x " +
                           std::to_string(kRows) + " (it is " + std::to_string(cols) + " x " +
                           std::to_string(rows) + "). Press Esc to leave.";
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(i, end - i);
    if (!line.empty() && static_cast<int>(line.size() + 1 + word.size()) > cols) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    i = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  for (auto& l : lines)
    if (static_cast<int>(l.size()) > cols) l.resize(static_cast<std::size_t>(std::max(cols, 0)));
  return lines;
}

}  // namespace

/* Everything the backend keeps; one instance, owned by the console. */
struct TerminalConsole::State {
  int fd = -1;
  int wakeRead = -1, wakeWrite = -1;
  termios saved{};
  struct sigaction oldActions[std::size(kHandledSignals)];

  RenderStyle style;
  Renderer renderer;
  KeyDecoder decoder;
  std::deque<InputEvent> events;

  bool active = false;        // raw mode and alternate screen are on
  bool detected = false;      // the start-up queries were asked
  bool answering = false;     // their answers are still to come
  bool flagsSeen = false;     // the keyboard protocol's flags were among them
  Millis askedAt = 0;         // when they were asked
  bool kitty = false;         // the keyboard protocol is on
  bool linuxShiftState = false;  // TIOCLINUX tells the shift state
  bool altLeft = false, altRight = false;
  // A key came while Alt was down: Alt no longer counts as held alone until it has come up, so a
  // held Alt after Alt+Backspace or Alt+F1 does not open the menus again.
  bool altUsed = false;
  bool quit = false;
  int rows = kRows, cols = kCols;
  bool tooSmall = false, noticeShown = false;
  Millis lastFrame = 0;       // when a frame was last shown
  Millis lastKey = 0;         // when a key was last handed to the program

  explicit State(RenderStyle st) : style(st), renderer(st), decoder(st.utf8) {}

  void Write(std::string_view bytes) const { WriteAll(fd, bytes); }

  void RawMode() const {
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }

  /* Takes the terminal over: raw mode, the alternate screen, autowrap off, the keyboard protocol
   * when the terminal is known to speak it. The first time, the terminal is asked what it knows;
   * nothing waits for the answers, which act when they arrive (TakeAnswer). The bytes are added
   * to out, for the caller to send with what follows them (the first frame goes in the same
   * write). */
  void Activate(std::string& out) {
    RawMode();
    out += "\x1b[?1049h\x1b[?7l";
    // xterm sends Alt+letter as a high-bit character unless asked for ESC-prefixed keys; ask,
    // keeping the user's own setting to put back (other terminals ignore the mode).
    if (!style.linuxConsole) out.append("\x1b[?1036s\x1b[?1036h").append(kPasteOn);
    if (!detected) Detect(out);
    if (kitty) out += kKittyOn();
    ArmRestore();
    active = true;
    UpdateSize();
    renderer.Invalidate();
  }

  static std::string kKittyOn() { return "\x1b[>" + std::to_string(kKittyFlags) + "u\x1b[?1004h"; }

  /* What a crash or a fatal signal sends to give the terminal back. */
  void ArmRestore() {
    std::string restore = kitty ? "\x1b[<u\x1b[?1004l" : "";
    restore += "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";
    if (!style.linuxConsole) restore += "\x1b[?1036r" + std::string(kPasteOff);
    ArmFatalRestore(fd, saved, restore);
  }

  /* Gives the terminal back as it was found. */
  void Deactivate() {
    if (!active) return;
    AwaitAnswers();
    std::string out;
    if (kitty) out += "\x1b[<u\x1b[?1004l";
    out += renderer.Reset();
    out += "\x1b[?7h\x1b[H\x1b[2J\x1b[?1049l";
    if (!style.linuxConsole) out += "\x1b[?1036r" + std::string(kPasteOff);
    gFatal.armed = 0;
    Write(out);
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    active = false;
    altLeft = altRight = altUsed = false;
  }

  /* After a stop we did not ask for (SIGSTOP): the shell may have reset the modes. */
  void Reassert() {
    RawMode();
    std::string out = "\x1b[?1049h\x1b[?7l";
    if (!style.linuxConsole) out += "\x1b[?1036h" + std::string(kPasteOn);
    if (kitty) out += "\x1b[=" + std::to_string(kKittyFlags) + ";1u\x1b[?1004h";
    Write(out);
    UpdateSize();
    renderer.Invalidate();
  }

  /* Asks for the cursor's style, the keyboard protocol's flags and the device attributes together:
   * every terminal answers the last, and one that knows the others answers them first. The
   * answers are taken as they arrive, among the keys. */
  void Detect(std::string& out) {
    detected = true;
    char arg = TIOCL_GETSHIFTSTATE;
    linuxShiftState = ::ioctl(fd, TIOCLINUX, &arg) == 0;
    if (linuxShiftState || style.linuxConsole) return;  // the Linux console knows none of them
    out += "\x1bP$q q\x1b\\\x1b[?u\x1b[c";
    answering = true;
    askedAt = Now();
  }

  /* Acts on an answer to the start-up queries; false for any other event. The keyboard protocol
   * is switched on once the device attributes show that the flags were answered before them. */
  bool TakeAnswer(const InputEvent& e) {
    switch (e.type) {
      case InputEvent::Type::KittyFlags:
        if (answering) flagsSeen = true;
        return true;
      case InputEvent::Type::CursorStyle:
        renderer.SetCursorStyleToRestore(e.value);
        return true;
      case InputEvent::Type::DeviceAttributes:
        if (answering && flagsSeen && !kitty) {
          kitty = true;
          if (active) {
            Write(kKittyOn());
            ArmRestore();
          }
        }
        answering = false;
        return true;
      default:
        return false;
    }
  }

  /* Before the terminal is given back: the answers still to come are waited for, until the time
   * they may take since they were asked, so that none reaches the shell. */
  void AwaitAnswers() {
    while (answering) {
      for (auto it = events.begin(); it != events.end();) it = TakeAnswer(*it) ? events.erase(it) : std::next(it);
      const Millis left = askedAt + kQueryTimeoutMs - Now();
      if (!answering || left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      ReadAvailable();
      if (quit) break;
    }
    answering = false;
  }

  void UpdateSize() {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
      rows = ws.ws_row;
      cols = ws.ws_col;
    }
    tooSmall = rows < kRows || cols < kCols;
    noticeShown = false;
    renderer.Invalidate();
  }

  void Suspend() {
    Deactivate();
    struct sigaction dfl {}, old{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGTSTP, &dfl, &old);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    // Stops here until SIGCONT; in an orphaned process group the kernel drops the signal and the
    // program simply goes on.
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &old, nullptr);
    gContinued = 0;
    std::string out;
    Activate(out);
    Write(out);
  }

  /* Acts on the signals that arrived; throws QuitRequest once the program is to end. */
  void HandleSignals() {
    char buf[64];
    while (::read(wakeRead, buf, sizeof buf) > 0) {
    }
    if (gQuit) quit = true;
    if (quit) throw QuitRequest{};
    if (gSuspend) {
      gSuspend = 0;
      Suspend();
    }
    if (gContinued) {
      gContinued = 0;
      if (active) Reassert();
    }
    if (gResized) {
      gResized = 0;
      if (active) UpdateSize();
    }
  }

  void ReadAvailable() {
    char buf[1024];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n > 0) {
        decoder.Feed(std::string_view(buf, static_cast<std::size_t>(n)), Now());
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) quit = true;  // hung up
      break;
    }
    // Everything that was waiting is one read: a paste ends with the read that brings its end.
    decoder.EndOfRead();
    decoder.Expire(Now());
    while (decoder.HasEvent()) events.push_back(decoder.Take());
  }

  /* Shows the screen, or the notice while the terminal is too small. */
  void Render(const Screen& screen) {
    std::string out;
    if (!active) Activate(out);
    if (tooSmall) {
      if (noticeShown) {
        Write(out);
        return;
      }
      const auto lines = NoticeLines(rows, cols);
      out += "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
      const int top = std::max(1, (rows - static_cast<int>(lines.size())) / 2 + 1);
      for (std::size_t i = 0; i < lines.size() && top + static_cast<int>(i) <= rows; ++i) {
        const int col = std::max(1, (cols - static_cast<int>(lines[i].size())) / 2 + 1);
        out += "\x1b[" + std::to_string(top + static_cast<int>(i)) + ";" + std::to_string(col) + "H";
        out += lines[i];
      }
      Write(out);
      noticeShown = true;
      renderer.Invalidate();
      return;
    }
    out += renderer.Frame(screen);
    if (!out.empty()) Write(out);
    lastFrame = Now();
  }

  /* During a long operation: a frame now and then, and whether to go on. An operation starts
   * from a key, so its first frame comes once it has run a while after that key: one that ends
   * sooner sends only the frame of its result. */
  bool KeepWorking(const Screen& screen) {
    if (gQuit || quit) return false;
    if (active && Now() - std::max(lastFrame, lastKey) >= TerminalConsole::kProgressFrameMs) Render(screen);
    return !gQuit;
  }

  /* Whether an Alt key is down now, where the terminal tells. */
  bool AltDown() const {
    if (linuxShiftState) {
      char arg = TIOCL_GETSHIFTSTATE;
      return ::ioctl(fd, TIOCLINUX, &arg) == 0 && (arg & kLinuxAltBit) != 0;
    }
    return kitty && (altLeft || altRight);
  }

  /* Takes the queued events up to the first key. keep: leave that key queued. stateChanged is set
   * when Alt or the focus changed on the way. Pasted characters are keys only for a reader that
   * takes pasted text. */
  KeyCode NextKey(bool keep, bool& stateChanged, bool takePasted) {
    while (!events.empty()) {
      const InputEvent e = events.front();
      switch (e.type) {
        case InputEvent::Type::Pasted:
          if (!takePasted) break;
          [[fallthrough]];
        case InputEvent::Type::Key:
          if (tooSmall) {
            // Nothing is typed blind; Esc, which the notice offers, ends the program.
            if (e.type == InputEvent::Type::Key && e.key == key::Esc) {
              quit = true;
              throw QuitRequest{};
            }
            break;
          }
          if (!keep) {
            events.pop_front();
            lastKey = Now();
            if (e.type == InputEvent::Type::Key && AltDown()) altUsed = true;
          }
          return e.key;
        case InputEvent::Type::Quit:
          quit = true;
          throw QuitRequest{};
        case InputEvent::Type::Suspend:
          events.pop_front();
          Suspend();
          continue;
        case InputEvent::Type::AltDown:
        case InputEvent::Type::AltUp:
          (e.value ? altRight : altLeft) = e.type == InputEvent::Type::AltDown;
          if (!altLeft && !altRight) altUsed = false;
          stateChanged = true;
          break;
        case InputEvent::Type::FocusOut:
          altLeft = altRight = altUsed = false;
          stateChanged = true;
          break;
        default:
          TakeAnswer(e);  // the start-up queries' answers, focus in
          break;
      }
      events.pop_front();
    }
    return 0;
  }

  /* Waits for input or a signal, at most ms milliseconds (-1: no limit), and reads it. */
  void Wait(Millis ms) {
    const Millis due = decoder.Deadline();
    if (due >= 0) {
      const Millis toDue = std::max<Millis>(0, due - Now());
      ms = ms < 0 ? toDue : std::min(ms, toDue);
    }
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    ::poll(p, 2, static_cast<int>(ms));
    ReadAvailable();
  }

  /* The key reads: a key, or 0 when none came within timeoutMs (-1 waits for one). */
  KeyCode ReadKey(const Screen& screen, Millis timeoutMs, bool returnOnStateChange, bool takePasted) {
    const Millis end = timeoutMs < 0 ? -1 : Now() + timeoutMs;
    for (;;) {
      HandleSignals();
      Render(screen);
      ReadAvailable();
      if (quit) throw QuitRequest{};
      bool stateChanged = false;
      if (const KeyCode k = NextKey(false, stateChanged, takePasted)) return k;
      if (stateChanged && returnOnStateChange) return 0;
      const Millis now = Now();
      if (end >= 0 && now >= end) return 0;
      Wait(end < 0 ? -1 : end - now);
      HandleSignals();
      if (quit) throw QuitRequest{};
      stateChanged = false;
      if (const KeyCode k = NextKey(false, stateChanged, takePasted)) return k;
      if (stateChanged && returnOnStateChange) return 0;
      if (end >= 0 && Now() >= end) return 0;
    }
  }
};

namespace {
TerminalConsole::State* gActive = nullptr;  // for the restore at exit

void RestoreAtExit() {
  if (gActive) gActive->Deactivate();
}

std::terminate_handler gPreviousTerminate = nullptr;
void RestoreOnTerminate() {
  RestoreAtExit();
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}
}  // namespace

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 1000);
    } else {
      return;  // the terminal is gone: nothing to show it on
    }
  }
}

namespace {

/* Why the terminal named by TERM cannot show the register, or nothing. */
std::string CursorAddressingFault() {
  // The register is drawn by moving the cursor: a terminal that cannot would get a stream of
  // sequences it shows as text.
  const char* term = std::getenv("TERM");
  if (!term) return {};
  // Asked at the start and again when the terminal is opened: the description is read once for
  // the same type and the same folders.
  static std::string askedFor;
  static bool canAddress = true;
  const std::vector<std::string> folders = DescriptionFolders();
  std::string key = term;
  for (const std::string& f : folders) key += '\0' + f;
  if (key != askedFor) {
    canAddress = CanAddressCursor(term, folders);
    askedFor = std::move(key);
  }
  if (!canAddress)
    return "the terminal (TERM=" + encoding::VisibleText(term) + ") cannot show the register: it cannot move its cursor";
  return {};
}

std::string NoTerminal() { return std::string("no terminal to run in (/dev/tty: ") + std::strerror(errno) + ")"; }

}  // namespace

std::string TerminalConsole::CannotRun() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return NoTerminal();
  ::close(fd);
  return CursorAddressingFault();
}

std::unique_ptr<TerminalConsole> TerminalConsole::Open(std::string& err) {
  if (gActive) {
    err = "the terminal is already in use";
    return nullptr;
  }
  // What CannotRun checks, on the terminal opened for use.
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    err = NoTerminal();
    return nullptr;
  }
  if (err = CursorAddressingFault(); !err.empty()) {
    ::close(fd);
    return nullptr;
  }
  auto state = std::make_unique<State>(StyleFromEnvironment());
  state->fd = fd;
  if (::tcgetattr(fd, &state->saved) != 0) {
    err = std::string("cannot use the terminal: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    err = std::string("cannot set up signal handling: ") + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  state->wakeRead = wake[0];
  state->wakeWrite = gWakeWrite = wake[1];
  gQuit = 0;
  gSuspend = 0;
  gContinued = 0;
  gResized = 0;
  struct sigaction act {};
  act.sa_handler = OnSignal;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i)
    ::sigaction(kHandledSignals[i], &act, &state->oldActions[i]);
  InstallFatalHandlers();

  gActive = state.get();
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    std::atexit(RestoreAtExit);
    gPreviousTerminate = std::set_terminate(RestoreOnTerminate);
  }
  return std::unique_ptr<TerminalConsole>(new TerminalConsole(std::move(state)));
}

TerminalConsole::TerminalConsole(std::unique_ptr<State> state) : s_(std::move(state)) {}

TerminalConsole::~TerminalConsole() {
  s_->Deactivate();
  for (std::size_t i = 0; i < std::size(kHandledSignals); ++i)
    ::sigaction(kHandledSignals[i], &s_->oldActions[i], nullptr);
  RemoveFatalHandlers();
  gWakeWrite = -1;
  gActive = nullptr;
  ::close(s_->wakeRead);
  ::close(s_->wakeWrite);
  ::close(s_->fd);
}

namespace {

/* Milliseconds until the wall clock's next whole second, and one more to be past it. */
Millis UntilNextSecond() {
  timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return 1000 - ts.tv_nsec / 1'000'000 + 1;
}

}  // namespace

KeyCode TerminalConsole::PollKey() {
  return s_->ReadKey(screen_, s_->linuxShiftState ? kPollWaitMs : UntilNextSecond(), true, TakesPastedText());
}

KeyCode TerminalConsole::WaitKey() { return s_->ReadKey(screen_, -1, false, TakesPastedText()); }

bool TerminalConsole::AltHeld() {
  State& s = *s_;
  if (!s.active || s.tooSmall) return false;
  const bool down = s.AltDown();
  if (!down) s.altUsed = false;  // released: the next press counts on its own again
  return down;
}

bool TerminalConsole::AltHeldAlone() { return AltHeld() && !s_->altUsed;
}

void TerminalConsole::DiscardWaitingKeys() {
  State& s = *s_;
  s.HandleSignals();
  // The keys typed before the screen shows what they would answer are dropped; the screen is
  // shown only then, so a key typed once it is seen always counts.
  s.ReadAvailable();
  bool stateChanged = false;
  while (s.NextKey(false, stateChanged, true) != 0) {
  }
  s.Render(screen_);
}

bool TerminalConsole::KeepWorking() { return s_->KeepWorking(screen_); }

void TerminalConsole::ShowScreen() {
  s_->HandleSignals();
  s_->Render(screen_);
}

void TerminalConsole::FlushAndWait(int seconds) {
  State& s = *s_;
  DiscardWaitingKeys();
  bool stateChanged = false;
  // The PC counts 18 ticks of 1/18.2 second for each second.
  const Millis end = Now() + static_cast<Millis>(seconds) * 18 * 10000 / 182;
  for (;;) {
    if (s.NextKey(true, stateChanged, TakesPastedText()) != 0) return;  // the key stays waiting
    const Millis left = end - Now();
    if (left <= 0) return;
    s.Wait(left);
    s.HandleSignals();
    if (s.quit) throw QuitRequest{};
    s.Render(screen_);
  }
}

}  // namespace balanz::console
