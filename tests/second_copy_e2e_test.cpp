// Only one copy of the program may have a checkbook open.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/captured.h"
#include "tests/support/pty_harness.h"

namespace balanz {
namespace {

using test::Captured;
using test::RunCaptured;

TEST(SecondCopy, IsRefusedAtOnceAndTheFirstGoesOn) {
#ifndef BALANZ_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed";
#else
  pty::PtyHarness first;
  first.Start();
  ASSERT_TRUE(first.WaitForText(1, 34, " BALANZ! 3.1 ")) << first.Term().Dump();

  const Captured second = RunCaptured(first.Program());
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(second.out.empty()) << "the second copy wrote to the terminal";
  EXPECT_NE(second.err.find((first.Folder() / "balanz.dat").string()), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("in use by another copy"), std::string::npos) << second.err;

  first.Send("\x1b");  // the first copy still answers, and ends normally
  EXPECT_EQ(first.WaitExit(), 0);
  const Captured after = RunCaptured(first.Program());  // free again: no terminal, so it fails later
  EXPECT_EQ(after.err.find("in use"), std::string::npos) << after.err;
#endif
}

}  // namespace
}  // namespace balanz
