// The PC character set (code page 437) of the screen, the records and the printed register, and
// its Unicode characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace balanz::encoding {

/* The Unicode character shown for a code page 437 byte (codes 0-31 and 127 as their glyphs). */
char32_t Cp437ToUnicode(std::uint8_t code);
/* The code page 437 byte for a Unicode character, or -1 when the code page lacks it. */
int UnicodeToCp437(char32_t c);
/* Code page 437 bytes as UTF-8 text. */
std::string Cp437ToUtf8(std::string_view cp437);
/* UTF-8 text as code page 437 bytes; characters the code page lacks and bytes that are no UTF-8
 * are dropped, control characters kept as their codes. Used for the program's own texts, by tests
 * and by fixtures that write readable text into records. */
std::string Utf8ToCp437(std::string_view utf8);

/* Every code page 437 byte in capitals: a to z, and the accented letters that the code page has in
 * both cases (é ü ñ ä ö å æ ç); the accented letters without a capital and every other byte stay
 * as they are. The one rule wherever texts are compared with letters of either case alike. */
inline constexpr std::array<std::uint8_t, 256> kCp437Upper = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b)
    t[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(b >= 'a' && b <= 'z' ? b - 32 : b);
  constexpr std::uint8_t kPairs[][2] = {{0x82, 0x90}, {0x81, 0x9A}, {0xA4, 0xA5}, {0x84, 0x8E},
                                        {0x94, 0x99}, {0x86, 0x8F}, {0x91, 0x92}, {0x87, 0x80}};
  for (const auto& p : kPairs) t[p[0]] = p[1];
  return t;
}();
/* The text in those capitals. */
std::string Cp437UpperCase(std::string_view text);

}  // namespace balanz::encoding
