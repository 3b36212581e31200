#include "bench/minimal_update.h"

#include <algorithm>
#include <limits>
#include <string>

namespace balanz::bench {
namespace {

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

int Utf8Length(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

/* ESC [ params m with only the parameters that change. */
int SgrCost(const TermGlyph& from, const TermGlyph& to) {
  int params = 0, chars = 0;
  if (from.blink != to.blink) ++params, chars += to.blink ? 1 : 2;
  if (from.fg != to.fg) ++params, chars += 2;
  if (from.bg != to.bg) ++params, chars += 2;
  return params == 0 ? 0 : 3 + chars + (params - 1);
}

int CupCost(int row, int col) {
  if (row == 1 && col == 1) return 3;                // ESC [ H
  if (col == 1) return 3 + Digits(row);              // ESC [ r H
  return 4 + Digits(row) + Digits(col);              // ESC [ r ; c H
}

/* The cheapest jump of the cursor from just after (r1, c1) to (r2, c2); r1 = 0 when unknown. */
int MoveCost(int r1, int c1, int r2, int c2, int cols) {
  int best = CupCost(r2, c2);
  if (r1 == 0) return best;
  const int at = c1 + 1;  // the cursor after writing c1; on the last column it stays there
  if (r1 == r2) {
    if (at == c2 && c1 < cols) return 0;
    if (c2 > at && c1 < cols) best = std::min(best, c2 - at == 1 ? 3 : 3 + Digits(c2 - at));
    if (c2 == 1) best = std::min(best, 1);  // CR
    else best = std::min(best, 1 + (c2 - 1 == 1 ? 3 : 3 + Digits(c2 - 1)));
  } else if (r2 == r1 + 1) {
    best = std::min(best, c2 == 1 ? 2 : 2 + (c2 - 1 == 1 ? 3 : 3 + Digits(c2 - 1)));  // CR LF, CUF
  }
  return best;
}

struct Changed {
  int row, col;
};

/* The cheapest cell-by-cell update: groups of changed cells on one row written through. */
std::int64_t CellUpdateCost(const TermGrid& before, const TermGrid& after, int rows, int cols) {
  std::vector<Changed> changed;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const std::size_t i = static_cast<std::size_t>((r - 1) * cols + (c - 1));
      if (!(before[i] == after[i])) changed.push_back({r, c});
    }
  if (changed.empty()) return 0;
  auto at = [&](int r, int c) -> const TermGlyph& { return after[static_cast<std::size_t>((r - 1) * cols + (c - 1))]; };
  const std::size_t k = changed.size();
  // best[j]: the cheapest way to have written changed[0..j-1], the last group ending at j-1.
  constexpr std::int64_t kInf = std::numeric_limits<std::int64_t>::max() / 4;
  std::vector<std::int64_t> best(k + 1, kInf);
  best[0] = 0;
  for (std::size_t j = 1; j <= k; ++j) {
    const Changed last = changed[j - 1];
    std::int64_t through = 0;  // the cost of writing cells changed[i].col .. last.col
    for (std::size_t i = j; i-- > 0;) {
      const Changed first = changed[i];
      if (first.row != last.row) break;
      // Extend the group left to start at changed[i]: cells first.col .. (previous start - 1).
      const int stop = (i + 1 < j) ? changed[i + 1].col : last.col + 1;
      for (int c = stop - 1; c >= first.col; --c) {
        through += Utf8Length(at(first.row, c).ch);
        if (c < last.col) through += SgrCost(at(first.row, c), at(first.row, c + 1));
      }
      if (best[i] >= kInf) continue;
      std::int64_t enter;
      if (i == 0) {
        enter = CupCost(first.row, first.col);
      } else {
        const Changed prev = changed[i - 1];
        enter = MoveCost(prev.row, prev.col, first.row, first.col, cols) + SgrCost(at(prev.row, prev.col), at(first.row, first.col));
      }
      best[j] = std::min(best[j], best[i] + enter + through);
    }
  }
  return best[k];
}

int ScrollCost(int top, int bottom) {
  // ESC [ t ; b r, ESC [ S (or T), ESC [ r
  return 4 + Digits(top) + Digits(bottom) + 3 + 3;
}

}  // namespace

MinimalUpdate MinimalUpdateBytes(const TermGrid& before, const TermGrid& after, int rows, int cols) {
  MinimalUpdate m;
  for (std::size_t i = 0; i < after.size(); ++i) m.cells += !(before[i] == after[i]);
  m.bytes = CellUpdateCost(before, after, rows, cols);
  m.scrollBytes = m.bytes;
  auto rowEquals = [&](int ra, const TermGrid& a, int rb, const TermGrid& b) {
    return std::equal(a.begin() + (ra - 1) * cols, a.begin() + ra * cols, b.begin() + (rb - 1) * cols);
  };
  for (int shift : {1, -1}) {
    // Bands of rows that moved by one line: after[r] == before[r + shift] and the row changed.
    for (int r = 1; r <= rows;) {
      auto moved = [&](int row) {
        return row + shift >= 1 && row + shift <= rows && rowEquals(row, after, row + shift, before) &&
               !rowEquals(row, after, row, before);
      };
      if (!moved(r)) {
        ++r;
        continue;
      }
      int end = r;
      while (end + 1 <= rows && moved(end + 1)) ++end;
      // The band reaches one row further in the direction the lines come from.
      const int top = shift > 0 ? r : std::max(1, r - 1);
      const int bottom = shift > 0 ? std::min(rows, end + 1) : end;
      TermGrid scrolled = before;
      const TermGlyph blank{U' ', 7, 0, false};
      for (int row = top; row <= bottom; ++row) {
        const int from = row + shift;
        for (int c = 1; c <= cols; ++c) {
          const std::size_t i = static_cast<std::size_t>((row - 1) * cols + (c - 1));
          scrolled[i] = from >= top && from <= bottom ? before[static_cast<std::size_t>((from - 1) * cols + (c - 1))] : blank;
        }
      }
      m.scrollBytes = std::min(m.scrollBytes, ScrollCost(top, bottom) + CellUpdateCost(scrolled, after, rows, cols));
      r = end + 1;
    }
  }
  return m;
}

}  // namespace balanz::bench
