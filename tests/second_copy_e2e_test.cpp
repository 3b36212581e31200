// Only one copy of the program may have a checkbook open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/record.h"
#include "tests/support/captured.h"
#include "tests/support/pty_harness.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

TEST(SecondCopy, IsRefusedAtOnceAndTheFirstGoesOn) {
#ifndef BALANZ_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed";
#else
  pty::PtyHarness first;
  first.Start();
  ASSERT_TRUE(first.WaitForText(1, 34, " BALANZ! 3.1 ")) << first.Term().Dump();

  const test::Captured second = test::RunCaptured(first.Program());
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(second.out.empty()) << "the second copy wrote to the terminal";
  EXPECT_NE(second.err.find((first.Folder() / "balanz.dat").string()), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("in use by another copy"), std::string::npos) << second.err;

  first.Send("\x1b");  // the first copy still answers, and ends normally
  EXPECT_EQ(first.WaitExit(), 0);
  const test::Captured after = test::RunCaptured(first.Program());  // free again: no terminal, so it fails later
  EXPECT_EQ(after.err.find("in use"), std::string::npos) << after.err;
#endif
}

std::string EncodedEntries(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) {
    const core::RecordBytes b = core::EncodeRecord(test::ATM("03-03-1994", 100 * i));
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

TEST(SecondCopy, TheLockFollowsAFileRenamedOverTheCheckbook) {
#ifndef BALANZ_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed";
#else
  pty::PtyHarness first;
  const std::filesystem::path data = first.Folder() / "balanz.dat";
  std::ofstream(data, std::ios::binary) << EncodedEntries(2);
  first.Start();
  ASSERT_TRUE(first.WaitForText(7, 46, "2 ")) << first.Term().Dump();

  // Another program appends: the next key shows the file as it is.
  std::ofstream(data, std::ios::binary | std::ios::app) << EncodedEntries(3);
  first.Send("\x1b[F");  // End
  ASSERT_TRUE(first.WaitForText(7, 46, "5 ")) << first.Term().Dump();

  // A backup put back by rename: the running copy locks it, so a second copy stays out.
  const std::filesystem::path restored = first.Folder() / "restored";
  std::ofstream(restored, std::ios::binary) << EncodedEntries(4);
  std::filesystem::rename(restored, data);
  first.Send("\x1b[H");  // Home
  ASSERT_TRUE(first.WaitForText(7, 46, "4 ")) << first.Term().Dump();
  const test::Captured second = test::RunCaptured(first.Program());
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("in use by another copy"), std::string::npos) << second.err;

  first.Send("\x1b");
  EXPECT_EQ(first.WaitExit(), 0);
  EXPECT_EQ(std::filesystem::file_size(data), 4 * core::kRecordSize);
#endif
}

}  // namespace
}  // namespace balanz
