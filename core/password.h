// The password store: a 32-byte record inside the program file, a marker and the password's digest.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/atomic_file.h"

namespace balanz::core {

inline constexpr std::size_t kPasswordRecordSize = 32;
inline constexpr std::size_t kPasswordMarkerSize = 16;
/* A password is at most this many letters; shorter ones are blank-padded to this length. */
inline constexpr std::size_t kPasswordLetters = 8;

/* The 16 characters that open the record and find it in the program file. Assembled at run time:
 * the program file holds these characters only once, in the record itself. */
std::string PasswordMarker();
/* The 16 characters that stand for "no password". */
std::string NoPasswordValue();
/* The record as the program is built: the marker and NoPasswordValue (assembled at run time). */
std::string NoPasswordRecord();

/* The record as it stands in this program's initialised data, read at run time. */
std::string BuiltInPasswordRecord();

/* The PasswordValue of the typed letters (upper case A-Z): the first 8 bytes of the SHA-256
 * digest of the letters blank-padded to 8, as 16 upper-case hexadecimal digits; nothing typed
 * gives NoPasswordValue. Empty text when the digest cannot be computed. */
std::string PasswordValue(std::string_view letters);
/* The marker followed by PasswordValue(letters); empty when there is no value. */
std::string PasswordRecordFor(std::string_view letters);
/* Whether the record holds a password (it differs from NoPasswordRecord). */
bool IsPasswordSet(std::string_view record);

/* Puts the record into the program file at the last place where the marker stands, all other
 * bytes unchanged. The file is replaced as a whole (a complete copy beside it with the same mode
 * and owner, flushed, renamed over it), since a running program's file cannot be opened for
 * writing; on failure the file is unchanged and the error says why. */
FileResult WritePasswordRecord(const std::filesystem::path& program, std::string_view record);

/* The record kept in a private file beside a checkbook (for a program file that is installed):
 * the 32 bytes alone. A missing file holds NoPasswordRecord; a file that cannot be read or holds
 * anything but a record fails with the reason, and then *record is a set password that no typed
 * text opens, so that a damaged file never opens the checkbook unprotected. */
FileResult ReadPasswordFile(const std::filesystem::path& path, std::string& record);
/* Replaces the file by the record, readable and writable by its owner only. */
FileResult WritePasswordFile(const std::filesystem::path& path, std::string_view record);

}  // namespace balanz::core
