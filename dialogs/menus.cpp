// The pulldown menus: a bar of seven titles on row 1 with one list of items hanging below the
// current title; the arrows move, Enter or an item's hot letter chooses, Esc leaves.
#include "dialogs/menus.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "dialogs/dialog_text.h"
#include "dialogs/dialog_ui.h"
#include "shell/ui.h"

namespace balanz::dialogs {
namespace {

using console::KeyCode;
using console::Rect;
namespace key = console::key;

constexpr int kMenuCount = 7;
constexpr int kMaxItems = 6;

/* The code a key stands for inside the menus. An extended key read while Alt is held, and Alt
 * with a letter or digit where the terminal cannot report a held Alt, become that letter or digit
 * (a blank or -1 where the layout has none); other keys keep their codes. Only the Alt+digit
 * codes 120 to 129 are folded onto the digits: higher codes (Alt with Home, an arrow or F11) are
 * no letters and must not choose an item. */
int MenuCharacter(KeyCode k, bool altHeld) {
  if (k >= 0) return k;
  if (!altHeld && !key::IsAltLetterOrDigit(k)) return k;
  const char c = key::AltLayoutAt(-k);
  return c == 0 ? -1 : static_cast<unsigned char>(c);
}

int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

/* The menus while they are open: the saved bar and list cells, the pulled-down menu's places. */
class OpenMenus {
 public:
  explicit OpenMenus(App& app) : app_(app), m_(app.menu) {}
  OpenMenus(const OpenMenus&) = delete;
  OpenMenus& operator=(const OpenMenus&) = delete;
  ~OpenMenus() { Close(); }

  void Open() {
    app_.scr.HideCursor();
    app_.scr.SaveRect(kBar, bar_);
    open_ = true;
    DrawMenuBar();
    ReshowClock(app_);
    if (m_.MenuNumber < 0 || m_.MenuNumber >= kMenuCount) m_.MenuNumber = 0;
    const bool sameMenu = m_.MenuNumber == m_.LastPulled;
    const int item = m_.ItemNumber;
    PullDown(m_.MenuNumber);
    m_.ItemNumber = sameMenu && item >= 1 && item <= n_ ? item : 1;
    Highlight();
  }

  /* Acts on one code of the key loop; returns 13 or 27 when the menus close, else 0. */
  KeyCode Act(int c) {
    if (c == key::Enter || c == key::Esc) {
      Close();
      return static_cast<KeyCode>(c);
    }
    if (c >= 32 && c <= 254 && c != '-') {
      if (!HotLetterSearch(Upper(c))) return 0;
      Close();
      return key::Enter;
    }
    switch (c) {
      case key::Up: m_.ItemNumber = m_.ItemNumber <= 1 ? n_ : m_.ItemNumber - 1; break;
      case key::Down: m_.ItemNumber = m_.ItemNumber >= n_ ? 1 : m_.ItemNumber + 1; break;
      case key::Home: m_.ItemNumber = 1; break;
      case key::End: m_.ItemNumber = n_; break;
      case key::Left: PullDown(m_.MenuNumber == 0 ? kMenuCount - 1 : m_.MenuNumber - 1); m_.ItemNumber = 1; break;
      case key::Right: PullDown(m_.MenuNumber == kMenuCount - 1 ? 0 : m_.MenuNumber + 1); m_.ItemNumber = 1; break;
      default: return 0;
    }
    Highlight();
    return 0;
  }

 private:
  static constexpr Rect kBar{1, 1, 1, console::kCols};

  const std::string& Item(int menu, int item) const {
    return m_.MenuText[static_cast<std::size_t>(menu)][static_cast<std::size_t>(item)];
  }
  /* The zero-based place of an item's hot letter. */
  int HotPlace(int item) const {
    const int place = m_.MenuCode[static_cast<std::size_t>(m_.MenuNumber)][static_cast<std::size_t>(item)] / 256;
    return std::clamp(place, 0, std::max(0, static_cast<int>(Item(m_.MenuNumber, item).size()) - 1));
  }

  void DrawMenuBar() {
    std::string bar(console::kCols, ' ');
    std::size_t col = 4;
    for (int menu = 0; menu < kMenuCount; ++menu) {
      const std::string& title = Item(menu, 0);
      if (col - 1 < bar.size()) bar.replace(col - 1, std::min(title.size(), bar.size() - (col - 1)), title);
      col += title.size() + 2;
    }
    app_.scr.PrintAt(bar, 1, 1, 112);
  }

  /* Shows menu `menu`'s list under its highlighted title, in place of the list shown before. */
  void PullDown(int menu) {
    if (listShown_) {
      app_.scr.RestoreRect(under_, underCells_);
      app_.scr.PaintRect({1, titleLeft_, 1, titleRight_}, 112);
    }
    m_.MenuNumber = menu;
    m_.LastPulled = menu;
    int left = 3;
    for (int before = 0; before < menu; ++before) left += static_cast<int>(Item(before, 0).size()) + 2;
    titleLeft_ = left;
    titleRight_ = left + static_cast<int>(Item(menu, 0).size()) + 1;
    app_.scr.PaintRect({1, titleLeft_, 1, std::min(titleRight_, console::kCols)}, 7);

    n_ = 0;
    int w = 0;
    while (n_ < kMaxItems && !Item(menu, n_ + 1).empty()) {
      w = std::max(w, static_cast<int>(Item(menu, n_ + 1).size()));
      ++n_;
    }
    // A list that would run past column 80 is moved left so that its frame ends there.
    if (left + w + 2 > console::kCols) left = console::kCols - w - 2;
    left_ = left;
    right_ = left + w + 1;
    under_ = {2, std::max(1, left_ - 1), std::min(console::kRows, n_ + 4), std::min(console::kCols, right_ + 3)};
    app_.scr.SaveRect(under_, underCells_);
    listShown_ = true;
    app_.scr.DrawBox(2, left_ - 1, n_ + 3, right_ + 1, 1, 7);
    for (int i = 1; i <= n_; ++i) {
      std::string line = " " + Item(menu, i);
      line.resize(static_cast<std::size_t>(w + 2), ' ');
      app_.scr.PrintAt(line, i + 2, left_, 7);
      PaintHotLetter(i, 112);
    }
    highlighted_ = 0;
  }

  void PaintHotLetter(int item, console::Attr a) {
    const int col = left_ + 1 + HotPlace(item);
    app_.scr.PaintRect({item + 2, col, item + 2, col}, a);
  }

  /* Moves the bar to ItemNumber, repainting attributes only. */
  void Highlight() {
    if (n_ == 0) return;
    if (highlighted_ >= 1) {
      app_.scr.PaintRect({highlighted_ + 2, left_, highlighted_ + 2, right_}, 7);
      PaintHotLetter(highlighted_, 112);
    }
    const int item = m_.ItemNumber;
    app_.scr.PaintRect({item + 2, left_, item + 2, right_}, 112);
    PaintHotLetter(item, 7);
    app_.scr.Locate(item + 2, left_ + 1);
    highlighted_ = item;
  }

  /* The first item after the highlighted one, wrapping round to it, whose hot letter is c. */
  bool HotLetterSearch(int c) {
    for (int step = 1; step <= n_; ++step) {
      const int item = (m_.ItemNumber - 1 + step) % n_ + 1;
      const std::string& t = Item(m_.MenuNumber, item);
      if (Upper(static_cast<unsigned char>(t[static_cast<std::size_t>(HotPlace(item))])) == c) {
        m_.ItemNumber = item;
        return true;
      }
    }
    return false;
  }

  /* Puts row 1 and the cells under the list back. */
  void Close() {
    if (!open_) return;
    app_.scr.RestoreRect(kBar, bar_);
    if (listShown_) app_.scr.RestoreRect(under_, underCells_);
    open_ = listShown_ = false;
    ReshowClock(app_);
    app_.scr.HideCursor();
  }

  App& app_;
  MenuState& m_;
  console::CellBuffer bar_, underCells_;  // row 1, and the cells under the pulled-down list
  Rect under_;
  bool open_ = false, listShown_ = false;
  int titleLeft_ = 0, titleRight_ = 0;  // the columns of the highlighted title
  int left_ = 0, right_ = 0;            // the columns of the list's items, frame excluded
  int n_ = 0;                           // items in the pulled-down menu
  int highlighted_ = 0;
};

}  // namespace

void FillMenuTables(MenuState& m) {
  for (std::size_t menu = 0; menu < text::kMenus.size(); ++menu) {
    const text::MenuTexts& texts = text::kMenus[menu];
    m.MenuText[menu][0] = std::string(texts.title);
    m.MenuCode[menu][0] = 0;
    for (std::size_t i = 0; i < texts.items.size(); ++i) {
      m.MenuText[menu][i + 1] = std::string(texts.items[i].text);
      m.MenuCode[menu][i + 1] = static_cast<std::int16_t>(texts.items[i].hot * 256);
    }
  }
}

KeyCode PulldownMenu(App& app, KeyCode firstKey) {
  OpenMenus menus(app);
  menus.Open();
  // An Alt+letter typed where Alt alone cannot be seen acts as that letter with Alt held.
  if (firstKey != 0)
    if (const KeyCode r = menus.Act(MenuCharacter(firstKey, true))) return r;
  for (;;) {
    const KeyCode k = PollWithClock(app);
    if (k == key::None) continue;
    // Backspace typed while Alt holds the menus open is the register's undo (with Shift, redo);
    // where holding Alt opens the menus, Alt+F1, Alt+F2 and Alt+F10 arrive with them open. The
    // menus close and hand these keys on.
    if (k == key::AltBackspace || k == key::AltShiftBackspace || k == key::AltF1 || k == key::AltF2 ||
        k == key::AltF10)
      return k;
    if (const KeyCode r = menus.Act(MenuCharacter(k, app.io.con.AltHeld()))) return r;
  }
}

}  // namespace balanz::dialogs
