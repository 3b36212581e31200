// Code page 437 glyphs and their Unicode characters.
#include "encoding/cp437.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "encoding/utf8.h"

namespace balanz::encoding {
namespace {

// Every code has a visible glyph; 0 shows as a blank, as on the PC text display.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Every character a code shows, with that code (the lowest one where two codes show the same
// character), in the order of the characters: made when the program is built, so that looking a
// character up costs no start-up work and no memory of its own.
struct Reverse {
  char32_t c;
  std::uint8_t code;
};
constexpr auto kReverse = [] {
  std::array<Reverse, 255> t{};
  for (int code = 1; code < 256; ++code)
    t[static_cast<std::size_t>(code - 1)] = {kGlyphs[static_cast<std::size_t>(code)], static_cast<std::uint8_t>(code)};
  std::sort(t.begin(), t.end(),
            [](const Reverse& a, const Reverse& b) { return a.c != b.c ? a.c < b.c : a.code < b.code; });
  return t;
}();

// The box pieces, shades and blocks (U+2500 to U+25FF) that the screens are framed with, looked up
// directly: the same codes as in kReverse.
constexpr auto kBoxes = [] {
  std::array<std::int16_t, 256> t{};
  t.fill(-1);
  for (int code = 255; code >= 1; --code) {  // downwards, so that the lowest code is the one kept
    const char32_t c = kGlyphs[static_cast<std::size_t>(code)];
    if (c >= 0x2500 && c < 0x2600) t[c - 0x2500] = static_cast<std::int16_t>(code);
  }
  return t;
}();

}  // namespace

char32_t Cp437ToUnicode(std::uint8_t code) { return kGlyphs[code]; }

int UnicodeToCp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<int>(c);
  if (c < 32 || c == 127) return -1;  // control characters are never text
  if (c >= 0x2500 && c < 0x2600) return kBoxes[c - 0x2500];
  const auto it =
      std::lower_bound(kReverse.begin(), kReverse.end(), c, [](const Reverse& r, char32_t v) { return r.c < v; });
  return it == kReverse.end() || it->c != c ? -1 : it->code;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() * 3);
  for (unsigned char b : cp437) AppendUtf8(out, kGlyphs[b]);
  return out;
}

std::string Utf8ToCp437(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    // Plain ASCII, the most of the program's texts, is the same byte in the code page.
    if (const auto b = static_cast<unsigned char>(s[i]); b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Utf8Char u = DecodeUtf8(s.substr(i));
    if (u.status != Utf8Char::Status::Valid) {
      ++i;
      continue;
    }
    i += u.length;
    const int code = (u.c < 32 || u.c == 127) ? static_cast<int>(u.c) : UnicodeToCp437(u.c);
    if (code >= 0) out += static_cast<char>(code);
  }
  return out;
}

std::string Cp437UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(kCp437Upper[static_cast<std::uint8_t>(c)]);
  return out;
}

}  // namespace balanz::encoding
