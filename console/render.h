// The renderer: the cell grid turned into the bytes a terminal needs to show it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"

namespace balanz::console {

/* What the terminal can show. */
struct RenderStyle {
  bool utf8 = true;           // UTF-8 text; otherwise ASCII and the DEC line-drawing set only
  bool linuxConsole = false;  // the Linux console: bright colours by bold, its own cursor shapes
};

/* The style for a terminal type and locale, from TERM and LC_ALL / LC_CTYPE / LANG (the first one
 * set wins); a null pointer is an unset variable. */
RenderStyle StyleFor(const char* term, const char* lcAll, const char* lcCtype, const char* lang);
/* The same from this process's environment. */
RenderStyle StyleFromEnvironment();

/* The bytes that show one code page 437 glyph in a style, with whether it needs the line-drawing
 * set and whether it is shown in the cell's colours swapped (a full block as a blank); never a
 * control character. */
struct Glyph {
  std::string bytes;
  bool lineDrawing = false;
  bool swapColours = false;
};
Glyph GlyphFor(std::uint8_t code, const RenderStyle& style);

/* Brings a terminal from the frame it shows to the current screen: cursor moves, colours and text
 * for the cells that changed, then the cursor's place, visibility and shape. Where rows moved up or
 * down (a list scrolled), it first scrolls them on the terminal inside a scroll region of whole
 * rows, when that sends fewer bytes than writing them again. Pure: it keeps a copy of the last frame and what
 * it set on the terminal, and does no I/O. The grid sits at the terminal's top left; the terminal
 * must have autowrap off. */
class Renderer {
 public:
  explicit Renderer(RenderStyle style = {}) : style_(style) {}

  /* The bytes to send; empty when nothing changed. The first frame, and the first after
   * Invalidate, clears the terminal and writes every cell. */
  std::string Frame(const Screen& s);
  /* The terminal's contents are unknown (resumed, resized, overwritten): repaint all next time. */
  void Invalidate() { valid_ = false; }
  /* Puts colours and character set back to the terminal's defaults and shows the cursor; the frame
   * is then unknown. A cursor shape the frames changed goes back to the style the terminal
   * reported at start, or to the terminal's own default when it reported none. */
  std::string Reset();
  /* The terminal's cursor style at start, as its number in the cursor style sequence (0 to 6). */
  void SetCursorStyleToRestore(int style) { restoreStyle_ = style; }
  const RenderStyle& Style() const { return style_; }

 private:
  struct Pen {
    bool known = false;
    int fg = 7, bg = 0;  // -1: the terminal's default colour, after a reset; bg 8-15 bright
    bool blink = false, bold = false;
  };
  /* Rows top to bottom moved by lines: up when positive, down when negative. */
  struct Scroll {
    int top = 0, bottom = 0, lines = 0;
  };
  using RowFlags = std::array<bool, kRows>;

  /* The bytes of an update from the frame shown, after the scroll when there is one. */
  std::string Update(const Screen& s, const Scroll* scroll);
  /* The scrolls that may pay, the most promising first. */
  std::vector<Scroll> ScrollCandidates(const std::vector<Cell>& cells) const;
  void ScrollRows(std::string& out, const Scroll& sc, RowFlags& blanked);
  /* Writes the cells that differ from the frame shown, and every cell of the rows in rewrite. */
  void WriteCells(std::string& out, const std::vector<Cell>& cells, const RowFlags& rewrite);
  void MoveTo(std::string& out, int row, int col, const std::vector<Cell>& cells);
  /* swap: the foreground colour as the background and the background as the foreground. */
  void SetAttr(std::string& out, Attr a, bool swap);
  void PutCell(std::string& out, const Cell& c);
  /* PutCell for each of the 80 cells of a row, from the cursor at its first column. */
  void WriteRow(std::string& out, const Cell* cells);
  void PutCursor(std::string& out, const CursorState& cursor);

  RenderStyle style_;
  bool valid_ = false;
  std::vector<Cell> shown_;  // the cells the terminal shows
  Pen pen_;
  int penAttr_ = -1;  // the cell colours (attribute, 0x100 when swapped) that pen_ was last set for; -1 none
  bool lineSet_ = false, lineSetKnown_ = false;  // G0 is the line-drawing set
  int row_ = 0, col_ = 0;                         // the terminal's cursor; 0 when unknown
  int cursorVisible_ = -1;                        // -1 unknown
  int cursorBlock_ = -1;
  bool shapeSent_ = false;                       // the cursor shape was ever set
  int restoreStyle_ = 0;                          // the style Reset puts back; 0 the default
};

}  // namespace balanz::console
