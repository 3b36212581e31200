// The built program in a pseudo-terminal: two statements reconciled on the Reconcile screen, a
// check written in November outstanding in November's statement and cleared in January's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/record.h"
#include "core/state.h"
#include "tests/register_fixture.h"
#include "tests/support/pty_harness.h"

namespace balanz {
namespace {

#ifdef BALANZ_HAVE_VTERM

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

constexpr std::string_view kCtrlR = "\x12", kDown = "\x1b[B", kF10 = "\x1b[21~";

/* Ctrl+R, the date typed over the one offered, and the ending balance. */
void OpenStatement(pty::PtyHarness& h, std::string_view digits, std::string_view balance) {
  pty::VirtualTerminal& t = h.Term();
  h.Send(kCtrlR);
  ASSERT_TRUE(h.WaitForText(3, 3, "Statement date: ")) << t.Dump();
  ASSERT_TRUE(h.WaitForKeyWait());
  h.Send(std::string(10, '\x7f') + std::string(digits) + "\r");
  ASSERT_TRUE(h.WaitForText(3, 40, "Ending balance: ")) << t.Dump();
  ASSERT_TRUE(h.WaitForKeyWait());
  h.Send(std::string(balance) + "\r");
  ASSERT_TRUE(h.WaitForText(6, 3, "C  Date")) << t.Dump();
  ASSERT_TRUE(h.WaitForKeyWait());
}

TEST(ReconcileE2E, ACheckOutstandingInNovemberClearsInJanuary) {
  pty::PtyHarness h;
  const std::string records = test::RecordsBytes(
      {test::Deposit("11-01-2026", 100000, "Salary"), test::Check(101, "Landlord", "11-05-2026", 10000, "Rent"),
       test::Check(102, "Grocer", "11-10-2026", 5000), test::ATM("12-03-2026", 2000)});
  std::ofstream(h.Folder() / "balanz.dat", std::ios::binary) << records;
  h.Start();
  pty::VirtualTerminal& t = h.Term();
  ASSERT_TRUE(h.WaitForText(7, 46, "4 ")) << t.Dump();

  // November: $950.00 at the bank; check 101 has not reached it.
  OpenStatement(h, "11302026", "950");
  EXPECT_TRUE(h.WaitForCells({{8, 6, "11-05-2026  101     Landlord"}, {10, 3, "    "}, {1, 34, " BALANZ! 3.1 "}})) << t.Dump();
  h.Send(" ");
  ASSERT_TRUE(h.WaitForText(7, 3, "√")) << t.Dump();
  h.Send(std::string(kDown) + std::string(kDown) + " ");
  ASSERT_TRUE(h.WaitForText(9, 3, "√")) << t.Dump();
  EXPECT_TRUE(h.WaitForCells({{21, 43, "Difference                     $0.00"}, {8, 3, " "}})) << t.Dump();
  h.Send(kF10);
  ASSERT_TRUE(h.WaitForText(7, 46, "4 ")) << t.Dump();  // back on the register

  // January: from November's balance; check 101 is listed again and now clears with the ATM.
  OpenStatement(h, "01312027", "830.00");
  EXPECT_TRUE(h.WaitForCells({{4, 3, "Opening balance: $950.00, from the statement of 11-30-2026."},
                              {7, 6, "11-05-2026  101     Landlord"},
                              {8, 6, "12-03-2026  ATM"}}))
      << t.Dump();
  h.Send(" " + std::string(kDown) + " ");
  EXPECT_TRUE(h.WaitForCells({{8, 3, "√"}, {21, 43, "Difference                     $0.00"}})) << t.Dump();
  h.Send(kF10);
  ASSERT_TRUE(h.WaitForText(7, 46, "4 ")) << t.Dump();
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);

  core::EntryStates s;
  ASSERT_TRUE(s.Load(h.Folder() / "balanz.dat", records));
  std::vector<std::uint32_t> statements;
  for (std::int64_t r = 1; r <= 4; ++r) {
    EXPECT_EQ(s.ClearingOf(r), core::Clearing::Reconciled) << r;
    statements.push_back(s.Get(r).statement);
  }
  EXPECT_EQ(statements, (std::vector<std::uint32_t>{1, 2, 1, 2}));
  EXPECT_EQ(ReadAll(h.Folder() / "balanz.dat"), records) << "the records stay byte for byte";
}

#else
TEST(ReconcileE2E, NeedsATerminalEmulator) { GTEST_SKIP() << "built without libvterm"; }
#endif

}  // namespace
}  // namespace balanz
