// The export, import and reconcile commands as subcommands of the program's command line: each
// command's options parsed into its options structure, then the command run on the checkbook.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

#include "exchange/commands.h"

namespace CLI {
class App;
}

namespace balanz::exchange {

/* The three subcommands, added to a command line; the options are bound to this object, so it
 * stays where it was made until the command has run. */
class Subcommands {
 public:
  explicit Subcommands(CLI::App& app);
  Subcommands(const Subcommands&) = delete;
  Subcommands& operator=(const Subcommands&) = delete;

  /* After a parse: whether one of the three was given. */
  bool Given() const;
  /* Runs the one given; its exit status (0 done, 1 refused, 2 a usage error). */
  int Run(const std::filesystem::path& dataFile, std::ostream& out, std::ostream& err);

 private:
  CLI::App* export_;
  CLI::App* import_;
  CLI::App* reconcile_;
  ExportOptions exportOptions_;
  ImportOptions importOptions_;
  ReconcileOptions reconcileOptions_;
  std::string importDelimiter_, reconcileDelimiter_;
  bool importDecimalComma_ = false, reconcileDecimalComma_ = false;
};

/* Whether a first argument names one of the commands. */
bool IsSubcommand(std::string_view argument);

/* "balanz COMMAND ..." parsed and run; a usage error prints one line and the hint to --help on
 * err and gives 2, --help prints the command's usage on out and gives 0. */
int RunCommandLine(int argc, const char* const* argv, const std::filesystem::path& dataFile, std::ostream& out,
                   std::ostream& err);

}  // namespace balanz::exchange
