// How the built program ends when things go wrong around it: a crash or an unexpected signal
// gives the terminal back, and a start-up message shows odd bytes of a path as plain characters.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/support/captured.h"
#include "tests/support/pty_harness.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

namespace fs = std::filesystem;

TEST(Ending, AFatalSignalGivesTheTerminalBack) {
#ifndef BALANZ_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed";
#else
  for (const int sig : {SIGQUIT, SIGSEGV, SIGABRT, SIGUSR1}) {
    SCOPED_TRACE(sig);
    pty::PtyHarness h;
    h.Start();
    ASSERT_TRUE(h.WaitForText(1, 34, " BALANZ! 3.1 ")) << h.Term().Dump();
    ASSERT_TRUE(h.Term().AltScreen());
    h.Signal(sig);
    // The signal still ends it as it would have (a sanitizer's own handler may report a fault).
    EXPECT_GT(h.WaitExit(), 0);
    h.Pump(0);
    EXPECT_FALSE(h.Term().AltScreen());
    EXPECT_TRUE(h.Term().CursorVisible());
    EXPECT_TRUE(h.CookedMode());
  }
#endif
}

TEST(Ending, AStartUpMessageShowsControlCharactersOfAPathAsText) {
  test::TempDir tmp;
  const fs::path folder = tmp.path() / "a\x1b]0;title\x07\x1b[2Jb\x9b" "1m";
  fs::create_directories(folder / "balanz.dat");  // a folder where the data file should be
  fs::copy_file(BALANZ_BINARY, folder / "balanz");
  const test::Captured run = test::RunCaptured(folder / "balanz");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x9b'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("a\\x1b]0;title\\x07\\x1b[2Jb\\x9b1m/balanz.dat"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("is a folder"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
}

}  // namespace
}  // namespace balanz
