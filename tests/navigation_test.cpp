// Moving the selection through the register with the cursor and page keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "register/navigation.h"
#include "tests/register_fixture.h"

namespace balanz {
namespace {

using test::RegisterApp;
using test::TestRig;

struct Step {
  std::string_view keys;
  std::int64_t current, top, row;
};

/* The list rows show entries top..top+7 (told by their amounts, $i.00 for entry i), the selected
 * one highlighted, and the panel names the selected position. */
void ExpectPage(const console::Screen& s, int n, const Step& step) {
  for (int listRow = 1; listRow <= 8; ++listRow) {
    const std::int64_t entry = step.top + listRow - 1;
    const int row = listRow + 13;
    if (entry > n) {
      EXPECT_EQ(s.RowBytes(row), std::string(80, ' ')) << row;
      continue;
    }
    const std::string amount = test::MixedAmountText(entry);
    EXPECT_EQ(s.RowBytes(row).substr(80 - amount.size()), amount) << row;
    EXPECT_EQ(s.RowAttrs(row), std::string(80, listRow == step.row ? 'R' : '.')) << row;
  }
  std::string position = std::to_string(step.current);
  position.resize(10, ' ');
  EXPECT_EQ(s.RowBytes(6).substr(45, 10), position);
}

/* Starts on n mixed entries (the last one selected) and checks the state and the screen after
 * each step. */
void RunSteps(int n, const std::vector<Step>& steps) {
  TestRig rig;
  rig.WriteRecords(test::MixedEntries(n));
  std::vector<RegisterView> seen(steps.size());
  rig.Keys("<Idle>");
  for (std::size_t i = 0; i < steps.size(); ++i) {
    rig.Keys(steps[i].keys);
    rig.Keys("<Snap:" + std::to_string(i) + ">");
    rig.Then([&, i] { seen[i] = rig.live->view; });
  }
  ASSERT_EQ(rig.Run(), 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " " + std::string(s.keys));
    EXPECT_EQ(seen[i].CurrentIndex, s.current);
    EXPECT_EQ(seen[i].TopIndex, s.top);
    EXPECT_EQ(seen[i].HighlightRow, s.row);
    ExpectPage(rig.Snap(std::to_string(i)), n, s);
  }
}

TEST(Navigation, PageUpGoesToThePageTopFirstAndThenTurnsPages) {
  RunSteps(20, {{"<PgUp>", 13, 13, 1}, {"<PgUp>", 5, 5, 1}, {"<PgUp>", 1, 1, 1}, {"<PgUp>", 1, 1, 1}});
}

TEST(Navigation, PageDownGoesToThePageBottomFirstAndThenTurnsPages) {
  RunSteps(20, {{"<Home>", 1, 1, 1},
                {"<PgDn>", 8, 1, 8},
                {"<PgDn>", 16, 9, 8},
                {"<PgDn>", 20, 13, 8},
                {"<PgDn>", 20, 13, 8}});
}

TEST(Navigation, PageKeysOnAShortRegisterGoToItsEnds) {
  RunSteps(5, {{"<Home>", 1, 1, 1}, {"<PgDn>", 5, 1, 5}, {"<Up><Up>", 3, 1, 3}, {"<PgUp>", 1, 1, 1},
               {"<End>", 5, 1, 5}});
  // Exactly one page: the page never moves.
  RunSteps(8, {{"<PgUp>", 1, 1, 1}, {"<PgUp>", 1, 1, 1}, {"<PgDn>", 8, 1, 8}, {"<PgDn>", 8, 1, 8}});
}

TEST(Navigation, SingleStepsScrollAtBothEdgesOfThePage) {
  RunSteps(20, {{"<Up><Up><Up><Up><Up><Up><Up>", 13, 13, 1},
                {"<Up>", 12, 12, 1},
                {"<Left>", 11, 11, 1},
                {"<Down>", 12, 11, 2},
                {"<Home><Down><Down><Down><Down><Down><Down><Down>", 8, 1, 8},
                {"<Right>", 9, 2, 8},
                {"<End>", 20, 13, 8}});
}

TEST(Navigation, ASingleStepDrawsOnlyTheRowsThatChange) {
  RegisterApp t(test::MixedEntries(20));
  App& app = *t.app;
  // A mark on a row the step has no reason to touch shows any redraw of the whole page.
  auto mark = [&](int row) { t.scr().PrintAt("#", row, 40, 15); };
  auto marked = [&](int row) { return t.scr().At(row, 40).ch == '#'; };

  mark(15);
  regscreen::MoveUp(app);  // row 8 to row 7
  EXPECT_TRUE(marked(15));
  regscreen::MoveDown(app);
  EXPECT_TRUE(marked(15));

  regscreen::MoveDown(app);  // on the last entry: nothing at all
  EXPECT_TRUE(marked(15));

  app.view = RegisterView{13, 13, 1};
  regscreen::ShowPage(app, 13);
  mark(17);
  regscreen::MoveUp(app);  // scrolls down: the marked row moves with the list
  EXPECT_TRUE(marked(18));
  EXPECT_FALSE(marked(17));
  regscreen::MoveDown(app);
  EXPECT_TRUE(marked(18));
}

TEST(Navigation, MovesThatCannotGoOnChangeNothing) {
  struct Case {
    int entries;
    std::string_view start, keys;
  };
  constexpr Case kCases[] = {
      {0, "", "<Up><Down><Left><Right><Home><End><PgUp><PgDn>"},
      {20, "<Home>", "<Up><Left>"},
      {20, "", "<Down><Right>"},
      {1, "", "<Up><Down><PgUp><PgDn>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::string(c.keys));
    TestRig rig;
    rig.WriteRecords(test::MixedEntries(c.entries));
    RegisterView before, after;
    rig.Keys("<Idle>" + std::string(c.start) + "<Snap:before>");
    rig.Then([&] { before = rig.live->view; });
    rig.Keys(std::string(c.keys) + "<Snap:after>");
    rig.Then([&] { after = rig.live->view; });
    ASSERT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.Snap("after").TextDump(), rig.Snap("before").TextDump());
    EXPECT_EQ(rig.Snap("after").AttrDump(), rig.Snap("before").AttrDump());
    EXPECT_EQ(after.CurrentIndex, before.CurrentIndex);
    EXPECT_EQ(after.TopIndex, before.TopIndex);
    EXPECT_EQ(after.HighlightRow, before.HighlightRow);
  }
}

// The page that ends with the last entry: a short register on one page from the top, a longer
// one with the last entry at the foot of a full page.
TEST(RegisterView, LastPage) {
  struct Case { std::int64_t n, top, row; };
  for (auto [n, top, row] : {Case{0, 1, 0}, Case{1, 1, 1}, Case{8, 1, 8}, Case{9, 2, 8}, Case{2000, 1993, 8}}) {
    const RegisterView v = RegisterView::Last(n);
    EXPECT_EQ(v.CurrentIndex, n);
    EXPECT_EQ(v.TopIndex, top) << n;
    EXPECT_EQ(v.HighlightRow, row) << n;
  }
}

}  // namespace
}  // namespace balanz
