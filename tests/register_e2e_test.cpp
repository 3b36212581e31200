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

  // The first frame may arrive in more than one read: wait for its last list row too.
  ASSERT_TRUE(h.WaitFor([&] { return t.TextAt(7, 46, 3) == "20 " && t.TextAt(21, 75, 6) == "$20.00"; })) << t.Dump();
  EXPECT_EQ(t.TextAt(1, 34, 13), " BALANZ! 3.1 ");
  EXPECT_EQ(t.TextAt(9, 5, 11), "Filter: OFF");
  EXPECT_EQ(t.TextAt(13, 1, 16), " Check #      Da");
  EXPECT_EQ(t.TextAt(21, 75, 6), "$20.00");
  EXPECT_TRUE(highlighted(21));
  EXPECT_FALSE(highlighted(20));

  h.Send("\x1b[A");  // Up
  ASSERT_TRUE(h.WaitForText(6, 46, "19 ")) << t.Dump();
  EXPECT_TRUE(h.WaitFor([&] { return highlighted(20) && !highlighted(21); })) << t.Dump();

  h.Send("\x1b[5~");  // PgUp: to the top of the page, then a page up
  ASSERT_TRUE(h.WaitForText(6, 46, "13 ")) << t.Dump();
  h.Send("\x1b[5~");
  ASSERT_TRUE(h.WaitForText(6, 46, "5  ")) << t.Dump();
  EXPECT_EQ(t.TextAt(14, 76, 5), "$5.00");
  EXPECT_TRUE(highlighted(14));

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
