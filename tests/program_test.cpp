// Start-up, the main loop's passes and the ending, through the headless console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "program/program.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

using test::TestRig;

TEST(Program, FirstRunCreatesAnEmptyDataFileAndDrawsTheTitleBar) {
  TestRig rig;
  rig.Keys("<Idle><Snap:up>");
  EXPECT_EQ(rig.Run(), 0);
  ASSERT_TRUE(std::filesystem::exists(rig.paths.data));
  EXPECT_EQ(std::filesystem::file_size(rig.paths.data), 0u);
  const console::Screen& s = rig.Snap("up");
  EXPECT_EQ(s.RowText(1).substr(33, 13), " BALANZ! 3.1 ");
  EXPECT_EQ(s.RowAttrs(1), std::string(80, 'R'));
  EXPECT_EQ(s.RowText(1).substr(61, 10), "03/14/1994");
  EXPECT_EQ(s.RowText(1).substr(72, 8), " 1:00 pm");
  EXPECT_FALSE(s.Cursor().visible);
}

TEST(Program, EscClearsTheScreenInGreyOnBlackAndShowsTheCursor) {
  TestRig rig;
  rig.Keys("<Esc>");
  EXPECT_EQ(rig.Run(), 0);
  const console::Screen& s = rig.screen();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(s.RowBytes(row), std::string(80, ' ')) << row;
    EXPECT_EQ(s.RowAttrs(row), std::string(80, '.')) << row;
  }
  EXPECT_TRUE(s.Cursor().visible);
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorColumn(), 1);
}

TEST(Program, TheClockRunsAndTheDateFollowsMidnight) {
  TestRig rig;
  rig.clock.Set("12-31-1999", "23:59:00");
  rig.Keys("<Idle><Snap:before><Advance:61><Idle><Snap:after>");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.Snap("before").RowText(1).substr(61, 19), "12/31/1999 11:59 pm");
  EXPECT_EQ(rig.Snap("after").RowText(1).substr(61, 19), "01/01/2000 12:00 am");
}

TEST(Program, StartsFromTheSettingsFile) {
  TestRig rig;
  rig.WriteSettings("check view=memo\r\nmemo limit=12.6\r\n");
  std::string view;
  int memoLimit = 0;
  bool persistent = false;
  rig.Then([&] {
    view = rig.live->settings.CheckView;
    memoLimit = rig.live->settings.MemoLimit;
    persistent = rig.live->settings.PersistentPasswords;
  });
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(view, "MEMO");
  EXPECT_EQ(memoLimit, 13);
  EXPECT_TRUE(persistent);
}

TEST(Program, SelectsTheLastEntryAtStart) {
  struct Case { int entries; std::int64_t current, top, row; };
  constexpr Case kCases[] = {{0, 0, 1, 0}, {1, 1, 1, 1}, {8, 8, 1, 8}, {9, 9, 2, 8}, {20, 20, 13, 8}};
  for (auto [n, current, top, row] : kCases) {
    TestRig rig;
    std::vector<core::EntryRecord> records;
    for (int i = 0; i < n; ++i) records.push_back(test::Check(100 + i, "Payee", "03-01-1994", 100 + i));
    rig.WriteRecords(records);
    RegisterView seen;
    rig.Then([&] { seen = rig.live->view; });
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(seen.CurrentIndex, current) << n;
    EXPECT_EQ(seen.TopIndex, top) << n;
    EXPECT_EQ(seen.HighlightRow, row) << n;
  }
}

TEST(Program, MenuChoicesStandForTheirKeys) {
  namespace key = console::key;
  struct Case { int menu, item; console::KeyCode key; };
  constexpr Case kCases[] = {
      {0, 1, key::Enter}, {0, 2, key::Del}, {0, 3, key::Home}, {0, 4, key::End}, {0, 5, key::PgUp},
      {0, 6, key::PgDn}, {1, 1, key::F2}, {1, 5, key::F6}, {2, 1, key::F10}, {2, 2, key::F8},
      {2, 3, key::F9}, {3, 1, 0}, {4, 1, key::AltF10}, {4, 2, key::F7}, {4, 3, key::AltF2},
      {4, 4, 0}, {5, 1, key::Esc}, {6, 1, key::F1}, {6, 2, key::AltF1}, {7, 1, 0}, {0, 0, 0}};
  for (auto [m, i, k] : kCases) EXPECT_EQ(MenuChoiceKey(m, i), k) << m << "," << i;
}

TEST(Program, ADataFileThatCannotBeCreatedIsAClearFailure) {
  test::TempDir dir;
  const core::Paths missingFolder = core::PathsForProgram(dir.path() / "gone" / "balanz");
  core::DataFile data;
  std::string err = OpenDataFile(missingFolder, data);
  EXPECT_NE(err.find(missingFolder.data.string()), std::string::npos) << err;
  EXPECT_NE(err.find("No such file or directory"), std::string::npos) << err;

  if (::geteuid() == 0) return;  // root may write into a read-only folder
  TestRig rig;
  std::filesystem::permissions(rig.tmp.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  err = OpenDataFile(rig.paths, data);
  EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
}

}  // namespace
}  // namespace balanz

namespace balanz {
namespace {

TEST(Program, TheClockIsCurrentWhenAScreenIsClosed) {
  // The time moves on while a screen is open; the screen it restores must not bring back the old.
  const char* kScreens[] = {"<F9>", "<F1>", "<Alt+F1>", "<F7>", "/<Right><Right><Right><Enter>"};
  for (const char* open : kScreens) {
    TestRig rig;
    rig.WriteRecords({test::Check(101, "Acme", "03-01-1994", 100)});
    rig.clock.SetTime("14:05:33");
    rig.Keys(std::string(open) + "<Idle><Time:14:07:10><Idle><Esc><Idle><Snap:after>");
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.Snap("after").RowText(1).substr(72, 8), " 2:07 pm") << open;
  }
}

}  // namespace
}  // namespace balanz
