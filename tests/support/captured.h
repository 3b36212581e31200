// Runs a program without a terminal and keeps what it wrote: for the tests of commands.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace balanz::test {

struct Captured {
  int status = -1;  // the exit code, or 128 + the signal that ended it
  std::string out, err;
};

/* Runs the program with these arguments in its own folder: standard input from /dev/null,
 * standard output and error on pipes, no terminal. */
Captured RunCaptured(const std::filesystem::path& program, const std::vector<std::string>& args = {});

}  // namespace balanz::test
