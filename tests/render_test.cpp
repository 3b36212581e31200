#include "console/render.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pty_harness.h"

#ifdef BALANZ_HAVE_VTERM

namespace balanz::console {
namespace {

// The PC's colour numbers as ANSI's palette numbers them, by colour: blue 1 is ANSI 4, red 4 is
// ANSI 1, brown 6 is ANSI 3 (yellow), and the bright ones likewise from 8 up.
constexpr int kPaletteOfPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

/* The text the renderer sent with its own escape sequences and line moves taken out. */
std::string TextOnly(std::string_view out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (c == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
      i += 2;
      while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
    } else if (c == '\x1b' && i + 2 < out.size() && out[i + 1] == '(') {
      i += 2;
    } else if (c != '\r' && c != '\n') {
      text += c;
    }
  }
  return text;
}

std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    out += c;
    i += len;
  }
  return out;
}

/* A screen with every code and every attribute somewhere. */
Screen EveryGlyphAndColour() {
  Screen s;
  for (int row = 1; row <= kRows; ++row)
    for (int col = 1; col <= kCols; ++col) {
      const int i = (row - 1) * kCols + (col - 1);
      const std::string ch(1, static_cast<char>(i % 256));
      s.PrintAt(ch, row, col, static_cast<Attr>((i * 7 + i / 256) % 256));
    }
  return s;
}

void ExpectTerminalShows(const pty::VirtualTerminal& vt, const Screen& s) {
  int mismatches = 0;
  for (int row = 1; row <= kRows && mismatches < 5; ++row)
    for (int col = 1; col <= kCols && mismatches < 5; ++col) {
      const Cell& want = s.At(row, col);
      const pty::TermCell got = vt.CellAt(row, col);
      std::string glyph;
      AppendUtf8(glyph, Cp437ToUnicode(want.ch));
      const bool same = got.text == glyph && got.fg == kPaletteOfPc[want.attr & 15] &&
                        got.bg == kPaletteOfPc[(want.attr >> 4) & 7] && got.blink == ((want.attr & 0x80) != 0);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "row " << row << " col " << col << ": code " << int(want.ch) << " attr "
                      << int(want.attr) << " shows '" << got.text << "' fg " << got.fg << " bg " << got.bg
                      << " blink " << got.blink;
      }
    }
}

TEST(Renderer, TerminalShowsEveryGlyphAndColourCellForCell) {
  const Screen s = EveryGlyphAndColour();
  Renderer r;
  const std::string out = r.Frame(s);
  pty::VirtualTerminal vt(kRows, kCols);
  vt.Write(out);
  ExpectTerminalShows(vt, s);
  // Text from the data file can hold any byte: none may reach the terminal as a control.
  for (char32_t c : Decode(TextOnly(out)))
    ASSERT_FALSE(c < 0x20 || (c >= 0x7F && c < 0xA0)) << "control character " << int(c);
}

TEST(Renderer, SendsOnlyTheCellsThatChanged) {
  Screen s = EveryGlyphAndColour();
  Renderer r;
  pty::VirtualTerminal vt(kRows, kCols);
  vt.Write(r.Frame(s));
  EXPECT_EQ(r.Frame(s), "");  // nothing changed, nothing sent

  s.PrintAt("X", 5, 10, 0x1E);
  s.PrintAt("Y", 20, 70, 0x70);
  const std::string out = r.Frame(s);
  EXPECT_EQ(TextOnly(out), "XY");
  EXPECT_LE(out.size(), 40u) << out.size();
  vt.Write(out);
  ExpectTerminalShows(vt, s);
}

TEST(Renderer, MovingAHighlightBarRewritesTwoRowsCheaply) {
  Screen s;
  for (int row = 3; row <= 10; ++row) s.PrintAt(std::string(80, 'a' + row), row, 1, 7);
  s.PaintRect({5, 1, 5, 80}, 112);
  Renderer r;
  pty::VirtualTerminal vt(kRows, kCols);
  vt.Write(r.Frame(s));
  s.PaintRect({5, 1, 5, 80}, 7);
  s.PaintRect({6, 1, 6, 80}, 112);
  const std::string out = r.Frame(s);
  EXPECT_EQ(TextOnly(out).size(), 160u);
  EXPECT_LE(out.size(), 160u + 40u) << out.size();
  vt.Write(out);
  ExpectTerminalShows(vt, s);
}

TEST(Renderer, RepaintsEverythingAfterInvalidate) {
  const Screen s = EveryGlyphAndColour();
  Renderer r;
  pty::VirtualTerminal vt(30, 100);  // larger than the grid: the rest stays blank
  vt.Write(r.Frame(s));
  vt.Write("\x1b[H\x1b[2Jgarbage\x1b[31m more");
  r.Invalidate();
  vt.Write(r.Frame(s));
  ExpectTerminalShows(vt, s);
  EXPECT_EQ(vt.CellAt(26, 1).text, " ");
  EXPECT_EQ(vt.CellAt(1, 81).text, " ");
}

TEST(Renderer, CursorFollowsTheScreensVisibilityPlaceAndShape) {
  Screen s;
  Renderer r;
  pty::VirtualTerminal vt(kRows, kCols);
  s.Locate(23, 12, true, 6, 7);
  vt.Write(r.Frame(s));
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_TRUE(vt.CursorUnderline());
  EXPECT_EQ(vt.CursorPosition(), std::make_pair(23, 12));

  s.PrintAt("abc", 2, 2, 7);  // writing elsewhere must bring the cursor back
  s.Locate(10, 40, true, 0, 7);
  vt.Write(r.Frame(s));
  EXPECT_FALSE(vt.CursorUnderline());
  EXPECT_EQ(vt.CursorPosition(), std::make_pair(10, 40));

  s.HideCursor();
  vt.Write(r.Frame(s));
  EXPECT_FALSE(vt.CursorVisible());
  vt.Write(r.Reset());
  EXPECT_TRUE(vt.CursorVisible());
}

TEST(Renderer, WithoutUtf8LinesUseTheLineDrawingSetAndTheRestAscii) {
  Screen s;
  s.DrawBox(2, 2, 6, 20, 1, 7);
  s.DrawBox(8, 2, 12, 20, 2, 112);
  s.PrintAt(Utf8ToCp437("caf\xc3\xa9 \xe2\x96\x88 \xc2\xb1 _q"), 4, 4, 7);
  const RenderStyle ascii{false, false};
  Renderer r(ascii);
  const std::string out = r.Frame(s);
  for (unsigned char c : out) ASSERT_LT(c, 0x80) << "a byte an 8-bit terminal could take as a control";
  pty::VirtualTerminal vt(kRows, kCols, false);
  vt.Write(out);
  EXPECT_EQ(vt.TextAt(2, 2, 3), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x80");  // ┌──
  EXPECT_EQ(vt.TextAt(8, 2, 2), "\xe2\x94\x8c\xe2\x94\x80");              // ╔═ drawn single
  EXPECT_EQ(vt.TextAt(12, 20, 1), "\xe2\x94\x98");                        // ╝
  EXPECT_EQ(vt.TextAt(4, 4, 11), "cafe # \xc2\xb1 _q");  // letters stay letters after the lines
  EXPECT_EQ(vt.CellAt(8, 2).bg, 7);
}

TEST(Renderer, LinuxConsoleShowsBrightColoursAsBold) {
  Screen s;
  s.PrintAt("ab", 1, 1, 0x1E);  // yellow on blue
  s.PrintAt("c", 1, 3, 0x07);
  const RenderStyle linuxConsole{true, true};
  Renderer r(linuxConsole);
  pty::VirtualTerminal vt(kRows, kCols);
  const std::string out = r.Frame(s);
  vt.Write(out);
  EXPECT_TRUE(vt.CellAt(1, 1).bold);
  EXPECT_EQ(vt.CellAt(1, 1).fg, 3);
  EXPECT_EQ(vt.CellAt(1, 1).bg, 4);
  EXPECT_FALSE(vt.CellAt(1, 3).bold);
  EXPECT_EQ(vt.CellAt(1, 3).fg, 7);
  // The console's own cursor shapes: underline, then block.
  EXPECT_NE(out.find("\x1b[?2c"), std::string::npos);
  s.Locate(1, 1, true, 0, 7);
  EXPECT_NE(r.Frame(s).find("\x1b[?6c"), std::string::npos);
}

TEST(Renderer, StyleFollowsTermAndLocale) {
  struct Case {
    const char *term, *lcAll, *lcCtype, *lang;
    bool utf8, linuxConsole;
  };
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, "en_US.UTF-8", true, false},
      {"xterm", nullptr, nullptr, "C.utf8", true, false},
      {"xterm", nullptr, "de_DE.UTF-8@euro", "C", true, false},
      {"xterm", "C", nullptr, "en_US.UTF-8", false, false},
      {"xterm", "", "", "en_US.UTF-8", true, false},
      {"xterm", nullptr, nullptr, "de_DE.ISO-8859-1", false, false},
      {"xterm", nullptr, nullptr, nullptr, false, false},
      {"linux", nullptr, nullptr, "en_US.UTF-8", true, true},
      {"linux", nullptr, nullptr, "POSIX", false, true},
      {nullptr, nullptr, nullptr, "C.UTF-8", true, false},
  };
  for (const Case& c : cases) {
    const RenderStyle st = StyleFor(c.term, c.lcAll, c.lcCtype, c.lang);
    EXPECT_EQ(st.utf8, c.utf8) << (c.term ? c.term : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(st.linuxConsole, c.linuxConsole) << (c.term ? c.term : "-");
  }
}

}  // namespace
}  // namespace balanz::console

#else

TEST(Renderer, NeedsLibvterm) { GTEST_SKIP() << "libvterm is not installed"; }

#endif
