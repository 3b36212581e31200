// Key codes: 0 no key, 1-255 an ordinary key, minus the PC scan code for an extended key.
#pragma once

#include <cstdint>

namespace balanz::console {

using KeyCode = std::int16_t;

namespace key {
inline constexpr KeyCode None = 0;
inline constexpr KeyCode Backspace = 8;
inline constexpr KeyCode Tab = 9;
inline constexpr KeyCode Enter = 13;
inline constexpr KeyCode Esc = 27;
inline constexpr KeyCode Space = 32;
inline constexpr KeyCode Slash = 47;
inline constexpr KeyCode F1 = -59, F2 = -60, F3 = -61, F4 = -62, F5 = -63, F6 = -64, F7 = -65,
                         F8 = -66, F9 = -67, F10 = -68;
inline constexpr KeyCode Home = -71, Up = -72, PgUp = -73, Left = -75, Right = -77, End = -79,
                         Down = -80, PgDn = -81, Ins = -82, Del = -83;
inline constexpr KeyCode AltF1 = -104, AltF2 = -105, AltF10 = -113;
/* Alt+Backspace has the PC's scan code 14; Alt+Shift+Backspace has none on the PC, so it takes a
 * code beyond the PC keyboard's. */
inline constexpr KeyCode AltBackspace = -14, AltShiftBackspace = -240;
/* Control characters: Ctrl+F, Ctrl+G, Ctrl+Y, and Ctrl+_ (Ctrl+/ on most terminals). */
inline constexpr KeyCode CtrlF = 6, CtrlG = 7, CtrlY = 25, CtrlUnderscore = 31;

/* Scan codes of the letter keys as the PC keyboard numbers them. */
inline constexpr int LetterScanCode(char upper) {
  constexpr const char* kRows = "QWERTYUIOP";  // 16..25
  constexpr const char* kHome = "ASDFGHJKL";   // 30..38
  constexpr const char* kLow = "ZXCVBNM";      // 44..50
  for (int i = 0; kRows[i]; ++i) if (kRows[i] == upper) return 16 + i;
  for (int i = 0; kHome[i]; ++i) if (kHome[i] == upper) return 30 + i;
  for (int i = 0; kLow[i]; ++i) if (kLow[i] == upper) return 44 + i;
  return 0;
}
/* Alt with a letter (either case): minus its scan code; 0 for anything else. */
inline constexpr KeyCode AltLetter(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return static_cast<KeyCode>(-LetterScanCode(c));
}
/* Alt with a digit: 1..9 are scan codes 120..128, 0 is 129. */
inline constexpr KeyCode AltDigit(char d) {
  return static_cast<KeyCode>(d == '0' ? -129 : -(120 + (d - '1')));
}
}  // namespace key

}  // namespace balanz::console
