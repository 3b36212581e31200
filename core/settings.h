// The user's preferences and the KEY=value text file that keeps them.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "core/atomic_file.h"

namespace balanz::core {

/* Preferences with their defaults. */
struct Settings {
  bool PersistentPasswords = true;          // the password is asked again while the program runs
  std::array<std::string, 5> BannerLines;   // already centred, at most 30 characters
  int MemoLimit = 30;                       // earlier memos the memo pick list collects, 10..50
  int PayedToLimit = 30;                    // earlier payees the payee pick list collects, 10..50
  std::string CheckView = "PAYED TO";       // "PAYED TO", "MEMO" or "P/M"

  bool operator==(const Settings&) const = default;
};

/* Reads the settings file over s; a missing or unreadable file changes nothing. Keys are matched
 * without regard to case, unknown and malformed lines are skipped, a later line for a key replaces
 * an earlier one. Lines may end in CR LF, LF or CR, and may hold bytes of any value. A number too
 * large for 16 bits is stored as 0 so that the ranges replace it. */
void LoadSettings(const std::filesystem::path& path, Settings& s);

/* Limits outside 10..50 become 30; a check view other than the three known ones "PAYED TO". */
void ApplySettingRanges(Settings& s);

/* Rewrites the file with CR LF line ends: the banner lines of the old file as they were written,
 * then the four other settings. Crash-safe: the old file stays whole until the new one replaces
 * it. An old file that exists but cannot be read is not replaced, so its banner lines survive. */
FileResult SaveSettings(const std::filesystem::path& path, const Settings& s);

}  // namespace balanz::core
