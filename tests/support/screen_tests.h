// What the screen tests share: reads and comparisons of screen cells, and a small checkbook.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "tests/support/rig.h"

namespace balanz::test {

/* The code page 437 bytes of len cells of a row from col. */
inline std::string Bytes(const console::Screen& s, int row, int col, int len) {
  return s.RowBytes(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len));
}

/* The attribute letters (as RowAttrs gives them) of len cells of a row from col. */
inline std::string Attrs(const console::Screen& s, int row, int col, int len) {
  return s.RowAttrs(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(len));
}

/* Whether the screen shows the text anywhere; either way the message holds the screen, so that a
 * failing EXPECT_TRUE or EXPECT_FALSE prints what was shown. */
inline ::testing::AssertionResult Shows(const console::Screen& s, std::string_view text) {
  const bool shown = s.TextDump().find(text) != std::string::npos;
  return (shown ? ::testing::AssertionSuccess() : ::testing::AssertionFailure())
         << "\"" << text << "\" " << (shown ? "is" : "is not") << " on the screen:\n" << ScreenDump(s);
}

/* Both screens hold the same characters in the same colours. */
inline void ExpectSameScreen(const console::Screen& a, const console::Screen& b, const std::string& what) {
  EXPECT_EQ(a.TextDump(), b.TextDump()) << what;
  EXPECT_EQ(a.AttrDump(), b.AttrDump()) << what;
}

/* Six entries of the five kinds, two of them checks (records 2 and 4), each with a memo. */
inline std::vector<core::EntryRecord> MixedEntries() {
  return {Deposit("03-01-1994", 100000, "Pay"), Check(101, "Acme", "03-02-1994", 2500, "Rent"),
          ATM("03-03-1994", 4000, "Cash"), Check(102, "Grocer", "03-04-1994", 1234, "Food"),
          ServiceCharge("03-05-1994", 300, "Fee"), ETF("03-06-1994", 700, "Phone")};
}

}  // namespace balanz::test
