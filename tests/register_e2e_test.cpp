// The built program in a pseudo-terminal: the Register screen of a 20-entry checkbook, moved
// through with the terminal's own key sequences.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/record.h"
#include "tests/register_fixture.h"
#include "tests/support/pty_harness.h"

namespace balanz {
namespace {

#ifdef BALANZ_HAVE_VTERM

TEST(RegisterE2E, TwentyEntriesShowTheRegisterAndTheKeysMoveThroughIt) {
  pty::PtyHarness h;
  {
    std::ofstream out(h.Folder() / "balanz.dat", std::ios::binary);
    for (const core::EntryRecord& r : test::MixedEntries(20)) {
      const core::RecordBytes b = core::EncodeRecord(r);
      out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
  }
  h.Start();
  pty::VirtualTerminal& t = h.Term();
  auto highlighted = [&](int row) { return t.CellAt(row, 30).bg == 7; };

  // Each wait names every cell the test reads after it: a screen may arrive over several reads.
  const std::initializer_list<pty::CellText> first = {
      {1, 34, " BALANZ! 3.1 "}, {7, 46, "20 "}, {9, 5, "Filter: OFF"}, {13, 1, " Check #      Da"}, {21, 75, "$20.00"}};
  EXPECT_TRUE(h.WaitFor([&] { return t.Shows(first) && highlighted(21) && !highlighted(20); }))
      << t.Unmet(first) << t.Dump();

  h.Send("\x1b[A");  // Up
  ASSERT_TRUE(h.WaitForText(6, 46, "19 ")) << t.Dump();
  EXPECT_TRUE(h.WaitFor([&] { return highlighted(20) && !highlighted(21); })) << t.Dump();

  h.Send("\x1b[5~");  // PgUp: to the top of the page, then a page up
  ASSERT_TRUE(h.WaitForText(6, 46, "13 ")) << t.Dump();
  h.Send("\x1b[5~");
  EXPECT_TRUE(h.WaitFor([&] { return t.Shows({{6, 46, "5  "}, {14, 76, "$5.00"}}) && highlighted(14); })) << t.Dump();

  h.Send("\x1b[B");  // Down
  ASSERT_TRUE(h.WaitForText(6, 46, "6  ")) << t.Dump();
  h.Send(" ");  // Space: entry 6 (an ETF of $6.00) leaves the balance
  EXPECT_TRUE(h.WaitFor([&] { return t.TextAt(15, 1, 1) == " "; })) << t.Dump();

  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
}

#else

TEST(RegisterE2E, NeedsATerminalEmulator) { GTEST_SKIP() << "built without libvterm"; }

#endif

}  // namespace
}  // namespace balanz
