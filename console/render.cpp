#include "console/render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "encoding/cp437.h"
#include "encoding/utf8.h"

namespace balanz::console {
namespace {

// ANSI numbers its colours red-green-blue, the PC blue-green-red: map by colour, not by number.
constexpr std::array<int, 8> kAnsiOfPc = {0, 4, 2, 6, 1, 5, 3, 7};

// ASCII stand-ins for the glyphs of codes 0-31, 127 and 128-255 where the terminal shows no
// UTF-8; the line-drawing set improves on some of them (below).
constexpr std::string_view kAsciiLow = " oo****ooooo+dd*><|!PS_|^v><L-^v";
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><||/~o..vn2* ";
static_assert(kAsciiLow.size() == 32 && kAsciiHigh.size() == 128);

// The DEC line-drawing characters for the shades and box pieces 176-218 (double lines drawn single).
constexpr std::string_view kLineDrawingBoxes = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
static_assert(kLineDrawingBoxes.size() == 218 - 176 + 1);
struct LineDrawingExtra {
  std::uint8_t code;
  char ch;
};
constexpr LineDrawingExtra kLineDrawingExtras[] = {
    {4, '`'}, {156, '}'}, {227, '{'}, {241, 'g'}, {242, 'z'}, {243, 'y'}, {248, 'f'}, {249, '~'}, {250, '~'},
    // The left and right half blocks as the set's shade.
    {221, 'a'}, {222, 'a'},
};
// The lower and upper half blocks as ASCII underscore and hyphen: the set's scan lines are missing
// from many fonts, which then show a box in every cell of a row of them.
struct AsciiExtra {
  std::uint8_t code;
  char ch;
};
constexpr AsciiExtra kAsciiExtras[] = {{220, '_'}, {223, '-'}};
// The full block: a blank in the cell's colours swapped.
constexpr std::uint8_t kFullBlock = 219;

static_assert(sizeof(Cell) == 2);

// About the bytes a scroll costs on its own: the colours reset, the region set and put back, the
// scroll itself.
constexpr int kScrollBytes = 20;
// How many of the most promising scrolls a frame tries in full.
constexpr std::size_t kScrollTrials = 2;
// Room for a whole frame's bytes: about one a cell, colours and line-drawing switches besides.
constexpr std::size_t kFullFrameBytes = 4096;

/* How many of the 80 cells of two rows are equal: four cells at a time, each 64-bit word's equal
 * cells counted without a branch. The search for moved rows does this for every pair of rows. */
int SameCells(const Cell* a, const Cell* b) {
  constexpr std::uint64_t kLow = 0x00FF00FF00FF00FFull, kCarry = 0x0100010001000100ull, kOnes = 0x0001000100010001ull;
  static_assert(kCols * sizeof(Cell) % 8 == 0);
  int differ = 0;
  for (std::size_t i = 0; i < kCols * sizeof(Cell); i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, reinterpret_cast<const char*>(a) + i, 8);
    std::memcpy(&y, reinterpret_cast<const char*>(b) + i, 8);
    x ^= y;
    // Each cell's two bytes folded into its low byte, then one carry bit per cell that differs.
    const std::uint64_t folded = (x | (x >> 8)) & kLow;
    const std::uint64_t carries = ((folded + kLow) & kCarry) >> 8;
    differ += static_cast<int>((carries * kOnes) >> 48);
  }
  return kCols - differ;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool IsUtf8Locale(std::string_view locale) {
  std::string codeset;
  const auto dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  for (char c : locale.substr(dot + 1)) {
    if (c == '@') break;
    if (c == '-' || c == '_') continue;
    codeset += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return codeset == "utf8";
}

void AppendNumber(std::string& out, int n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendCup(std::string& out, int row, int col) {
  out += "\x1b[";
  if (row != 1 || col != 1) AppendNumber(out, row);
  if (col != 1) {
    out += ';';
    AppendNumber(out, col);
  }
  out += 'H';
}

}  // namespace

RenderStyle StyleFor(const char* term, const char* lcAll, const char* lcCtype, const char* lang) {
  RenderStyle style;
  const char* locale = "";
  for (const char* v : {lcAll, lcCtype, lang})
    if (v && *v) {
      locale = v;
      break;
    }
  style.utf8 = IsUtf8Locale(locale);
  style.linuxConsole = term && StartsWith(term, "linux");
  return style;
}

RenderStyle StyleFromEnvironment() {
  return StyleFor(std::getenv("TERM"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

namespace {

/* A glyph's bytes and how it is shown, in a form a frame copies quickly. */
struct PackedGlyph {
  char bytes[4] = {};
  std::uint8_t length = 0;
  bool lineDrawing = false;
  bool swapColours = false;
};

PackedGlyph OneByte(char ch, bool lineDrawing = false, bool swapColours = false) {
  PackedGlyph g;
  g.bytes[0] = ch;
  g.length = 1;
  g.lineDrawing = lineDrawing;
  g.swapColours = swapColours;
  return g;
}

PackedGlyph PackedGlyphFor(std::uint8_t code, bool utf8) {
  if (utf8) {
    char32_t c = encoding::Cp437ToUnicode(code);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = '?';  // the table has none; never send a control
    // Every glyph of the code page lies in the first plane: one to three bytes.
    PackedGlyph g;
    if (c < 0x80) return OneByte(static_cast<char>(c));
    if (c < 0x800) {
      g.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
      g.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
      g.length = 2;
    } else {
      g.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
      g.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      g.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
      g.length = 3;
    }
    return g;
  }
  if (code == kFullBlock) return OneByte(' ', false, true);
  if (code >= 176 && code <= 218) return OneByte(kLineDrawingBoxes[code - 176], true);
  for (const auto& e : kLineDrawingExtras)
    if (e.code == code) return OneByte(e.ch, true);
  for (const auto& e : kAsciiExtras)
    if (e.code == code) return OneByte(e.ch);
  const char ch = code < 32      ? kAsciiLow[code]
                  : code == 127  ? '^'
                  : code >= 128  ? kAsciiHigh[code - 128]
                                 : static_cast<char>(code);
  return OneByte(ch);
}

/* The glyph of every code, worked out once for each kind of text: a frame asks for thousands. A
 * terminal takes one kind, so only that table is made. */
using GlyphTable = std::array<PackedGlyph, 256>;

GlyphTable MakeGlyphTable(bool utf8) {
  GlyphTable t;
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = PackedGlyphFor(static_cast<std::uint8_t>(c), utf8);
  return t;
}

const GlyphTable& GlyphsOf(const RenderStyle& style) {
  if (style.utf8) {
    static const GlyphTable kUtf8 = MakeGlyphTable(true);
    return kUtf8;
  }
  static const GlyphTable kLegacy = MakeGlyphTable(false);
  return kLegacy;
}

const PackedGlyph& CachedGlyph(std::uint8_t code, const RenderStyle& style) { return GlyphsOf(style)[code]; }

/* The switch of character set that a glyph needs before it, empty when none; notes the set the
 * terminal then has. Terminals differ in what the line-drawing set makes of the bytes below 0x5F
 * (some show digits, dots and dashes as blocks and arrows): every other character is sent in
 * ASCII where the line-drawing set is used at all. */
std::string_view CharacterSetFor(const PackedGlyph& g, bool utf8, bool& lineSet, bool& lineSetKnown) {
  if (g.lineDrawing && (!lineSet || !lineSetKnown)) {
    lineSet = lineSetKnown = true;
    return "\x1b(0";
  }
  if (!g.lineDrawing && !utf8 && (lineSet || !lineSetKnown)) {
    lineSet = false;
    lineSetKnown = true;
    return "\x1b(B";
  }
  return {};
}

}  // namespace

Glyph GlyphFor(std::uint8_t code, const RenderStyle& style) {
  const PackedGlyph& p = CachedGlyph(code, style);
  return Glyph{std::string(p.bytes, p.length), p.lineDrawing, p.swapColours};
}

std::string Renderer::Frame(const Screen& s) {
  const std::vector<Cell>& cells = s.Cells();
  if (!valid_) {
    // Outside the grid the terminal keeps its own default colours; inside every cell is written.
    std::string out;
    out.reserve(kFullFrameBytes);
    out = "\x1b[0m\x1b[H\x1b[2J";
    if (!style_.utf8) out += "\x1b(B";
    pen_ = {};
    penAttr_ = -1;
    lineSet_ = false;
    lineSetKnown_ = true;
    row_ = 1, col_ = 1;
    cursorVisible_ = -1;
    cursorBlock_ = -1;
    shown_ = cells;
    RowFlags all;
    all.fill(true);
    WriteCells(out, cells, all);
    PutCursor(out, s.Cursor());
    valid_ = true;
    return out;
  }
  const std::vector<Scroll> candidates = ScrollCandidates(cells);
  if (candidates.empty()) return Update(s, nullptr);
  // Each way is tried on a copy of the terminal's state; the shortest wins, so a scroll is only
  // sent when it saves bytes.
  Renderer best = *this;
  std::string out = best.Update(s, nullptr);
  for (const Scroll& sc : candidates) {
    Renderer trial = *this;
    std::string bytes = trial.Update(s, &sc);
    if (bytes.size() < out.size()) {
      out = std::move(bytes);
      best = std::move(trial);
    }
  }
  *this = std::move(best);
  return out;
}

std::string Renderer::Update(const Screen& s, const Scroll* scroll) {
  std::string out;
  RowFlags rewrite{};
  if (scroll) ScrollRows(out, *scroll, rewrite);
  WriteCells(out, s.Cells(), rewrite);
  PutCursor(out, s.Cursor());
  return out;
}

void Renderer::WriteCells(std::string& out, const std::vector<Cell>& cells, const RowFlags& rewrite) {
  for (int row = 1; row <= kRows; ++row) {
    const std::size_t first = static_cast<std::size_t>((row - 1) * kCols);
    const bool whole = rewrite[static_cast<std::size_t>(row - 1)];
    if (!whole && std::memcmp(&cells[first], &shown_[first], kCols * sizeof(Cell)) == 0) continue;
    if (whole) {
      MoveTo(out, row, 1, cells);
      WriteRow(out, &cells[first]);
      std::copy_n(cells.begin() + first, kCols, shown_.begin() + first);
      continue;
    }
    for (int col = 1; col <= kCols; ++col) {
      const std::size_t i = first + static_cast<std::size_t>(col - 1);
      if (!whole && shown_[i] == cells[i]) continue;
      MoveTo(out, row, col, cells);
      PutCell(out, cells[i]);
      shown_[i] = cells[i];
    }
  }
}

std::vector<Renderer::Scroll> Renderer::ScrollCandidates(const std::vector<Cell>& cells) const {
  auto rowOf = [](const std::vector<Cell>& v, int row) { return v.begin() + (row - 1) * kCols; };
  // How many cells of the new row are the same as the shown row.
  auto alike = [&](int newRow, int shownRow) {
    return SameCells(&*rowOf(cells, newRow), &*rowOf(shown_, shownRow));
  };
  std::array<int, kRows + 1> inPlace{};
  bool anyChanged = false;
  for (int row = 1; row <= kRows; ++row) {
    inPlace[static_cast<std::size_t>(row)] = alike(row, row);
    anyChanged = anyChanged || inPlace[static_cast<std::size_t>(row)] < kCols;
  }
  if (!anyChanged) return {};

  struct Scored {
    Scroll scroll;
    int cells;  // about how many fewer cells the scroll leaves to write, its own bytes counted
  };
  std::vector<Scored> found;
  for (int lines = 1 - kRows; lines < kRows; ++lines) {
    if (lines == 0) continue;
    // The cells saved by showing row + lines in row. Rows that moved have left their old place,
    // so both rows must have changed.
    auto gain = [&](int row) {
      const int from = row + lines;
      const int here = inPlace[static_cast<std::size_t>(row)];
      if (here == kCols || from < 1 || from > kRows || inPlace[static_cast<std::size_t>(from)] == kCols) return 0;
      return alike(row, from) - here;
    };
    for (int row = 1; row <= kRows;) {
      int g = gain(row);
      if (g <= 0) {
        ++row;
        continue;
      }
      const int first = row;
      int saved = 0;
      while (g > 0) {
        saved += g;
        if (++row > kRows) break;
        g = gain(row);
      }
      const int last = row - 1;
      const Scroll sc = lines > 0 ? Scroll{first, last + lines, lines} : Scroll{first + lines, last, lines};
      // The rows scrolled in come blank and are written whole, their unchanged cells too.
      const int blankFrom = lines > 0 ? last + 1 : sc.top;
      for (int r = blankFrom; r < blankFrom + std::abs(lines); ++r) saved -= inPlace[static_cast<std::size_t>(r)];
      saved -= kScrollBytes;
      if (saved > 0) found.push_back({sc, saved});
    }
  }
  std::sort(found.begin(), found.end(), [](const Scored& a, const Scored& b) { return a.cells > b.cells; });
  std::vector<Scroll> best;
  for (std::size_t i = 0; i < found.size() && i < kScrollTrials; ++i) best.push_back(found[i].scroll);
  return best;
}

void Renderer::ScrollRows(std::string& out, const Scroll& sc, RowFlags& blanked) {
  // Terminals erase the rows scrolled in with the current background colour or with their default
  // one, and beyond column 80 of a wider terminal the default must stay: reset the colours first,
  // and write those rows whole afterwards.
  out += "\x1b[0m";
  pen_ = {true, -1, -1, false, false};
  penAttr_ = -1;
  // Setting the region sends the cursor home.
  out += "\x1b[";
  AppendNumber(out, sc.top);
  out += ';';
  AppendNumber(out, sc.bottom);
  out += 'r';
  const int n = std::abs(sc.lines);
  if (style_.linuxConsole) {
    // The console has no scroll-up and scroll-down sequences: an index at the region's bottom
    // moves its rows up, a reverse index at its top moves them down.
    AppendCup(out, sc.lines > 0 ? sc.bottom : sc.top, 1);
    for (int i = 0; i < n; ++i) out += sc.lines > 0 ? "\n" : "\x1bM";
  } else {
    out += "\x1b[";
    if (n > 1) AppendNumber(out, n);
    out += sc.lines > 0 ? 'S' : 'T';
  }
  out += "\x1b[r";  // the whole screen again, and the cursor home
  row_ = 1, col_ = 1;

  auto rowAt = [&](int row) { return shown_.begin() + (row - 1) * kCols; };
  const int blankFrom = sc.lines > 0 ? sc.bottom - n + 1 : sc.top;
  if (sc.lines > 0) std::copy(rowAt(sc.top + n), rowAt(sc.bottom + 1), rowAt(sc.top));
  else std::copy_backward(rowAt(sc.top), rowAt(sc.bottom - n + 1), rowAt(sc.bottom + 1));
  for (int row = blankFrom; row < blankFrom + n; ++row) blanked[static_cast<std::size_t>(row - 1)] = true;
}

std::string Renderer::Reset() {
  std::string out = "\x1b[0m";
  if (!style_.utf8) out += "\x1b(B";
  if (shapeSent_) out += style_.linuxConsole ? "\x1b[?0c" : "\x1b[" + std::to_string(restoreStyle_) + " q";
  out += "\x1b[?25h";
  valid_ = false;
  return out;
}

void Renderer::MoveTo(std::string& out, int row, int col, const std::vector<Cell>& cells) {
  if (row == row_ && col == col_) return;
  if (row == row_ && col_ > 0 && col > col_) {
    // Forward on the same row: rewriting the unchanged cells in between is often shorter than a
    // cursor move, when they need no other colours or character set.
    const int gap = col - col_;
    std::string move = "\x1b[";
    if (gap > 1) AppendNumber(move, gap);
    move += 'C';
    std::string fill;
    bool fits = pen_.known && pen_.fg >= 0;
    for (int c = col_; fits && c < col; ++c) {
      const Cell& cell = cells[static_cast<std::size_t>((row - 1) * kCols + (c - 1))];
      const PackedGlyph& g = CachedGlyph(cell.ch, style_);
      fits = g.lineDrawing == lineSet_ && !g.swapColours && pen_.bg < 8 &&
             cell.attr == static_cast<Attr>(pen_.fg | (pen_.bg << 4) | (pen_.blink ? 0x80 : 0));
      fill.append(g.bytes, g.length);
      fits = fits && fill.size() <= move.size();
    }
    out += fits ? fill : move;
    col_ = col;
    return;
  }
  if (col == 1 && row_ > 0 && row == row_ + 1) {
    out += "\r\n";
  } else {
    AppendCup(out, row, col);
  }
  row_ = row;
  col_ = col;
}

void Renderer::SetAttr(std::string& out, Attr a, bool swap) {
  // The same cell colours as the last cell's: nothing to send (the usual case along a row).
  const int attrKey = a | (swap ? 0x100 : 0);
  if (attrKey == penAttr_) return;
  int fg = a & 15, bg = (a >> 4) & 7;
  if (swap) std::swap(fg, bg);
  const bool blink = (a & 0x80) != 0;
  const bool bold = style_.linuxConsole && fg >= 8;
  if (pen_.known && pen_.fg == fg && pen_.bg == bg && pen_.blink == blink && pen_.bold == bold) {
    penAttr_ = attrKey;
    return;
  }
  auto bgCode = [](int b) { return b < 8 ? 40 + kAnsiOfPc[b] : 100 + kAnsiOfPc[b - 8]; };
  auto fgCode = [&](int f) {
    return f < 8 ? 30 + kAnsiOfPc[f] : (style_.linuxConsole ? 30 : 90) + kAnsiOfPc[f - 8];
  };
  const std::size_t start = out.size();
  out += "\x1b[";
  const std::size_t first = out.size();
  auto add = [&](int n) {
    if (out.size() != first) out += ';';
    AppendNumber(out, n);
  };
  if (!pen_.known) {
    add(0);
    if (blink) add(5);
    if (bold) add(1);
    add(fgCode(fg));
    add(bgCode(bg));
  } else {
    if (blink != pen_.blink) add(blink ? 5 : 25);
    if (bold != pen_.bold) add(bold ? 1 : 22);
    if (pen_.fg < 0 || fgCode(fg) != fgCode(pen_.fg)) add(fgCode(fg));
    if (bg != pen_.bg) add(bgCode(bg));  // never equal to the default, -1
  }
  if (out.size() == first) out.resize(start);
  else out += 'm';
  pen_ = {true, fg, bg, blink, bold};
  penAttr_ = attrKey;
}

void Renderer::PutCell(std::string& out, const Cell& c) {
  const PackedGlyph& g = CachedGlyph(c.ch, style_);
  SetAttr(out, c.attr, g.swapColours);
  out += CharacterSetFor(g, style_.utf8, lineSet_, lineSetKnown_);
  out.append(g.bytes, g.length);
  // With autowrap off the cursor stays on the last column; on a wider terminal it moves on.
  col_ = col_ == kCols ? 0 : col_ + 1;
}

void Renderer::WriteRow(std::string& out, const Cell* cells) {
  // What PutCell sends for each cell of the row in turn, gathered here and added to the output
  // at once: a frame that repaints writes 2,000 cells.
  const GlyphTable& glyphs = GlyphsOf(style_);
  char row[kCols * sizeof PackedGlyph::bytes + 8];
  std::size_t n = 0;
  for (int col = 0; col < kCols; ++col) {
    const Cell& c = cells[col];
    const PackedGlyph& g = glyphs[c.ch];
    if ((c.attr | (g.swapColours ? 0x100 : 0)) != penAttr_) {
      out.append(row, n);
      n = 0;
      SetAttr(out, c.attr, g.swapColours);
    }
    if (const std::string_view set = CharacterSetFor(g, style_.utf8, lineSet_, lineSetKnown_); !set.empty()) {
      out.append(row, n);
      n = 0;
      out += set;
    }
    std::memcpy(row + n, g.bytes, sizeof g.bytes);
    n += g.length;
  }
  out.append(row, n);
  // The cursor stays on the last column when it is the terminal's; on a wider terminal it moves on.
  col_ = 0;
}

void Renderer::PutCursor(std::string& out, const CursorState& cursor) {
  if (!cursor.visible) {
    if (cursorVisible_ != 0) out += "\x1b[?25l";
    cursorVisible_ = 0;
    return;
  }
  const int row = std::clamp(cursor.row, 1, kRows), col = std::clamp(cursor.col, 1, kCols);
  if (row != row_ || col != col_) {
    AppendCup(out, row, col);
    row_ = row, col_ = col;
  }
  // The PC cursor blinks; scan lines 6 to 7 are its underline, more lines a block.
  const int block = cursor.endLine - cursor.startLine >= 3 ? 1 : 0;
  if (block != cursorBlock_) {
    if (style_.linuxConsole) out += block ? "\x1b[?6c" : "\x1b[?2c";
    else out += block ? "\x1b[1 q" : "\x1b[3 q";
    cursorBlock_ = block;
    shapeSent_ = true;
  }
  if (cursorVisible_ != 1) out += "\x1b[?25h";
  cursorVisible_ = 1;
}

}  // namespace balanz::console
