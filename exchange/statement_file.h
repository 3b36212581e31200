// Reading a bank statement file for a command: its format found, its reader run, every problem
// listed with the file's name, and the command's options checked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "exchange/bank.h"
#include "exchange/commands.h"

namespace balanz::exchange {

/* The register adds entries up to this many. */
inline constexpr std::int64_t kAddingLimit = 2000;

/* The format of a statement from its content, then from its file name's extension. */
Format DetectFormat(const std::filesystem::path& file, const std::string& bytes);
/* "CSV", "QIF", "OFX", "QFX": the format's name in reports. */
const char* FormatName(Format f);

/* How a command reads its statement file. */
struct StatementRequest {
  const std::filesystem::path& file;
  Format format;
  const CsvOptions& csv;
  const std::string& account;  // --account, or empty
};

/* Reads a statement file whole; false, with the reasons on err, when it cannot be used. `refused`
 * ("; nothing imported", or empty) follows a file that cannot be read on the same line, and stands
 * on a line of its own, without its "; ", after the list of a file's problems. `used` is the format
 * it was read as. */
bool ReadStatement(const StatementRequest& request, Statement& st, Format& used, std::string_view refused,
                   std::ostream& err);

/* The options of a command that reads a statement; false (with the reason on err) for a usage error. */
bool StatementOptionsValid(const char* command, Format format, const CsvOptions& csv, std::ostream& err);

}  // namespace balanz::exchange
