// BALANZ! 3.1: a checkbook register for one checking account.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "console/printers.h"
#include "console/system_clock.h"
#include "console/terminal.h"
#include "core/paths.h"
#include "exchange/command_line.h"
#include "program/program.h"

int main(int argc, char** argv) {
  using namespace balanz;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "balanz: cannot find the program's own path: %s\n", ec.message().c_str());
    return 1;
  }
  const core::Paths paths = core::PathsForProgram(self);
  // The commands beside the register run without the terminal and leave the lock to import.
  if (argc > 1 && exchange::IsSubcommand(argv[1]))
    return exchange::RunCommandLine(argc, argv, paths.data);
  core::DataFile data;
  if (std::string err = OpenDataFile(paths, data); !err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  std::string err;
  auto term = console::TerminalConsole::Open(err);
  if (!term) {
    std::fprintf(stderr, "balanz: %s\n", err.c_str());
    return 1;
  }
  console::SystemClock clock;
  std::unique_ptr<console::Printer> printer = console::MakePrinter(std::getenv("BALANZ_PRINTER"));
  core::SystemFileSystem fs;
  return RunProgram(Platform{*term, clock, *printer, fs}, paths, std::move(data));
}
