// What the password tests share: the records as the program file must show them, and file reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "core/atomic_file.h"

namespace balanz::test {

// Put together at run time here as well: only the built program must hold the record once, but
// no test binary needs it as one literal either.
inline const std::string kMarker = std::string("Invalid") + " Password";
inline const std::string kNoPassword = kMarker + "7158409617450986";
inline const std::string kAbc = kMarker + "AAEFB2213D8BDB6E";   // the digest of "ABC     "
inline const std::string kAbcd = kMarker + "823E0F403898A2E8";  // "ABCD    "
inline const std::string kAtoH = kMarker + "9AC2197D9258257B";  // "ABCDEFGH"

inline std::string ReadAll(const std::filesystem::path& p) {
  std::string s;
  core::ReadWholeFile(p, s);
  return s;
}

/* How often needle stands in haystack, overlaps included. */
inline std::size_t Count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

}  // namespace balanz::test
