#include "console/screen.h"

#include <algorithm>
#include <cstdint>

#include "encoding/cp437.h"

namespace balanz::console {

Screen::Screen() : cells_(kRows * kCols) {}

Cell* Screen::CellPtr(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) return nullptr;
  return &cells_[(row - 1) * kCols + (col - 1)];
}

const Cell& Screen::At(int row, int col) const {
  static const Cell kOutside{};
  if (row < 1 || row > kRows || col < 1 || col > kCols) return kOutside;
  return cells_[(row - 1) * kCols + (col - 1)];
}

void Screen::PrintAt(std::string_view text, int row, int col, Attr a) {
  if (row < 1 || row > kRows || text.empty()) return;
  // Only the part of the text that falls inside the row is written.
  const std::int64_t from = std::max<std::int64_t>(col, 1);
  const std::int64_t to = std::min<std::int64_t>(static_cast<std::int64_t>(col) + static_cast<std::int64_t>(text.size()), kCols + 1);
  Cell* c = &cells_[static_cast<std::size_t>((row - 1) * kCols)];
  for (std::int64_t at = from; at < to; ++at) {
    c[at - 1].ch = static_cast<std::uint8_t>(text[static_cast<std::size_t>(at - col)]);
    c[at - 1].attr = a;
  }
}

void Screen::DrawBox(int top, int left, int bottom, int right, int style, Attr a) {
  struct Parts { std::uint8_t h, v, tl, tr, bl, br; };
  Parts p;
  switch (style) {
    case 1: p = {196, 179, 218, 191, 192, 217}; break;
    case 2: p = {205, 186, 201, 187, 200, 188}; break;
    case 3: p = {205, 179, 213, 184, 212, 190}; break;
    case 4: p = {196, 186, 214, 183, 211, 189}; break;
    default: {
      auto c = static_cast<std::uint8_t>(style);
      p = {c, c, c, c, c, c};
    }
  }
  const int inner = std::max(0, right - left - 1);
  std::string topLine, bottomLine;
  topLine += static_cast<char>(p.tl);
  topLine.append(inner, static_cast<char>(p.h));
  topLine += static_cast<char>(p.tr);
  bottomLine += static_cast<char>(p.bl);
  bottomLine.append(inner, static_cast<char>(p.h));
  bottomLine += static_cast<char>(p.br);
  PrintAt(topLine, top, left, a);
  PrintAt(bottomLine, bottom, left, a);
  const std::string v(1, static_cast<char>(p.v));
  for (int r = top + 1; r < bottom; ++r) {
    PrintAt(v, r, left, a);
    PrintAt(v, r, right, a);
  }
}

namespace {
/* Whether a row of a rectangle lies wholly on the screen, so that it can be copied in one piece. */
bool RowInside(const Rect& r, int row) { return row >= 1 && row <= kRows && r.left >= 1 && r.right <= kCols; }
}  // namespace

void Screen::SaveRect(Rect r, CellBuffer& out) const {
  out.clear();
  if (r.right < r.left || r.bottom < r.top) return;
  out.reserve(static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height()));
  for (int row = r.top; row <= r.bottom; ++row) {
    if (RowInside(r, row)) {
      const auto first = cells_.begin() + (row - 1) * kCols + (r.left - 1);
      out.insert(out.end(), first, first + r.Width());
      continue;
    }
    for (int col = r.left; col <= r.right; ++col) out.push_back(At(row, col));
  }
}

void Screen::RestoreRect(Rect r, const CellBuffer& in) {
  if (r.right < r.left) return;
  std::size_t i = 0;
  for (int row = r.top; row <= r.bottom && i < in.size(); ++row) {
    if (RowInside(r, row)) {
      const std::size_t n = std::min(static_cast<std::size_t>(r.Width()), in.size() - i);
      std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(i), n, cells_.begin() + (row - 1) * kCols + (r.left - 1));
      i += static_cast<std::size_t>(r.Width());
      continue;
    }
    for (int col = r.left; col <= r.right; ++col, ++i)
      if (Cell* c = CellPtr(row, col); c && i < in.size()) *c = in[i];
  }
}

void Screen::PaintRect(Rect r, Attr a) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col)
      if (Cell* c = CellPtr(row, col)) c->attr = a;
}

void Screen::ScrollRectUp(Rect r, int lines) {
  for (int row = r.top; row <= r.bottom; ++row)
    for (int col = r.left; col <= r.right; ++col) {
      Cell* dst = CellPtr(row, col);
      if (!dst) continue;
      if (row + lines <= r.bottom) {
        if (Cell* src = CellPtr(row + lines, col)) *dst = *src;
      } else {
        dst->ch = ' ';
      }
    }
}

void Screen::ScrollRectDown(Rect r, int lines) {
  for (int row = r.bottom; row >= r.top; --row)
    for (int col = r.left; col <= r.right; ++col) {
      Cell* dst = CellPtr(row, col);
      if (!dst) continue;
      if (row - lines >= r.top) {
        if (Cell* src = CellPtr(row - lines, col)) *dst = *src;
      } else {
        dst->ch = ' ';
      }
    }
}

void Screen::SetColour(int foreground, int background) {
  clearAttr_ = static_cast<Attr>(((background & 7) << 4) | (foreground & 15));
}

void Screen::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', clearAttr_});
  cursor_.row = 1;
  cursor_.col = 1;
}

void Screen::Locate(int row, int col, bool visible, int startLine, int endLine) {
  cursor_ = {row, col, visible, startLine, endLine};
}

std::string Screen::RowBytes(int row) const {
  std::string s;
  for (int col = 1; col <= kCols; ++col) s += static_cast<char>(At(row, col).ch);
  return s;
}

std::string Screen::RowText(int row) const { return encoding::Cp437ToUtf8(RowBytes(row)); }

std::string Screen::RowAttrs(int row) const {
  std::string s;
  for (int col = 1; col <= kCols; ++col) {
    switch (At(row, col).attr) {
      case 7: s += '.'; break;
      case 15: s += 'W'; break;
      case 112: s += 'R'; break;
      case 135: s += 'B'; break;
      default: s += '?';
    }
  }
  return s;
}

std::string Screen::TextDump() const {
  std::string s;
  for (int row = 1; row <= kRows; ++row) s += RowText(row) + "\n";
  return s;
}

std::string Screen::AttrDump() const {
  std::string s;
  for (int row = 1; row <= kRows; ++row) s += RowAttrs(row) + "\n";
  return s;
}

void DialogFrame(Screen& s, int top, int left, int bottom, int right, int foreground, int background,
                 std::string_view title, std::string_view footer) {
  const Attr frame = static_cast<Attr>(foreground * 16 + background);
  const Attr inside = static_cast<Attr>(background * 16 + foreground);
  const int centre = left + (right - left) / 2;
  const int inner = std::max(0, right - left - 1);
  std::string topLine(1, static_cast<char>(201));
  topLine.append(inner, static_cast<char>(205));
  topLine += static_cast<char>(187);
  std::string bottomLine(1, static_cast<char>(200));
  bottomLine.append(inner, static_cast<char>(205));
  bottomLine += static_cast<char>(188);
  s.PrintAt(topLine, top, left, frame);
  s.PrintAt(bottomLine, bottom, left, frame);
  auto label = [&](std::string_view text, int row) {
    if (text.empty()) return;
    std::string t(1, ' ');
    t += text;
    t += ' ';
    // The label is centred on the box, half its length left of the centre column, rounded
    // towards the left; counting in halves keeps that exact for odd lengths and odd boxes.
    const int twice = 2 * centre - static_cast<int>(t.size());
    const int col = 1 + (twice >= 0 ? twice / 2 : -((-twice + 1) / 2));
    s.PrintAt(t, row, col, frame);
  };
  label(title, top);
  label(footer, bottom);
  const std::string bar(1, static_cast<char>(186));
  const std::string blanks(inner, ' ');
  for (int r = top + 1; r < bottom; ++r) {
    s.PrintAt(bar, r, left, frame);
    s.PrintAt(blanks, r, left + 1, inside);
    s.PrintAt(bar, r, right, frame);
  }
}

}  // namespace balanz::console
