// The export, import and reconcile commands on the program's command line: each command's
// options parsed into its options structure, then the command run on the checkbook.
//
// The parser is the C library's getopt_long and the reports go through streams made when a
// command runs: nothing here has a static initialiser, so the register's own start (the same
// program file) neither runs nor pages in any of it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>

namespace balanz::exchange {

/* Whether a first argument names one of the commands. Inline, so that a plain start of the
 * register calls into none of the commands' code. */
inline bool IsSubcommand(std::string_view argument) {
  return argument == "export" || argument == "import" || argument == "reconcile";
}

/* "balanz COMMAND ..." parsed and run; the exit status (0 done, 1 refused, 2 a usage error).
 * A usage error prints one line and the hint to --help on err; --help prints the command's usage
 * on out. */
int RunCommandLine(int argc, char** argv, const std::filesystem::path& dataFile, std::ostream& out,
                   std::ostream& err);

/* The same on the process's standard output and error. */
int RunCommandLine(int argc, char** argv, const std::filesystem::path& dataFile);

}  // namespace balanz::exchange
