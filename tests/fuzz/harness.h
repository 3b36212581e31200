// Shared pieces of the fuzz targets: a scratch folder and a headless run of the whole program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace balanz::fuzz {

/* A folder for this process's files, on a memory file system where there is one. */
const std::filesystem::path& ScratchDir();

/* Writes bytes to a file, replacing it. */
void WriteFile(const std::filesystem::path& p, std::string_view bytes);

/* Runs the program headless on these files and keys (Escs follow); aborts when it does not end. */
void RunProgramOnce(std::string_view dataBytes, std::string_view settingsText,
                    const std::vector<console::KeyCode>& keys);

/* One script step from one fuzz byte: the keys and pauses a person could type. */
void AppendKeysForByte(std::uint8_t b, std::vector<console::KeyCode>& keys);

}  // namespace balanz::fuzz

namespace balanz::exchange {
enum class Format;
}

namespace balanz::fuzz {

/* Imports the bytes as a statement of the given format into a small checkbook, twice: a refused
 * import leaves the checkbook as it was, an import adds entries at the end and changes nothing
 * before them, and the same file again adds nothing. Aborts when any of that fails. */
void ImportTwice(std::string_view statement, exchange::Format format);

}  // namespace balanz::fuzz
