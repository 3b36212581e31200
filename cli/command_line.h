// The command line: the checkbook to open, the commands that run without the register, help and
// version. Nothing here touches the terminal.
#pragma once

#include <iosfwd>

#include "core/paths.h"

namespace balanz::cli {

/* What main does next: start the register on paths, or end with status. */
struct Outcome {
  bool startRegister = false;
  int status = 0;  // 0 done, 1 a failure (told on err), 2 a usage error (told on err)
  core::Paths paths;
};

/* Parses argv and runs what needs no terminal: help and version (status 0, no file touched), a
 * usage error (one line and the hint on err, status 2, no file touched), export, import and
 * reconcile on the checkbook. Otherwise the folders of the checkbook's files are made when the
 * program keeps them in the user's folders, and the outcome asks for the register. */
Outcome Run(int argc, const char* const* argv, const core::Environment& env, std::ostream& out, std::ostream& err);

/* The same with the running program's environment, standard output and standard error; output
 * that cannot be written makes the status 1. */
Outcome Run(int argc, const char* const* argv);

}  // namespace balanz::cli
