// The case of ASCII letters. File formats and the command line spell their keywords in either case;
// every other byte (UTF-8, the PC character set) is left as it is, whatever the locale.
#pragma once

#include <string>
#include <string_view>

namespace balanz::encoding {

/* The text with its ASCII letters in small (AsciiLower) or capital (AsciiUpper) letters. */
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace balanz::encoding
