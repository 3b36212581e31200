// The Configure and Filters dialogs and the Help and About windows, driven by keys through the
// whole program.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/settings.h"
#include "tests/support/screen_tests.h"

namespace balanz {
namespace {

using test::Attrs;
using test::Bytes;
using test::ExpectSameScreen;
using test::MixedEntries;
using test::TestRig;

/* The rows of first..last whose columns 27 to 53 carry the bar. */
std::vector<int> BarRows(const console::Screen& s, int first, int last) {
  std::vector<int> rows;
  for (int row = first; row <= last; ++row)
    if (Attrs(s, row, 27, 27) == std::string(27, 'R')) rows.push_back(row);
    else EXPECT_EQ(Attrs(s, row, 27, 27), std::string(27, '.')) << "row " << row;
  return rows;
}

// ---- Configure ------------------------------------------------------------------------------

TEST(Configure, ShowsTheFourSettingsAndTwoActions) {
  TestRig rig;
  rig.WriteSettings("persistent passwords=no\r\nmemo limit=25\r\npayed to limit=40\r\ncheck view=P/M\r\n");
  rig.Keys("<Alt+F2><Snap:open>");
  EXPECT_EQ(rig.Run(), 0);
  const console::Screen& s = rig.Snap("open");
  EXPECT_EQ(Bytes(s, 8, 26, 29), std::string("\xC9") + std::string(8, '\xCD') + " Configure " + std::string(8, '\xCD') + "\xBB");
  EXPECT_EQ(Bytes(s, 16, 26, 29), std::string("\xC8") + std::string(27, '\xCD') + "\xBC");
  const std::string rows[] = {"Persistent Passwords: NO    ", "       Maximum Memos: 25    ",
                              "     Maximum Payedto: 40    ", "          Check View: P/M   ",
                              "", " Save Changes to INI File   ", "     Abandon Changes        "};
  for (int i = 0; i < 7; ++i) {
    const int row = 9 + i;
    EXPECT_EQ(Bytes(s, row, 27, 27), i == 4 ? std::string(27, '-') : std::string(" ") + rows[i].substr(0, 26)) << row;
  }
  EXPECT_EQ(BarRows(s, 9, 15), std::vector<int>{9});
}

TEST(Configure, UpAndDownStepOverTheSeparatorAndWrap) {
  struct Case { const char* keys; int row; };
  constexpr Case kCases[] = {
      {"<Up>", 15},                      // line 1 to "Abandon Changes"
      {"<Down><Down><Down><Down>", 14},  // "Check View:" to "Save Changes to INI File"
      {"<Up><Up><Up>", 12},              // and back up over the separator
      {"<Up><Down>", 9},                 // "Abandon Changes" wraps down to line 1
      {"<Down><Down><Down><Down><Down><Down>", 9},
  };
  for (const Case& c : kCases) {
    TestRig rig;
    rig.Keys(std::string("<Alt+F2>") + c.keys + "<Snap:moved>");
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(BarRows(rig.Snap("moved"), 9, 15), std::vector<int>{c.row}) << c.keys;
  }
}

TEST(Configure, EachLineStepsItsValue) {
  struct Case { const char* settings; const char* keys; int row; std::vector<std::string> shown; };
  const Case kCases[] = {
      {"", "<Enter>", 9, {"NO ", "YES"}},
      {"", "<Down><Enter>", 10, {"35 ", "40 ", "45 ", "50 ", "10 ", "15 "}},
      {"payed to limit=47\r\n", "<Down><Down><Space>", 11, {"10 ", "15 "}},  // never past 50
      {"", "<Down><Down><Down><Tab>", 12, {"MEM", "P/M", "PAY"}},
  };
  for (const Case& c : kCases) {
    TestRig rig;
    if (*c.settings) rig.WriteSettings(c.settings);
    std::string script = std::string("<Alt+F2>") + c.keys;
    const std::string again = std::string(c.keys).substr(std::string(c.keys).rfind('<'));
    for (std::size_t i = 0; i < c.shown.size(); ++i) script += (i ? again : "") + "<Snap:" + std::to_string(i) + ">";
    rig.Keys(script);
    EXPECT_EQ(rig.Run(), 0);
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      const console::Screen& s = rig.Snap(std::to_string(i));
      EXPECT_EQ(Bytes(s, c.row, 50, 3), c.shown[i]) << c.keys << " " << i;
      EXPECT_EQ(Attrs(s, c.row, 50, 3), "RRR") << c.keys << " " << i;
    }
  }
}

TEST(Configure, EscAndAbandonPutEverythingBack) {
  for (const char* leave : {"<Esc>", "<Down><Down><Enter>"}) {
    TestRig rig;
    rig.WriteRecords(MixedEntries());
    core::Settings seen;
    rig.Keys(std::string("<Idle><Snap:before><Alt+F2><Enter><Down><Enter><Down><Enter><Down><Enter>") + leave +
             "<Snap:after>");
    rig.Then([&] { seen = rig.live->settings; });
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(seen, core::Settings{}) << leave;
    EXPECT_FALSE(std::filesystem::exists(rig.paths.settings)) << leave;
    ExpectSameScreen(rig.Snap("before"), rig.Snap("after"), leave);
  }
}

TEST(Configure, SavingWritesTheFileAndRedrawsTheRegisterInTheNewView) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  rig.WriteSettings("LINE NUMBER 1=Joint Account\r\n");
  // Persistent passwords off, the memo view, then "Save Changes to INI File".
  rig.Keys("<Alt+F2><Enter><Up><Up><Up><Enter><Down><Enter><Snap:saved>");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.ReadFile(rig.paths.settings),
            "LINE NUMBER 1=Joint Account\r\npersistent passwords=no\r\nmemo limit=30\r\npayed to limit=30\r\n"
            "check view=MEMO\r\n");
  const console::Screen& s = rig.Snap("saved");
  EXPECT_NE(s.RowText(13).find("Memo"), std::string::npos);
  EXPECT_EQ(s.RowText(13).find("Payed To"), std::string::npos);
  EXPECT_NE(s.RowText(14).find("Pay"), std::string::npos);   // the deposit's memo
  EXPECT_NE(s.RowText(15).find("Rent"), std::string::npos);  // the check's memo, not its payee
  EXPECT_EQ(s.RowText(15).find("Acme"), std::string::npos);

  core::Settings loaded;
  core::LoadSettings(rig.paths.settings, loaded);
  EXPECT_FALSE(loaded.PersistentPasswords);
  EXPECT_EQ(loaded.CheckView, "MEMO");
}

TEST(Configure, AFailedSaveIsReportedAndTheChangeStillShows) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  rig.WriteSettings("memo limit=20\r\n");
  std::string view;
  rig.Keys("<Alt+F2><Up><Up><Up><Enter><Down>");
  rig.Then([] { core::SetWriteFaultHook([](core::WriteStep) { return ENOSPC; }); });
  rig.Keys("<Enter><Snap:failed><Esc><Snap:after>");
  rig.Then([&] {
    core::SetWriteFaultHook(nullptr);
    view = rig.live->settings.CheckView;
  });
  EXPECT_EQ(rig.Run(), 0);
  core::SetWriteFaultHook(nullptr);
  EXPECT_NE(rig.Snap("failed").RowText(8).find(" Attention! "), std::string::npos);
  EXPECT_EQ(rig.ReadFile(rig.paths.settings), "memo limit=20\r\n");
  EXPECT_EQ(view, "MEMO");
  EXPECT_NE(rig.Snap("after").RowText(13).find("Memo"), std::string::npos);
  EXPECT_EQ(rig.Snap("after").RowText(8).find("Attention!"), std::string::npos);
}

// ---- Filters --------------------------------------------------------------------------------

TEST(Filters, DoesNotOpenOnAnEmptyFile) {
  TestRig rig;
  rig.Keys("<Idle><Snap:before><F7><Snap:after>");
  EXPECT_EQ(rig.Run(), 0);
  ExpectSameScreen(rig.Snap("before"), rig.Snap("after"), "F7 on an empty file");
}

TEST(Filters, ShowsTheFiveKindsAndTwoActions) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  rig.Keys("<F7><Snap:open>");
  EXPECT_EQ(rig.Run(), 0);
  const console::Screen& s = rig.Snap("open");
  EXPECT_EQ(Bytes(s, 7, 26, 29), std::string("\xC9") + std::string(9, '\xCD') + " Filters " + std::string(9, '\xCD') + "\xBB");
  const std::string lines[] = {"       Show Deposits: YES", "           Show ATMs: YES", "         Show Checks: YES",
                               "Show Service Charges: YES", "           Show ETFs: YES"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Bytes(s, 8 + i, 28, 25), lines[i]);
  EXPECT_EQ(Bytes(s, 13, 27, 27), std::string(27, '-'));
  EXPECT_EQ(Bytes(s, 14, 28, 21), "      Apply Filters  ");
  EXPECT_EQ(Bytes(s, 15, 28, 21), "           Quit      ");
  EXPECT_EQ(BarRows(s, 8, 15), std::vector<int>{8});
}

TEST(Filters, UpAndDownStepOverTheSeparatorAndWrap) {
  struct Case { const char* keys; int row; };
  constexpr Case kCases[] = {
      {"<Down><Down><Down><Down><Down>", 14},  // "Show ETFs:" to "Apply Filters"
      {"<Down><Down><Down><Down><Down><Up>", 12},
      {"<Up>", 15},                            // the first line to "Quit"
      {"<Up><Down>", 8},                       // "Quit" to the first line
  };
  for (const Case& c : kCases) {
    TestRig rig;
    rig.WriteRecords(MixedEntries());
    rig.Keys(std::string("<F7>") + c.keys + "<Snap:moved>");
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(BarRows(rig.Snap("moved"), 8, 15), std::vector<int>{c.row}) << c.keys;
  }
}

TEST(Filters, EnterSpaceAndTabSwitchAKind) {
  for (const char* act : {"<Space>", "<Enter>", "<Tab>"}) {
    TestRig rig;
    rig.WriteRecords(MixedEntries());
    rig.Keys(std::string("<F7><Down><Down>") + act + "<Snap:no>" + act + "<Snap:yes>");
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(Bytes(rig.Snap("no"), 10, 28, 25), "         Show Checks: NO ") << act;
    EXPECT_EQ(Attrs(rig.Snap("no"), 10, 50, 3), "RRR") << act;
    EXPECT_EQ(Bytes(rig.Snap("yes"), 10, 50, 3), "YES") << act;
  }
}

TEST(Filters, EscAndQuitPutTheSwitchesBack) {
  for (const char* leave : {"<Esc>", "<Down><Down><Down><Enter>"}) {
    TestRig rig;
    rig.WriteRecords(MixedEntries());
    core::Filters seen;
    seen.ShowDeposits = false;
    rig.Keys(std::string("<Idle><Snap:before><F7><Down><Down><Space><Down><Space>") + leave +
             "<Snap:after><F7><Snap:again>");
    rig.Then([&] { seen = rig.live->reg.filters; });
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(seen, core::Filters{}) << leave;
    ExpectSameScreen(rig.Snap("before"), rig.Snap("after"), leave);
    EXPECT_EQ(Bytes(rig.Snap("again"), 10, 50, 3), "YES") << leave;
    EXPECT_EQ(Bytes(rig.Snap("again"), 11, 50, 3), "YES") << leave;
  }
}

TEST(Filters, ApplyingListsOnlyTheKindsLeftOn) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  const std::string checksOffAndApply = "<F7><Down><Down><Space><Down><Down><Down><Enter>";
  const std::string allOnAndApply = "<F7><Down><Down><Space><Down><Down><Down><Enter>";
  std::vector<std::int64_t> listedOff, listedOn;
  std::int64_t currentOff = 0;
  rig.Keys("<Idle><Snap:before>" + checksOffAndApply + "<Snap:off>");
  rig.Then([&] {
    listedOff = rig.live->reg.index;
    currentOff = rig.live->view.CurrentIndex;
  });
  rig.Keys(allOnAndApply + "<Snap:on>");
  rig.Then([&] { listedOn = rig.live->reg.index; });
  EXPECT_EQ(rig.Run(), 0);

  EXPECT_EQ(listedOff, (std::vector<std::int64_t>{1, 3, 5, 6}));
  EXPECT_EQ(currentOff, 1);
  const console::Screen& off = rig.Snap("off");
  EXPECT_EQ(Bytes(off, 9, 13, 3), "ON ");
  EXPECT_EQ(Attrs(off, 9, 13, 3), "BBB");
  EXPECT_EQ(Bytes(off, 9, 46, 10), Bytes(rig.Snap("before"), 9, 46, 10));  // the balance stays
  EXPECT_EQ(Attrs(off, 14, 2, 70), std::string(70, 'R'));                  // the first entry selected

  EXPECT_EQ(listedOn, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Bytes(rig.Snap("on"), 9, 13, 3), "OFF");
  EXPECT_EQ(Attrs(rig.Snap("on"), 9, 13, 3), "...");
}

TEST(Filters, EveryKindSwitchedOffListsNothing) {
  TestRig rig;
  rig.WriteRecords(MixedEntries());
  rig.Keys("<F7><Space><Down><Space><Down><Space><Down><Space><Down><Space><Down><Enter><Snap:none>");
  std::int64_t count = -1;
  rig.Then([&] { count = rig.live->reg.Count(); });
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Bytes(rig.Snap("none"), 9, 13, 3), "ON ");
  for (int row = 14; row <= 21; ++row) EXPECT_EQ(rig.Snap("none").RowBytes(row), std::string(80, ' ')) << row;
}

// ---- Help and About -------------------------------------------------------------------------

TEST(Help, ShowsTheKeysOfTheRegisterScreen) {
  TestRig rig;
  rig.Keys("<F1><Snap:help>");
  EXPECT_EQ(rig.Run(), 0);
  const console::Screen& s = rig.Snap("help");
  EXPECT_EQ(Bytes(s, 4, 37, 6), " Help ");
  EXPECT_EQ(Attrs(s, 4, 12, 56), std::string(56, 'R'));
  EXPECT_EQ(Bytes(s, 18, 32, 15), " Press Any Key ");
  EXPECT_EQ(s.At(18, 31).ch, 205);
  EXPECT_EQ(s.At(18, 47).ch, 205);
  const char* rows[] = {
      "   Key                    Function", "",
      "<Delete>  Delete the currently selected entry.", " <Home>   Select the first entry in the checkbook.",
      "    \x18     Move to the previous entry.", " <Pg Up>  Move up one page.",
      "  <End>   Select the last entry in the checkbook.", "    \x19     Move to the next entry.",
      " <Pg Dn>  Move down one page.", " <Enter>  Edit the currently selected entry.", "  <Esc>   Exit Balanz!",
      " <Space>  Determine if entry is included in balance.", "  <Alt>   Access pulldown menus.",
  };
  for (int i = 0; i < 13; ++i) {
    std::string want = i == 1 ? std::string(52, '\xC4') : rows[i];
    want.resize(53, ' ');
    EXPECT_EQ(Bytes(s, 5 + i, 14, 53), want) << 5 + i;
    EXPECT_EQ(Attrs(s, 5 + i, 13, 54), std::string(54, '.')) << 5 + i;
  }
}

TEST(About, ShowsTheNameAndWhoMakesItCentred) {
  TestRig rig;
  rig.Keys("<Alt+F1><Snap:about>");
  EXPECT_EQ(rig.Run(), 0);
  const console::Screen& s = rig.Snap("about");
  EXPECT_EQ(Bytes(s, 7, 31, 18), " About Balanz 3.1 ");
  EXPECT_EQ(Bytes(s, 14, 32, 15), " Press Any Key ");
  EXPECT_EQ(Bytes(s, 8, 24, 32), "           BALANZ! is           ");
  for (int row = 9; row <= 13; ++row) {
    const std::string inside = Bytes(s, row, 24, 32);
    const std::size_t first = inside.find_first_not_of(' ');
    ASSERT_NE(first, std::string::npos) << row;
    const std::size_t length = inside.find_last_not_of(' ') - first + 1;
    EXPECT_EQ(static_cast<int>(first) + 24, 40 - static_cast<int>(length / 2)) << row;
  }
  std::string text;
  for (int row = 9; row <= 13; ++row) text += s.RowText(row) + " ";
  EXPECT_NE(text.find("BALANZ! developers"), std::string::npos);
  EXPECT_NE(text.find("issue tracker"), std::string::npos);
}

TEST(HelpAndAbout, AKeyTypedBeforehandDoesNotCloseThem) {
  struct Case { const char* open; int row; const char* title; };
  constexpr Case kCases[] = {{"<F1>", 4, " Help "}, {"<Alt+F1>", 7, " About Balanz 3.1 "}};
  for (const Case& c : kCases) {
    TestRig rig;
    rig.Keys(std::string("<Ahead>") + c.open + "x</Ahead><Idle><Snap:shown>");
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_NE(rig.Snap("shown").RowText(c.row).find(c.title), std::string::npos) << c.open;
  }
}

TEST(HelpAndAbout, AnyKeyClosesThemAndIsUsedUp) {
  struct Case { const char* open; const char* close; };
  constexpr Case kCases[] = {{"<F1>", "<F1>"}, {"<F1>", "<Esc>"}, {"<Alt+F1>", "<Alt+F1>"}, {"<Alt+F1>", "<Down>"},
                             {"<F1>", "<Space>"}};
  for (const Case& c : kCases) {
    TestRig rig;
    rig.WriteRecords(MixedEntries());
    rig.Keys(std::string("<Up><Idle><Snap:before>") + c.open + c.close + "<Idle><Snap:after>");
    EXPECT_EQ(rig.Run(), 0);
    ExpectSameScreen(rig.Snap("before"), rig.Snap("after"), std::string(c.open) + c.close);
  }
}

}  // namespace
}  // namespace balanz
