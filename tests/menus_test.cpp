// The pulldown menus through the whole program: their places on the screen, the keys inside them,
// the two ways Alt opens them, and every item doing what its key does.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/screen_tests.h"

namespace balanz {
namespace {

using test::Attrs;
using test::Bytes;
using test::ExpectSameScreen;
using test::MixedEntries;
using test::TestRig;

std::string Repeat(std::string_view key, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += key;
  return s;
}

struct MenuPlace {
  int titleLeft, titleRight;        // the title highlight, S to T
  int frameLeft, frameRight, frameBottom;
  std::vector<std::pair<std::string, int>> items;  // text and the hot letter's place
};

const std::vector<MenuPlace>& Places() {
  static const std::vector<MenuPlace> kPlaces = {
      {3, 8, 2, 35, 9,
       {{"Edit This Entry        <Enter>", 0}, {"Delete This Entry     <Delete>", 0},
        {"Move To The Beginning   <Home>", 12}, {"Move To The End          <End>", 0},
        {"Move Up One Page     <Page Up>", 5}, {"Move Down One Page <Page Down>", 14}}},
      {9, 17, 8, 44, 8,
       {{"Deposit                      <F2>", 0}, {"Automatic Teller Machine     <F3>", 0},
        {"Check                        <F4>", 0}, {"Service Charge               <F5>", 0},
        {"Electronic Transfer of Funds <F6>", 0}}},
      {18, 25, 17, 32, 6, {{"Debits <F10>", 0}, {"Credits <F8>", 0}, {"Overall <F9>", 0}}},
      {26, 34, 25, 46, 4, {{"Checkbook Register", 0}}},
      {35, 45, 34, 59, 7,
       {{"Set Password", 4}, {"Apply Filters <F7>", 0}, {"Configure Balanz!", 0}, {"Sort Data File By Date", 0}}},
      {46, 51, 45, 66, 4, {{"Quit Balanz! <Esc>", 0}}},
      {52, 57, 51, 67, 5, {{"General <F1>", 0}, {"About Balanz!", 0}}},
  };
  return kPlaces;
}

TEST(Menus, EveryMenuHangsInItsPlaceUnderItsTitle) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  std::string script = "<Idle><Snap:before>/";
  for (int m = 0; m < 7; ++m) script += "<Snap:" + std::to_string(m) + "><Right>";
  rig.Keys(script + "<Esc>");
  EXPECT_EQ(rig.Run(), 0);

  const console::Screen& before = rig.Snap("before");
  std::string bar = "   Edit  Entries  Totals  Reports  Utilities  Quit  Help";
  bar.resize(72, ' ');
  for (int m = 0; m < 7; ++m) {
    const MenuPlace& p = Places()[static_cast<std::size_t>(m)];
    const console::Screen& s = rig.Snap(std::to_string(m));
    SCOPED_TRACE("menu " + std::to_string(m));
    EXPECT_EQ(Bytes(s, 1, 1, 80), bar + " 1:00 pm");
    EXPECT_EQ(s.RowAttrs(1), std::string(p.titleLeft - 1, 'R') + std::string(p.titleRight - p.titleLeft + 1, '.') +
                                 std::string(80 - p.titleRight, 'R'));
    EXPECT_EQ(s.At(2, p.frameLeft).ch, 218);
    EXPECT_EQ(s.At(2, p.frameRight).ch, 191);
    EXPECT_EQ(s.At(p.frameBottom, p.frameLeft).ch, 192);
    EXPECT_EQ(s.At(p.frameBottom, p.frameRight).ch, 217);
    EXPECT_EQ(s.At(p.frameBottom, p.frameLeft).attr, 7);
    const int width = p.frameRight - p.frameLeft - 1;
    for (std::size_t i = 0; i < p.items.size(); ++i) {
      const int row = static_cast<int>(i) + 3;
      std::string line = " " + p.items[i].first;
      line.resize(static_cast<std::size_t>(width), ' ');
      EXPECT_EQ(Bytes(s, row, p.frameLeft + 1, width), line) << row;
      // Item 1 carries the bar; every hot letter shows in the other colour.
      std::string attrs(static_cast<std::size_t>(width), i == 0 ? 'R' : '.');
      attrs[static_cast<std::size_t>(p.items[i].second + 1)] = i == 0 ? '.' : 'R';
      EXPECT_EQ(Attrs(s, row, p.frameLeft + 1, width), attrs) << row;
    }
    // Only the frame and what it holds changed below row 1 (the saved area reaches one row lower
    // and two columns further right, and gets back untouched).
    for (int row = 2; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        const bool inList = row <= p.frameBottom && col >= p.frameLeft && col <= p.frameRight;
        if (!inList) {
          EXPECT_EQ(s.At(row, col), before.At(row, col)) << row << "," << col;
        }
      }
    EXPECT_FALSE(s.Cursor().visible);
  }
}

TEST(Menus, EscPutsTheScreenBackExactly) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  rig.Keys("<Idle><Snap:before>/<Esc><Snap:plain>/<Right><Right><Left><Down><Down><Left><Left><Esc><Snap:roamed>");
  std::int64_t current = -1;
  rig.Then([&] { current = rig.live->view.CurrentIndex; });
  EXPECT_EQ(rig.Run(), 0);
  ExpectSameScreen(rig.Snap("before"), rig.Snap("plain"), "after / and Esc");
  ExpectSameScreen(rig.Snap("before"), rig.Snap("roamed"), "after moving through the menus");
  EXPECT_EQ(current, 6);
}

/* Which item row of a pulled-down list carries the bar (0 when none). */
int BarRow(const console::Screen& s, int frameLeft, int frameBottom) {
  int found = 0;
  for (int row = 3; row < frameBottom; ++row)
    if (s.At(row, frameLeft + 1).attr == 112) found = found ? -1 : row;
  return found;
}

TEST(Menus, ArrowsWrapWithinAMenuAndBetweenMenus) {
  TestRig rig;
  rig.Keys(
      "/<Snap:first><Up><Snap:up><Down><Snap:down><End><Snap:end><Home><Snap:home><Down><Down><Left><Snap:left>"
      "<Down><Right><Snap:right><Esc>/<Snap:again><Esc>");
  EXPECT_EQ(rig.Run(), 0);
  struct Case { const char* snap; int frameLeft, frameBottom, row; };
  constexpr Case kCases[] = {
      {"first", 2, 9, 3}, {"up", 2, 9, 8}, {"down", 2, 9, 3}, {"end", 2, 9, 8}, {"home", 2, 9, 3},
      {"left", 51, 5, 3},   // the Help menu, "General <F1>"
      {"right", 2, 9, 3},   // back to Edit on its first item
      {"again", 2, 9, 3},   // reopens where it was left
  };
  for (const Case& c : kCases) EXPECT_EQ(BarRow(rig.Snap(c.snap), c.frameLeft, c.frameBottom), c.row) << c.snap;
  // Pulling down another menu puts back the cells the wider list covered.
  const console::Screen& right = rig.Snap("right");
  EXPECT_EQ(Bytes(right, 3, 51, 17), Bytes(rig.Snap("first"), 3, 51, 17));
  EXPECT_EQ(right.RowAttrs(1).substr(51, 6), "RRRRRR");
}

TEST(Menus, ReopensOnTheItemChosenLast) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  rig.Keys("<Up><Up>/<Down><Down><Down><Enter>/<Snap:reopened><Esc>");
  std::int64_t current = -1;
  rig.Then([&] { current = rig.live->view.CurrentIndex; });
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(BarRow(rig.Snap("reopened"), 2, 9), 6);  // "Move To The End          <End>"
  EXPECT_EQ(current, 6);
}

struct Chosen {
  int menu = -1, item = -1;
  bool operator==(const Chosen&) const = default;
};

/* The menu and item named after the script has run (the Register screen acts on them). */
Chosen ChoiceAfter(const std::string& script, std::function<void(MenuState&)> tables = {}) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  if (tables) rig.Then([&] { tables(rig.live->menu); });
  rig.Keys(script);
  Chosen seen;
  rig.Then([&] { seen = {rig.live->menu.MenuNumber, rig.live->menu.ItemNumber}; });
  EXPECT_EQ(rig.Run(), 0) << script;
  return seen;
}

TEST(Menus, HotLettersSearchOnFromTheHighlightedItem) {
  struct Case { std::string script; Chosen chosen; };
  const std::string utilities = std::string("/") + Repeat("<Right>", 4);
  const Case kCases[] = {
      {"/M", {0, 4}},
      {"/m", {0, 4}},
      {"/B", {0, 3}},
      {"/<Down><Down><Down>E", {0, 1}},   // past item 6, round to item 1
      {"/<Down><Down><Down>u", {0, 5}},
      {"/<Down><Down><Down>m", {0, 4}},   // the highlighted item itself comes last
      {utilities + "P", {4, 1}},           // the fifth character of "Set Password"
      {utilities + "s", {4, 4}},
      {"/<Right>", {1, 1}},
      {"/<Right><AltDown><Alt+d><AltUp>", {1, 1}},  // Alt held: Alt+D is D
      {"/<Right><Down><AltDown>e<AltUp>", {1, 5}},
      {"<Alt+b>", {0, 3}},                 // Alt+letter where Alt alone cannot be seen
      {"/<Alt+m>", {0, 4}},                // ... and inside the open menus
      {"/<Down><Esc><Alt+m>", {0, 4}},
  };
  for (const Case& c : kCases) EXPECT_EQ(ChoiceAfter(c.script), c.chosen) << c.script;
}

TEST(Menus, AHotLetterTwiceInAMenuChoosesTheNextOneOn) {
  // "Move Down One Page" given the hot letter M, as "Move To The End" has.
  auto twoMs = [](MenuState& m) { m.MenuCode[0][6] = 0; };
  EXPECT_EQ(ChoiceAfter("/M", twoMs), (Chosen{0, 4}));
  EXPECT_EQ(ChoiceAfter("/<Down><Down><Down>M", twoMs), (Chosen{0, 6}));
  EXPECT_EQ(ChoiceAfter("/<End>M", twoMs), (Chosen{0, 4}));
}

TEST(Menus, KeysThatChooseNothingKeepTheMenusOpen) {
  struct Case { std::string keys; const char* why; };
  const Case kCases[] = {
      {"X", "no item of Help has X"},
      {"-", "the minus sign"},
      {"<AltDown><Down>", "an arrow while Alt is held"},
      {"<AltDown><Key:-160>", "Alt+Down"},
      {"<AltDown><Key:-151>", "Alt+Home is no letter"},
      {"<AltDown><Key:-153>", "Alt+PgUp is no letter"},
      {"<Alt+x>", "Alt+X without a held Alt"},
      {"<F5>", "a function key"},
  };
  for (const Case& c : kCases) {
    TestRig rig;
    rig.Keys("<Idle><Snap:before>/<Left>" + c.keys + "<Snap:still><AltUp><Esc><Snap:closed>");
    EXPECT_EQ(rig.Run(), 0);
    const console::Screen& s = rig.Snap("still");
    EXPECT_EQ(Bytes(s, 3, 53, 12), "General <F1>") << c.why;
    EXPECT_EQ(BarRow(s, 51, 5), 3) << c.why;
    ExpectSameScreen(rig.Snap("before"), rig.Snap("closed"), c.why);
  }
}

TEST(Menus, AltLetterOpensTheMenusAndActsAsTheHotLetter) {
  // Both ways of holding Alt: a console that reports Alt held alone, and a terminal that only
  // sends Alt with the letter. Help is the menu left open last, so A means About and G Help.
  struct Case { std::string keys; std::string title; };
  const Case kCases[] = {
      {"<Alt+a>", " About Balanz 3.1 "},
      {"<AltDown><Idle><Snap:open><Alt+a><AltUp>", " About Balanz 3.1 "},
      {"<AltDown><Idle><Snap:open>g<AltUp>", " Help "},
      {"<Alt+g>", " Help "},
  };
  for (const Case& c : kCases) {
    TestRig rig;
    rig.Keys("/<Left><Esc>" + c.keys + "<Snap:shown>");
    EXPECT_EQ(rig.Run(), 0);
    const std::string row = rig.Snap("shown").RowBytes(c.title == " Help " ? 4 : 7);
    EXPECT_NE(row.find(c.title), std::string::npos) << c.keys;
    if (rig.snaps.count("open")) {
      EXPECT_EQ(Bytes(rig.Snap("open"), 3, 53, 12), "General <F1>") << c.keys;
    }
  }
}

TEST(Menus, AListTooWideForTheScreenEndsInColumn80) {
  TestRig rig;
  rig.Then([&] { rig.live->menu.MenuText[6][2] = std::string(40, 'W'); });
  rig.Keys("<Idle><Snap:before>/<Left><Snap:wide><Esc><Snap:after>");
  EXPECT_EQ(rig.Run(), 0);
  const console::Screen& s = rig.Snap("wide");
  EXPECT_EQ(s.RowAttrs(1).substr(51, 6), "......");   // the title keeps its place
  EXPECT_EQ(s.At(2, 37).ch, 218);
  EXPECT_EQ(s.At(2, 80).ch, 191);
  EXPECT_EQ(Bytes(s, 4, 39, 40), std::string(40, 'W'));
  ExpectSameScreen(rig.Snap("before"), rig.Snap("after"), "after the wide list");
}

TEST(Menus, TheClockRunsWhileTheMenusAreOpen) {
  TestRig rig;
  rig.Keys("/<Time:14:05:00><Idle><Snap:open><Esc><Snap:after>");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(Bytes(rig.Snap("open"), 1, 73, 8), " 2:05 pm");
  EXPECT_EQ(Bytes(rig.Snap("after"), 1, 73, 8), " 2:05 pm");
  EXPECT_EQ(Attrs(rig.Snap("after"), 1, 73, 8), std::string(8, 'R'));
}

/* The keys that reach each menu item from a fresh start, with Enter. */
std::string MenuPath(int menu, int item) {
  return std::string("/") + Repeat("<Right>", menu) + "<Home>" + Repeat("<Down>", item - 1) + "<Enter>";
}

TEST(Menus, EveryItemDoesWhatItsKeyDoes) {
  struct Case { int menu, item; const char* key; };
  constexpr Case kCases[] = {
      {0, 1, "<Enter>"}, {0, 2, "<Del>"}, {0, 3, "<Home>"}, {0, 4, "<End>"}, {0, 5, "<PgUp>"},
      {0, 6, "<PgDn>"}, {1, 1, "<F2>"}, {1, 2, "<F3>"}, {1, 3, "<F4>"}, {1, 4, "<F5>"}, {1, 5, "<F6>"},
      {2, 1, "<F10>"}, {2, 2, "<F8>"}, {2, 3, "<F9>"}, {4, 1, "<Alt+F10>"}, {4, 2, "<F7>"},
      {4, 3, "<Alt+F2>"}, {5, 1, "<Esc>"}, {6, 1, "<F1>"}, {6, 2, "<Alt+F1>"},
  };
  // Many entries, the selection in the middle, so that every move shows; the same keys follow.
  std::vector<core::EntryRecord> records;
  for (int i = 0; i < 20; ++i) {
    auto more = MixedEntries();
    records.push_back(more[static_cast<std::size_t>(i % 6)]);
  }
  const std::string before = "<Up><Up><Up><Up><Up><Up><Up><Up><Up><Up>";
  const std::string after = "<Snap:during><Down><Snap:after>";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    TestRig byKey, byMenu;
    for (TestRig* rig : {&byKey, &byMenu}) rig->WriteRecords(records);
    byKey.Keys(before + c.key + after);
    byMenu.Keys(before + MenuPath(c.menu, c.item) + after);
    EXPECT_EQ(byKey.Run(), 0);
    EXPECT_EQ(byMenu.Run(), 0);
    ASSERT_EQ(byKey.snaps.size(), byMenu.snaps.size());
    for (const auto& [name, screen] : byKey.snaps) ExpectSameScreen(screen, byMenu.Snap(name), name);
    EXPECT_EQ(byKey.DataBytes(), byMenu.DataBytes());
    EXPECT_EQ(byKey.ReadFile(byKey.paths.settings), byMenu.ReadFile(byMenu.paths.settings));
    EXPECT_EQ(byKey.ReadFile(byKey.paths.program), byMenu.ReadFile(byMenu.paths.program));
  }
}

}  // namespace
}  // namespace balanz
