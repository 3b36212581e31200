// The cell grid's operations, the dialog frame and the title-bar clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/screen.h"
#include "console/terminfo.h"
#include "testing/headless.h"
#include "tests/support/rig.h"

namespace balanz::console {
namespace {

std::string Cells(const Screen& s, int row, int from, int to) {
  return s.RowBytes(row).substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

TEST(DialogFrame, TitleAndFooterCentredOnTheBox) {
  Screen s;
  DialogFrame(s, 7, 23, 14, 56, 7, 0, "About Balanz 3.1", "Press Any Key");
  EXPECT_EQ(Cells(s, 7, 31, 48), " About Balanz 3.1 ");
  EXPECT_EQ(Cells(s, 14, 32, 46), " Press Any Key ");
  EXPECT_EQ(s.At(7, 23).ch, 201);
  EXPECT_EQ(s.At(7, 56).ch, 187);
  EXPECT_EQ(s.At(14, 23).ch, 200);
  EXPECT_EQ(s.At(10, 23).ch, 186);
  EXPECT_EQ(s.At(10, 23).attr, 112);
  EXPECT_EQ(s.At(10, 30).attr, 7);
  EXPECT_EQ(s.At(7, 40).attr, 112);

  Screen help;
  DialogFrame(help, 4, 12, 18, 67, 7, 0, "Help", "Press Any Key");
  EXPECT_EQ(Cells(help, 4, 37, 42), " Help ");
  EXPECT_EQ(Cells(help, 18, 32, 46), " Press Any Key ");
}

TEST(DialogFrame, EmptyFooterLeavesTheBorderUnbroken) {
  Screen s;
  DialogFrame(s, 8, 26, 16, 54, 7, 0, "Configure", "");
  EXPECT_EQ(Cells(s, 16, 27, 53), std::string(27, static_cast<char>(205)));
}

TEST(Screen, DrawBoxStylesAndAnyCharacter) {
  Screen s;
  s.DrawBox(2, 2, 5, 10, 42, 7);
  EXPECT_EQ(Cells(s, 2, 2, 10), std::string(9, '*'));
  EXPECT_EQ(Cells(s, 5, 2, 10), std::string(9, '*'));
  EXPECT_EQ(s.At(3, 2).ch, '*');
  EXPECT_EQ(s.At(3, 10).ch, '*');
  EXPECT_EQ(s.At(3, 5).ch, ' ');  // the inside is not touched

  s.DrawBox(10, 1, 12, 4, 3, 7);
  EXPECT_EQ(Cells(s, 10, 1, 4), "\xd5\xcd\xcd\xb8");
  EXPECT_EQ(s.At(11, 1).ch, 179);
  EXPECT_EQ(Cells(s, 12, 1, 4), "\xd4\xcd\xcd\xbe");
}

TEST(Screen, RestoreRectBringsBackCharactersAndAttributes) {
  Screen s;
  s.PrintAt("abcdefgh", 5, 5, 112);
  const Screen before = s;
  CellBuffer buf;
  const Rect r{4, 4, 6, 20};
  s.SaveRect(r, buf);
  s.PrintAt("XXXXXXXXXXXX", 5, 4, 15);
  s.PaintRect(r, 135);
  s.ScrollRectUp(r, 1);
  s.RestoreRect(r, buf);
  EXPECT_EQ(s.Cells(), before.Cells());
}

TEST(Screen, ScrollRectUpKeepsAttributesOfTheBlankedRow) {
  Screen s;
  for (int row = 14; row <= 21; ++row) s.PrintAt(std::string(80, static_cast<char>('A' + row - 14)), row, 1, row == 21 ? 112 : 7);
  s.ScrollRectUp({14, 1, 21, 80}, 1);
  EXPECT_EQ(s.RowBytes(14), std::string(80, 'B'));
  EXPECT_EQ(s.RowBytes(20), std::string(80, 'H'));
  EXPECT_EQ(s.RowAttrs(20), std::string(80, 'R'));  // row 21's cells moved up with their colour
  EXPECT_EQ(s.RowBytes(21), std::string(80, ' '));
  EXPECT_EQ(s.RowAttrs(21), std::string(80, 'R'));

  s.ScrollRectDown({14, 1, 21, 80}, 1);
  EXPECT_EQ(s.RowBytes(14), std::string(80, ' '));
  EXPECT_EQ(s.RowBytes(15), std::string(80, 'B'));
}

TEST(Screen, WritesOutsideTheGridAreClipped) {
  Screen s;
  s.PrintAt("0123456789", 1, 75, 7);
  EXPECT_EQ(Cells(s, 1, 75, 80), "012345");
  s.PrintAt("x", 26, 1, 7);
  s.PrintAt("x", 0, 1, 7);
  EXPECT_EQ(s.RowBytes(25), std::string(80, ' '));

  // A rectangle reaching past the corner: the cells outside are saved as blanks and never put back.
  s.PrintAt("ABC", 25, 78, 112);
  CellBuffer saved;
  s.SaveRect({24, 78, 26, 82}, saved);
  ASSERT_EQ(saved.size(), 15u);
  EXPECT_EQ(saved[5 + 2], (Cell{'C', 112}));
  EXPECT_EQ(saved[5 + 3], Cell{});
  EXPECT_EQ(saved[10], Cell{});
  for (Cell& c : saved) c = {'z', 15};
  s.RestoreRect({24, 78, 26, 82}, saved);
  EXPECT_EQ(Cells(s, 24, 78, 80), "zzz");
  EXPECT_EQ(Cells(s, 25, 78, 80), "zzz");
  EXPECT_EQ(s.At(25, 80).attr, 15);
}

TEST(Clock, ClockText) {
  struct Case { const char* time; const char* text; };
  constexpr Case kCases[] = {
      {"14:05:33", "2:05 pm"}, {"09:05:00", "09:05 am"}, {"12:30:00", "12:30 pm"}, {"00:10:00", "12:10 am"},
      {"00:00:00", "12:00 am"}, {"11:59:59", "11:59 am"}, {"12:00:00", "12:00 pm"}, {"12:59:00", "12:59 pm"},
      {"13:00:00", "1:00 pm"}, {"23:59:59", "11:59 pm"}, {"", ""},
  };
  for (auto [t, want] : kCases) EXPECT_EQ(ClockText(t), want) << t;
}

TEST(Clock, RefreshClockRedrawsOnlyWhenTheTextChanges) {
  Screen s;
  std::string last;
  RefreshClock(s, "13:00:00", last);
  EXPECT_EQ(Cells(s, 1, 73, 80), " 1:00 pm");
  EXPECT_EQ(s.At(1, 73).attr, 112);
  s.PrintAt("zz", 1, 79, 7);
  RefreshClock(s, "13:00:59", last);  // same minute: nothing drawn
  EXPECT_EQ(Cells(s, 1, 79, 80), "zz");
  RefreshClock(s, "09:59:00", last);
  EXPECT_EQ(Cells(s, 1, 73, 80), "09:59 am");
}

TEST(Headless, KeysArriveOneAtATimeUnlessTypedAhead) {
  HeadlessConsole con;
  con.PushKey('a');
  con.PushKey('b');
  con.Push({ScriptItem::Type::AheadBegin, 0, {}});
  con.PushKey('c');
  con.PushKey('d');
  con.Push({ScriptItem::Type::AheadEnd, 0, {}});
  con.SetClosingEscapes(1);
  EXPECT_EQ(con.PollKey(), 'a');
  EXPECT_EQ(con.PollKey(), 0);  // a person types at a person's pace
  EXPECT_EQ(con.PollKey(), 'b');
  EXPECT_EQ(con.PollKey(), 0);
  EXPECT_EQ(con.PollKey(), 'c');  // typed ahead: waiting together
  EXPECT_EQ(con.PollKey(), 'd');
  EXPECT_EQ(con.WaitKey(), key::Esc);
  EXPECT_THROW(con.WaitKey(), PollBudgetExceeded);
}

TEST(Headless, AnExtendedKeyArrivesAsItsCode) {
  HeadlessConsole con;
  con.PushKey(key::Up);
  EXPECT_EQ(con.PollKey(), key::Up);
}

TEST(Headless, FlushAndWaitKeepsTheKeyThatEndsTheWait) {
  TestClock clock("12-31-1999", "23:59:58");
  HeadlessConsole con;
  con.SetClock(&clock);
  con.Push({ScriptItem::Type::AheadBegin, 0, {}});
  con.PushKey('x');
  con.Push({ScriptItem::Type::AheadEnd, 0, {}});
  con.PushKey('r');
  EXPECT_EQ(con.PollKey(), 'x');
  con.FlushAndWait(3);
  EXPECT_EQ(con.PollKey(), 'r');
  con.FlushAndWait(3);  // nothing comes: the time passes
  EXPECT_EQ(clock.CurrentDate(), "01-01-2000");
  EXPECT_EQ(clock.CurrentTime(), "00:00:01");
}

}  // namespace
}  // namespace balanz::console

namespace balanz::console {
namespace {

/* A compiled description with the given magic number, a 32-bit-number format when wide, and
 * cursor addressing when cup. */
std::string Description(bool wide, bool cup, int numbers = 1) {
  std::string b;
  auto put = [&](int v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
  };
  const std::string names = "t|test1";  // 8 bytes with the NUL: after the one boolean a pad byte
  put(wide ? 01036 : 0432), put(static_cast<int>(names.size() + 1)), put(1), put(numbers), put(11), put(8);
  b += names + '\0';
  b += '\1';  // one boolean
  b += '\0';  // to an even offset
  for (int i = 0; i < numbers; ++i) wide ? (put(80), put(0)) : put(80);
  for (int i = 0; i < 11; ++i) put(i == 10 && !cup ? -1 : 0);
  b += std::string("\x1b[%d;%dH");
  return b;
}

TEST(Terminfo, CursorAddressingIsReadFromEitherFormat) {
  for (const bool wide : {false, true}) {
    EXPECT_EQ(DescriptionHasCursorAddressing(Description(wide, true)), std::optional<bool>(true)) << wide;
    EXPECT_EQ(DescriptionHasCursorAddressing(Description(wide, false)), std::optional<bool>(false)) << wide;
    EXPECT_EQ(DescriptionHasCursorAddressing(Description(wide, true, 3)), std::optional<bool>(true)) << wide;
  }
  EXPECT_EQ(DescriptionHasCursorAddressing("not a description"), std::nullopt);
  EXPECT_EQ(DescriptionHasCursorAddressing(Description(false, true).substr(0, 20)), std::nullopt);

  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "p");
  std::ofstream(dir.path() / "p" / "plain", std::ios::binary) << Description(false, false);
  std::filesystem::create_directories(dir.path() / "63");
  std::ofstream(dir.path() / "63" / "curses", std::ios::binary) << Description(true, true);
  const std::vector<std::string> folders = {(dir.path() / "none").string(), dir.path().string()};
  EXPECT_FALSE(CanAddressCursor("dumb", {}));
  EXPECT_FALSE(CanAddressCursor("plain", folders));
  EXPECT_TRUE(CanAddressCursor("curses", folders)) << "found in the folder named by the hex of its first letter";
  EXPECT_TRUE(CanAddressCursor("unheard-of", folders));
  EXPECT_TRUE(CanAddressCursor("../p/plain", folders)) << "a name that could be a path is never looked up";
}

}  // namespace
}  // namespace balanz::console
