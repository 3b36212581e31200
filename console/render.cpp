#include "console/render.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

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
};

// In the line-drawing set the bytes from 0x5F up are pictures; those below stay ASCII.
constexpr unsigned char kFirstLineDrawingByte = 0x5F;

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

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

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

Glyph GlyphFor(std::uint8_t code, const RenderStyle& style) {
  Glyph g;
  if (style.utf8) {
    char32_t c = Cp437ToUnicode(code);
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = '?';  // the table has none; never send a control
    AppendUtf8(g.bytes, c);
    return g;
  }
  if (code >= 176 && code <= 218) {
    g.bytes.assign(1, kLineDrawingBoxes[code - 176]);
    g.lineDrawing = true;
    return g;
  }
  for (const auto& e : kLineDrawingExtras)
    if (e.code == code) {
      g.bytes.assign(1, e.ch);
      g.lineDrawing = true;
      return g;
    }
  const char ch = code < 32      ? kAsciiLow[code]
                  : code == 127  ? '^'
                  : code >= 128  ? kAsciiHigh[code - 128]
                                 : static_cast<char>(code);
  g.bytes.assign(1, ch);
  return g;
}

std::string Renderer::Frame(const Screen& s) {
  std::string out;
  const std::vector<Cell>& cells = s.Cells();
  const bool full = !valid_;
  if (full) {
    // Outside the grid the terminal keeps its own default colours; inside every cell is written.
    out += "\x1b[0m\x1b[H\x1b[2J";
    if (!style_.utf8) out += "\x1b(B";
    pen_ = {};
    lineSet_ = false;
    lineSetKnown_ = true;
    row_ = 1, col_ = 1;
    cursorVisible_ = -1;
    cursorBlock_ = -1;
    shown_ = cells;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * kCols + (col - 1));
      if (!full && shown_[i] == cells[i]) continue;
      MoveTo(out, row, col, cells);
      PutCell(out, cells[i]);
      shown_[i] = cells[i];
    }
  }
  PutCursor(out, s.Cursor());
  valid_ = true;
  return out;
}

std::string Renderer::Reset() {
  std::string out = "\x1b[0m";
  if (!style_.utf8) out += "\x1b(B";
  if (shapeSent_) out += style_.linuxConsole ? "\x1b[?0c" : "\x1b[0 q";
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
    bool fits = pen_.known;
    for (int c = col_; fits && c < col; ++c) {
      const Cell& cell = cells[static_cast<std::size_t>((row - 1) * kCols + (c - 1))];
      const Glyph g = GlyphFor(cell.ch, style_);
      const bool setOk = g.lineDrawing ? lineSet_
                         : static_cast<unsigned char>(g.bytes[0]) < kFirstLineDrawingByte || !lineSet_;
      fits = setOk && cell.attr == static_cast<Attr>(pen_.fg | (pen_.bg << 4) | (pen_.blink ? 0x80 : 0));
      fill += g.bytes;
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

void Renderer::SetAttr(std::string& out, Attr a) {
  const int fg = a & 15, bg = (a >> 4) & 7;
  const bool blink = (a & 0x80) != 0;
  const bool bold = style_.linuxConsole && fg >= 8;
  auto fgCode = [&](int f) {
    return f < 8 ? 30 + kAnsiOfPc[f] : (style_.linuxConsole ? 30 : 90) + kAnsiOfPc[f - 8];
  };
  std::string params;
  auto add = [&](int n) {
    if (!params.empty()) params += ';';
    AppendNumber(params, n);
  };
  if (!pen_.known) {
    add(0);
    if (blink) add(5);
    if (bold) add(1);
    add(fgCode(fg));
    add(40 + kAnsiOfPc[bg]);
  } else {
    if (blink != pen_.blink) add(blink ? 5 : 25);
    if (bold != pen_.bold) add(bold ? 1 : 22);
    if (fgCode(fg) != fgCode(pen_.fg)) add(fgCode(fg));
    if (bg != pen_.bg) add(40 + kAnsiOfPc[bg]);
  }
  if (!params.empty()) out += "\x1b[" + params + "m";
  pen_ = {true, fg, bg, blink, bold};
}

void Renderer::PutCell(std::string& out, const Cell& c) {
  SetAttr(out, c.attr);
  const Glyph g = GlyphFor(c.ch, style_);
  if (g.lineDrawing && (!lineSet_ || !lineSetKnown_)) {
    out += "\x1b(0";
    lineSet_ = lineSetKnown_ = true;
  } else if (!g.lineDrawing && !style_.utf8 && (lineSet_ || !lineSetKnown_) &&
             static_cast<unsigned char>(g.bytes[0]) >= kFirstLineDrawingByte) {
    out += "\x1b(B";
    lineSet_ = false;
    lineSetKnown_ = true;
  }
  out += g.bytes;
  // With autowrap off the cursor stays on the last column; on a wider terminal it moves on.
  col_ = col_ == kCols ? 0 : col_ + 1;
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
