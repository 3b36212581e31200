// The text rules every floor shares: the UTF-8 decoder, the rule for showing outside text on a
// terminal, trimming, and numbers and cents as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/cents.h"
#include "encoding/cp437.h"
#include "encoding/numbers.h"
#include "encoding/trim.h"
#include "encoding/utf8.h"
#include "encoding/visible.h"

namespace balanz::encoding {
namespace {

using Status = Utf8Char::Status;

TEST(Utf8, DecodesOnlyTheShortestFormOfAScalarValue) {
  struct Case {
    std::string_view bytes;
    Status status;
    char32_t c;
    std::size_t length;
  };
  constexpr Case kCases[] = {
      {"A", Status::Valid, U'A', 1},
      {"\xC3\xA9x", Status::Valid, 0xE9, 2},
      {"\xE2\x82\xAC", Status::Valid, 0x20AC, 3},
      {"\xF0\x9F\x98\x80", Status::Valid, 0x1F600, 4},
      {"\xC2\x9B", Status::Valid, 0x9B, 2},  // a C1 control is a character; showing it is another rule
      // lead bytes that start no shortest form
      {"\xC0\xAF", Status::Invalid, 0, 1},
      {"\xC1\xBF", Status::Invalid, 0, 1},
      {"\xF5\x80\x80\x80", Status::Invalid, 0, 1},
      {"\x80", Status::Invalid, 0, 1},
      // overlong, surrogate and beyond U+10FFFF: the whole sequence is dropped
      {"\xE0\x80\xAF", Status::Invalid, 0, 3},
      {"\xF0\x80\x80\xAF", Status::Invalid, 0, 4},
      {"\xED\xA0\x80", Status::Invalid, 0, 3},
      {"\xF4\x90\x80\x80", Status::Invalid, 0, 4},
      // a sequence broken off by a byte that continues nothing: up to that byte
      {"\xC3" "A", Status::Invalid, 0, 1},
      {"\xE2\x82" "A", Status::Invalid, 0, 2},
      // the bytes end inside a sequence
      {"\xE2\x82", Status::Truncated, 0, 2},
      {"\xF0", Status::Truncated, 0, 1},
  };
  for (const Case& c : kCases) {
    const Utf8Char u = DecodeUtf8(c.bytes);
    EXPECT_EQ(u.status, c.status) << VisibleText(c.bytes);
    EXPECT_EQ(u.length, c.length) << VisibleText(c.bytes);
    if (c.status == Status::Valid) {
      EXPECT_EQ(u.c, c.c) << VisibleText(c.bytes);
      std::string back;
      AppendUtf8(back, u.c);
      EXPECT_EQ(back, c.bytes.substr(0, c.length));
    }
  }
}

TEST(Utf8, AStreamHoldsBackOnlyTheCharacterItEndsInside) {
  const struct {
    std::string_view bytes;
    std::size_t held;
  } kCases[] = {
      {"", 0},           {"ab", 0},          {"a\xC3\xA9", 0},   {"a\xC3", 1},
      {"a\xE2\x82", 2},  {"\xF0\x9F\x98", 3}, {"\xF0\x9F\x98\x80", 0}, {"a\x80", 0},
      {"a\xFF", 0},      {"a\xC0", 0},
  };
  for (const auto& c : kCases) EXPECT_EQ(IncompleteUtf8Tail(c.bytes), c.held) << VisibleText(c.bytes);
}

TEST(Cp437, EveryGlyphLooksUpToTheLowestCodeThatShowsIt) {
  for (int code = 1; code < 256; ++code) {
    const char32_t c = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    int lowest = code;
    for (int other = code - 1; other >= 1; --other)
      if (Cp437ToUnicode(static_cast<std::uint8_t>(other)) == c) lowest = other;
    EXPECT_EQ(UnicodeToCp437(c), lowest) << code;
  }
  for (const char32_t absent : {U'\u2501', U'\u25FF', U'\u2600', U'\u24FF', U'\u00A4'})
    EXPECT_EQ(UnicodeToCp437(absent), -1);
}

TEST(Utf8, OwnTextToThePcCharacterSetDropsWhatIsNoUtf8) {
  EXPECT_EQ(Utf8ToCp437("\xE2\x94\x82 x \xC3\xA9"), "\xB3 x \x82");
  EXPECT_EQ(Utf8ToCp437("a\xC0\xAF" "b\xE0\x80\xAF" "c\xE2\x82"), "abc");  // overlong "/" is no "/"
}

TEST(VisibleText, ShowsEveryControlAndStrayByteEscaped) {
  struct Case {
    std::string_view in, shown;
  };
  constexpr Case kCases[] = {
      {"plain /path/file.dat", "plain /path/file.dat"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
      {"tab\tnew\nline\r", "tab\\x09new\\x0aline\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"x\xC2\x9B" "31m/", "x\\xc2\\x9b31m/"},  // the C1 control sequence introducer
      {"\xC2\x85", "\\xc2\\x85"},
      {"\xC2\xA0", "\xC2\xA0"},                   // the first printable character after C1
      {"\xFF\xC0\xAF", "\\xff\\xc0\\xaf"},
      {"\xE2\x82", "\\xe2\\x82"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
  };
  for (const Case& c : kCases) EXPECT_EQ(VisibleText(c.in), c.shown) << VisibleText(c.in);
  // Shown text is shown again unchanged: a message that holds a shown path is safe as it is.
  for (const Case& c : kCases) EXPECT_EQ(VisibleText(c.shown), c.shown);
}

TEST(Trim, TakesOnlyTheGivenCharactersOffTheGivenEnds) {
  EXPECT_EQ(TrimLeft("    $12.50 "), "$12.50 ");
  EXPECT_EQ(TrimRight("  Acme   "), "  Acme");
  EXPECT_EQ(Trim("  Acme  Rent "), "Acme  Rent");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\t 12.00\r", " \t\r"), "12.00");
  EXPECT_EQ(Trim("\t12\t"), "\t12\t");
  EXPECT_EQ(TrimRight("12.300", "0"), "12.3");
}

TEST(Cents, EveryDigitOfAnyAmount) {
  struct Case {
    std::int64_t cents;
    std::string_view text, dollars;
  };
  constexpr Case kCases[] = {
      {0, "0.00", "$0.00"},
      {5, "0.05", "$0.05"},
      {-1, "-0.01", "-$0.01"},
      {123456, "1234.56", "$1234.56"},
      {-12050, "-120.50", "-$120.50"},
      {2147483647, "21474836.47", "$21474836.47"},
      {INT64_MAX, "92233720368547758.07", "$92233720368547758.07"},
      {INT64_MIN, "-92233720368547758.08", "-$92233720368547758.08"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(CentsText(c.cents), c.text) << c.cents;
    EXPECT_EQ(CentsText(c.cents, "$"), c.dollars) << c.cents;
  }
}

TEST(Numbers, EveryDigitOrTheWidthAsked) {
  std::string out;
  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-7}, std::int64_t{32767}, INT64_MAX, INT64_MIN}) {
    AppendNumber(out, v);
    out += ' ';
  }
  EXPECT_EQ(out, "0 -7 32767 9223372036854775807 -9223372036854775808 ");
  out.clear();
  AppendDigits(out, 3, 2);
  AppendDigits(out, 1994, 4);
  AppendDigits(out, 0, 2);
  EXPECT_EQ(out, "03199400");
}

}  // namespace
}  // namespace balanz::encoding
