// Decimal text of numbers and money text in the three masks.
#include "console/money.h"
#include "encoding/trim.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

namespace balanz::console {
namespace {

/* Cents, the mask they are laid into and the text that results. */
struct CentsCase {
  std::int64_t cents;
  std::string_view mask;
  std::string_view text;
};

TEST(Money, DecimalText) {
  struct Case {
    double value;
    int digits;
    std::string_view text;
  };
  const Case kCases[] = {
      {0, 15, " 0"},
      {-0.0, 15, " 0"},
      {0.05, 15, " .05"},
      {0.001, 15, " .001"},
      {12.5, 15, " 12.5"},
      {12, 15, " 12"},
      {-12.34, 15, "-12.34"},
      {21474836.47, 15, " 21474836.47"},
      {-21474836.48, 15, "-21474836.48"},
      {123456.78f, 7, " 123456.8"},
      {1234567.0, 7, " 1234567"},
      {0.1f, 7, " .1"},
      // more integer digits than significant digits: the exponent form
      {12345678, 7, " 1.234568E+07"},
      {-12345678, 7, "-1.234568E+07"},
      {1e7, 7, " 1E+07"},
      {9999999.5, 7, " 1E+07"},
      {1e15, 15, " 1D+15"},
      {123456789012345678.0, 15, " 1.23456789012346D+17"},
      {999999999999999.0, 15, " 999999999999999"},
  };
  for (auto [value, digits, text] : kCases) {
    EXPECT_EQ(DecimalText(value, digits), text) << value << " with " << digits << " digits";
  }
}

TEST(Money, FormatWithMask) {
  struct Case {
    std::string_view decimal;
    std::string_view mask;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      // the field mask
      {" 12.5", kFieldMask, "    12.50"},
      {" .005", kFieldMask, "     0.01"},
      {" .004", kFieldMask, "     0.00"},
      {" 9.995", kFieldMask, "    10.00"},
      {"-5", kFieldMask, "    -5.00"},
      {" 123456.78", kFieldMask, "123456.78"},
      {" 1234567.89", kFieldMask, "%34567.89"},
      {" 999999.995", kFieldMask, "%00000.00"},
      {"-123456.78", kFieldMask, "%23456.78"},
      // the money mask: floating dollar, sign left of it, overflow
      {" 0", kMoneyMask, "      $0.00"},
      {" .05", kMoneyMask, "      $0.05"},
      {" 12.5", kMoneyMask, "     $12.50"},
      {" 1234.567", kMoneyMask, "   $1234.57"},
      {" 99.999", kMoneyMask, "    $100.00"},
      {"-12.34", kMoneyMask, "    -$12.34"},
      {"-.004", kMoneyMask, "      $0.00"},
      {" 1234567.89", kMoneyMask, "$1234567.89"},
      {" 12345678.9", kMoneyMask, "%2345678.90"},
      {"-1234567.89", kMoneyMask, "%1234567.89"},
      {" 9999999.995", kMoneyMask, "%0000000.00"},
      {" 1.234568E+07", kMoneyMask, "%2345680.00"},
      {" 1.5E+02", kMoneyMask, "    $150.00"},
      // the wide mask
      {" 1234.5", kWideMask, "          $1234.50"},
      {" 1D+15", kWideMask, "%00000000000000.00"},
      {" 12345678901234.56", kWideMask, "$12345678901234.56"},
      {"-12345678901234.56", kWideMask, "%12345678901234.56"},
      {" 99999999999999.995", kWideMask, "%00000000000000.00"},
      // text that holds no number
      {"", kMoneyMask, "%%%%%%%%%%%"},
      {" abc", kFieldMask, "%%%%%%%%%"},
      // the other mask features
      {" 1234567.5", "**$#,######.##", "*$1,234,567.50"},
      {" 12", "+##.#", "+12.0"},
  };
  for (auto [decimal, mask, text] : kCases) {
    EXPECT_EQ(FormatWithMask(decimal, mask), text) << '"' << decimal << "\" in " << mask;
  }
}

TEST(Money, MoneyText) {
  constexpr CentsCase kCases[] = {
      {0, kMoneyMask, "      $0.00"},          {5, kMoneyMask, "      $0.05"},
      {1250, kFieldMask, "    12.50"},          {-1234, kMoneyMask, "    -$12.34"},
      {2147483647, kMoneyMask, "%1474836.47"},  {2147483647, kWideMask, "      $21474836.47"},
      {999999999, kFieldMask, "%99999.99"},     {123456789012345, kWideMask, " $1234567890123.45"},
      // Either side of the largest amount of 15 digits (past it, 15 significant digits round).
      {999999999999999, kWideMask, " $9999999999999.99"}, {-999999999999999, kWideMask, "-$9999999999999.99"},
      {1000000000000000, kWideMask, "$10000000000000.00"}, {-1000000000000001, kWideMask, "%10000000000000.00"},
  };
  for (auto [cents, mask, text] : kCases) EXPECT_EQ(MoneyText(cents, mask), text) << cents;
}

TEST(Money, EveryThirtyTwoBitAmountPrintsExactly) {
  // A stride through the whole 32-bit range plus the cents around each power of ten.
  auto expect = [](std::int64_t cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "$%" PRId64 ".%02" PRId64, cents / 100, cents % 100);
    ASSERT_EQ(encoding::TrimLeft(MoneyText(cents, kWideMask)), buf) << cents;
  };
  for (std::int64_t c = 0; c <= INT32_MAX; c += 9973) expect(c);
  for (std::int64_t p = 10; p <= INT32_MAX; p *= 10) {
    for (std::int64_t c = p - 3; c <= p + 3; ++c) expect(c);
  }
  expect(INT32_MAX);
}

TEST(Money, BalanceIsExactWhereItFitsTheTenCellPanel) {
  struct Case {
    std::int64_t cents;
    std::string_view panel, exact;
  };
  constexpr Case kCases[] = {
      {0, "$0.00", "$0.00"},
      {-1234, "-$12.34", "-$12.34"},
      {12345678, "$123456.78", "$123456.78"},
      {12345665, "$123456.65", "$123456.65"},
      {20000005, "$200000.05", "$200000.05"},
      {16777225, "$167772.25", "$167772.25"},
      {300 * 99999LL, "$299997.00", "$299997.00"},
      {-9999999, "-$99999.99", "-$99999.99"},
      {-99999999, "-$1000000", "-$999999.99"},
      // too wide for the cents: whole dollars, rounded half away from zero, every digit kept
      {102345669, "$1023457", "$1023456.69"},
      {-102345649, "-$1023456", "-$1023456.49"},
      {99999999950, "$1000000K", "$999999999.50"},
      {-999999999950, "-$10000M", "-$9999999999.50"},
      {123456789012, "$1234568K", "$1234567890.12"},
      {INT64_MAX, "$92233720B", "$92233720368547758.07"},
      {INT64_MIN, "-$92234T", "-$92233720368547758.08"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(BalancePanelText(c.cents, 10), c.panel) << c.cents;
    EXPECT_EQ(BalanceText(c.cents), c.exact) << c.cents;
  }
}

}  // namespace
}  // namespace balanz::console
