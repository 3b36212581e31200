// The command line: the checkbook to open, the commands that run without the register, help and
// version. Nothing here touches the terminal.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string_view>
#include <utility>
#include <vector>

#include "core/paths.h"
#include "exchange/commands.h"

namespace balanz::cli {

using exchange::Status;

/* What main does next: start the register on paths, or end with status. */
struct Outcome {
  bool startRegister = false;
  Status status = Status::Done;
  core::Paths paths;
  std::vector<std::filesystem::path> folders;  // for the register: the folders to make (FoldersToMake)
  bool named = false;                          // the checkbook was named on the command line

  /* The outcome of a line that ends with status and starts no register. */
  static Outcome Ending(Status status) {
    Outcome outcome;
    outcome.status = status;
    return outcome;
  }
};

/* The register's keys as --help lists them: each key's name and what it does, in the order of the
 * table the program's main loop dispatches by. */
using KeyList = std::vector<std::pair<std::string_view, std::string_view>>;
/* Gives the KeyList; given by the program, and called only for --help. */
using KeyRows = KeyList (*)();

/* Parses argv and runs what needs no terminal: help and version (Done, no file touched), a usage
 * error (one line and the hint on err, Usage, no file touched), export, import and reconcile on
 * the checkbook. Otherwise the outcome asks for the register, naming the folders it is to make;
 * nothing is made here. */
Outcome Run(int argc, const char* const* argv, const core::Environment& env, std::ostream& out, std::ostream& err,
            KeyRows keyRows = nullptr);

/* The same with the running program's environment, standard output and standard error; output
 * that cannot be written makes the status Failed. */
Outcome Run(int argc, const char* const* argv, KeyRows keyRows = nullptr);

}  // namespace balanz::cli
