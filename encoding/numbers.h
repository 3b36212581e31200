// Whole numbers as decimal text, appended straight to the text being made: a large export or
// state file writes a million of them.
#pragma once

#include <cstdint>
#include <string>

namespace balanz::encoding {

/* Appends the number: "-" before a negative one, every digit and no padding. */
void AppendNumber(std::string& out, std::int64_t value);

/* Appends the last `width` digits of a number from 0 on, with leading zeros ("03", "1994"). */
void AppendDigits(std::string& out, int value, int width);

}  // namespace balanz::encoding
