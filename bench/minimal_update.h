// The fewest bytes an xterm-like terminal needs to go from one screen to another: the yardstick
// for what the program sends per key.
#pragma once

#include <cstdint>
#include <vector>

namespace balanz::bench {

/* One cell as a terminal shows it: the character and its colours. */
struct TermGlyph {
  char32_t ch = U' ';
  int fg = 7, bg = 0;
  bool blink = false;
  bool operator==(const TermGlyph&) const = default;
};

/* A 25 x 80 grid, row-major. */
using TermGrid = std::vector<TermGlyph>;

/* What the yardstick counts. */
struct MinimalUpdate {
  std::int64_t cells = 0;        // cells whose character or colours differ
  std::int64_t bytes = 0;        // the cheapest cell-by-cell update
  std::int64_t scrollBytes = 0;  // the cheapest update that may also scroll a band of rows first
};

/* The lower bound of the bytes that turn `before` into `after` on a terminal with autowrap off:
 * every changed cell is written once in UTF-8; between writes the cursor either jumps (CUP, CUF, CR,
 * CR LF, whichever is shortest) or the unchanged cells in between are written again; colours are
 * set by SGR with only the parameters that change (the first pen is free). The scroll figure also
 * tries a scroll region moved up or down by one line for every band of whole rows that moved. */
MinimalUpdate MinimalUpdateBytes(const TermGrid& before, const TermGrid& after, int rows = 25, int cols = 80);

}  // namespace balanz::bench
