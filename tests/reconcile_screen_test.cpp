// The Reconcile screen (Ctrl+R): statements reconciled one after another from the last one's
// balance, a check outstanding in one and cleared in a later one, a difference refused or
// adjusted, and each finish or mark taken back by undo as one step.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/state.h"
#include "encoding/dates.h"
#include "register/reconcile.h"
#include "tests/support/rig.h"
#include "tests/support/screen_tests.h"

namespace balanz {
namespace {

using test::Shows;
using test::TestRig;

const std::string kReconcile = "<Key:18>";  // Ctrl+R
const std::string kUndo = "<Key:-14>";      // Alt+Backspace
const std::string kRedo = "<Key:25>";       // Ctrl+Y

/* A date typed over the date field's offer. */
std::string TypedDate(std::string_view digits) {
  std::string keys;
  for (int i = 0; i < 10; ++i) keys += "<Bksp>";
  return keys + std::string(digits) + "<Enter>";
}

/* A deposit, two checks of November (check 101 cashed only in January) and an ATM withdrawal of
 * December. */
std::vector<core::EntryRecord> Book() {
  return {test::Deposit("11-01-2026", 100000, "Salary"), test::Check(101, "Landlord", "11-05-2026", 10000, "Rent"),
          test::Check(102, "Grocer", "11-10-2026", 5000), test::ATM("12-03-2026", 2000)};
}

/* Each record's state as a word: "-", "c" or "r" and the statement's number. */
std::vector<std::string> States(const TestRig& rig, std::vector<core::Statement>* statements = nullptr) {
  const std::string bytes = rig.DataBytes();
  core::EntryStates s;
  EXPECT_TRUE(s.Load(rig.paths.data, bytes));
  if (statements) *statements = s.Statements();
  std::vector<std::string> out;
  for (std::int64_t r = 1; r <= core::EntryCountForLength(bytes.size()); ++r) {
    const core::EntryState e = s.Get(r);
    out.push_back(e.clearing == core::Clearing::None      ? "-"
                  : e.clearing == core::Clearing::Cleared ? "c"
                                                          : "r" + std::to_string(e.statement));
  }
  return out;
}

TEST(ReconcileScreen, ACheckOutstandingInOneStatementIsClearedInALaterOne) {
  TestRig rig;
  rig.WriteRecords(Book());
  // November: the deposit and check 102 cleared; check 101 outstanding; December's ATM not listed.
  rig.Keys(kReconcile + TypedDate("11302026") + "950<Enter><Snap:listed><F5><Snap:later><F5><Time:16:05:00><Space><Down><Down><Space><Snap:marked><F10><Idle>");
  std::vector<std::string> afterFirst;
  rig.Then([&] { afterFirst = States(rig); });
  // January: from November's $950.00, check 101 and the ATM withdrawal clear.
  rig.Keys(kReconcile + TypedDate("01312027") + "830.00<Enter><Snap:second><Space><Down><Space><Snap:done><F10><Idle>");
  ASSERT_EQ(rig.Run(), 0);

  const console::Screen& listed = rig.Snap("listed");
  EXPECT_TRUE(Shows(listed, "Opening balance: $0.00; no statement has been reconciled yet."));
  EXPECT_TRUE(Shows(listed, "11-05-2026  101     Landlord"));
  EXPECT_FALSE(Shows(listed, "12-03-2026")) << "an entry after the statement is not listed";
  EXPECT_EQ(listed.RowText(8).substr(72), " $100.00 ║") << "a blank between the amount and the frame";
  const console::Screen& later = rig.Snap("later");
  EXPECT_TRUE(Shows(later, "12-03-2026")) << "F5 lists the later ones";
  EXPECT_NE(later.RowText(24).find(" F5 Hide later entries   F10 Finish   Esc Leave "), std::string::npos)
      << "the keys' line whole within the frame: " << test::ScreenDump(later);
  const console::Screen& marked = rig.Snap("marked");
  EXPECT_TRUE(Shows(marked, "Cleared deposits            $1000.00"));
  EXPECT_TRUE(Shows(marked, "Cleared withdrawals           $50.00"));
  EXPECT_TRUE(Shows(marked, "Difference                     $0.00"));
  // The title bar stays above the frame, and the clock, going on, is drawn there and not over it.
  EXPECT_EQ(marked.RowText(1).substr(33, 13), " BALANZ! 3.1 ") << test::ScreenDump(marked);
  EXPECT_EQ(marked.RowBytes(1).substr(72), " 4:05 pm") << test::ScreenDump(marked);
  EXPECT_EQ(marked.RowBytes(2), "\xC9" + std::string(33, '\xCD') + " Reconcile " + std::string(34, '\xCD') + "\xBB")
      << test::ScreenDump(marked);
  EXPECT_EQ(afterFirst, (std::vector<std::string>{"r1", "-", "r1", "-"}));

  const console::Screen& second = rig.Snap("second");
  EXPECT_TRUE(Shows(second, "Opening balance: $950.00, from the statement of 11-30-2026."));
  EXPECT_TRUE(Shows(second, "11-05-2026  101     Landlord")) << "the outstanding check is listed again";
  EXPECT_FALSE(Shows(second, "Grocer")) << "a reconciled entry is not listed again";
  EXPECT_TRUE(Shows(rig.Snap("done"), "Difference                     $0.00"));
  std::vector<core::Statement> statements;
  EXPECT_EQ(States(rig, &statements), (std::vector<std::string>{"r1", "r2", "r1", "r2"}));
  ASSERT_EQ(statements.size(), 2u);
  EXPECT_EQ(statements[1].balance, 83000);
  EXPECT_EQ(rig.Records().size(), 4u) << "no entry added";
}

TEST(ReconcileScreen, PgUpAndPgDnGoToTheEdgeOfThePageFirstAsInTheRegister) {
  // 28 checks of November, eleven listed at a time on rows 7 to 17.
  std::vector<core::EntryRecord> book;
  for (int d = 1; d <= 28; ++d) {
    const std::string day = (d < 10 ? "11-0" : "11-") + std::to_string(d) + "-2026";
    book.push_back(test::Check(100 + d, "Payee", day.c_str(), 100 * d));
  }
  struct Case {
    const char* keys;
    int selectedRow;
    const char* selected;  // the selected entry's date
    const char* first;     // the first entry listed
  };
  const Case kCases[] = {
      {"<PgDn>", 17, "11-11-2026", "11-01-2026"},
      {"<PgDn><PgDn>", 17, "11-22-2026", "11-12-2026"},
      {"<PgDn><PgDn><PgDn>", 17, "11-28-2026", "11-18-2026"},
      {"<Down><Down><PgUp>", 7, "11-01-2026", "11-01-2026"},
      {"<End><PgUp>", 7, "11-18-2026", "11-18-2026"},
      {"<End><PgUp><PgUp>", 7, "11-07-2026", "11-07-2026"},
      {"<End><PgUp><PgUp><PgUp>", 7, "11-01-2026", "11-01-2026"},
  };
  for (const Case& c : kCases) {
    TestRig rig;
    rig.WriteRecords(book);
    rig.Keys(kReconcile + TypedDate("11302026") + "0<Enter>" + c.keys + "<Snap:paged><Esc><Idle>");
    ASSERT_EQ(rig.Run(), 0) << c.keys;
    const console::Screen& s = rig.Snap("paged");
    EXPECT_EQ(s.RowAttrs(c.selectedRow).substr(1, 78), std::string(78, 'R')) << c.keys << "\n" << test::ScreenDump(s);
    EXPECT_EQ(s.RowText(c.selectedRow).substr(7, 10), c.selected) << c.keys << "\n" << test::ScreenDump(s);
    EXPECT_EQ(s.RowText(7).substr(7, 10), c.first) << c.keys << "\n" << test::ScreenDump(s);
  }
}

TEST(ReconcileScreen, ADifferenceIsRefusedOrAdjustedAndLeavingKeepsTheMarks) {
  TestRig rig;
  rig.WriteRecords(Book());
  // $5.00 less at the bank than the cleared entries make: refused, then left with the marks kept.
  rig.Keys(kReconcile + TypedDate("11302026") + "945<Enter><Space><Down><Down><Space><F10><Snap:asked>n<Snap:refused><Esc><Idle>");
  std::vector<std::string> left;
  rig.Then([&] { left = States(rig); });
  // Undo takes the marks back as one step; redo puts them again.
  rig.Keys(kUndo + "<Idle><Snap:undone>");
  std::vector<std::string> undone;
  rig.Then([&] { undone = States(rig); });
  rig.Keys(kRedo + "<Idle>");
  // Again, with the adjustment taken: a service charge of $5.00, cleared and reconciled.
  rig.Keys(kReconcile + TypedDate("11302026") + "945<Enter><Snap:kept><F10>y<Idle><Snap:adjusted>");
  std::vector<std::string> adjusted;
  rig.Then([&] { adjusted = States(rig); });
  // Undo takes back the reconciliation, then the adjustment entry.
  rig.Keys(kUndo + "<Idle><Snap:unreconciled>");
  std::vector<std::string> unreconciled;
  rig.Then([&] { unreconciled = States(rig); });
  ASSERT_EQ(rig.Run(), 0);

  EXPECT_TRUE(Shows(rig.Snap("asked"), "Difference -$5.00. Add a service charge of $5.00 for it (Y/N) ?"));
  EXPECT_TRUE(Shows(rig.Snap("refused"), "Difference                    -$5.00"));
  EXPECT_EQ(left, (std::vector<std::string>{"c", "-", "c", "-"}));
  EXPECT_EQ(undone, (std::vector<std::string>{"-", "-", "-", "-"}));
  EXPECT_TRUE(Shows(rig.Snap("undone"), "Undone: marking 2 entries cleared or not"));
  EXPECT_TRUE(Shows(rig.Snap("kept"), "Difference                    -$5.00")) << "the marks were kept";
  EXPECT_EQ(adjusted, (std::vector<std::string>{"r1", "-", "r1", "-", "r1"}));
  EXPECT_EQ(unreconciled, (std::vector<std::string>{"c", "-", "c", "-", "-"}));
  EXPECT_TRUE(Shows(rig.Snap("unreconciled"), "Undone: reconciling the statement of 11-30-2026"));
  const std::vector<core::EntryRecord> records = rig.Records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[4], test::ServiceCharge("11-30-2026", 500, "Reconciliation adjustment"));
}

TEST(ReconcileScreen, OffersTheStatementTheLastBankFileCarried) {
  TestRig rig;
  rig.WriteRecords(Book());
  core::EntryStates states;
  states.SetOffered(core::Statement{static_cast<std::int16_t>(encoding::DayNumberFromText("11-30-2026")), 95000});
  ASSERT_TRUE(states.Save(rig.paths.data, test::RecordsBytes(Book())));
  rig.Keys(kReconcile + "<Snap:date><Enter><Snap:balance><Enter><Space><Down><Down><Space><Snap:marked><Esc><Idle>");
  ASSERT_EQ(rig.Run(), 0);
  EXPECT_TRUE(Shows(rig.Snap("date"), "Statement date: 11-30-2026"));
  EXPECT_TRUE(Shows(rig.Snap("balance"), "Ending balance: $950.00"));
  EXPECT_TRUE(Shows(rig.Snap("marked"), "Difference                     $0.00"));
}

TEST(ReconcileScreen, AnotherProgramsChangeFoundAtTheAdjustmentMarksNothing) {
  TestRig rig;
  rig.WriteRecords(Book());
  rig.Keys(kReconcile + TypedDate("11302026") + "945<Enter><Space><Down><Down><Space>");
  rig.Then([&] {
    std::ofstream(rig.paths.data, std::ios::binary | std::ios::app) << test::RecordsBytes({test::ETF("11-20-2026", 700)});
  });
  rig.Keys("<F10>y<Idle><Snap:told><Enter><Idle>");
  ASSERT_EQ(rig.Run(), 0);
  EXPECT_TRUE(Shows(rig.Snap("told"), "Attention!"));
  EXPECT_EQ(States(rig), (std::vector<std::string>{"-", "-", "-", "-", "-", "-"})) << "no mark from a list out of date";
  EXPECT_EQ(rig.Records().size(), 6u) << "the other program's entry and the adjustment";
}

TEST(ReconcileScreen, AmountsAreReadExactly) {
  struct Case {
    std::string_view text;
    std::optional<std::int64_t> cents;
  };
  const Case kCases[] = {{"1234.56", 123456}, {"-12", -1200}, {"$1,234.5", 123450}, {"+0.07", 7}, {".5", 50},
                         {"", std::nullopt},  {"1.234", std::nullopt}, {"12a", std::nullopt}, {"-", std::nullopt},
                         {"1.2.3", std::nullopt}, {",5", std::nullopt}};
  for (const Case& c : kCases) EXPECT_EQ(regscreen::BalanceFromText(c.text), c.cents) << c.text;
}

}  // namespace
}  // namespace balanz
