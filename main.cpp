// BALANZ! 3.1: a checkbook register for one checking account.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "console/printers.h"
#include "console/system_clock.h"
#include "console/terminal.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "program/program.h"

namespace {

int Run() {
  using namespace balanz;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    std::fprintf(stderr, "balanz: cannot find the program's own path: %s\n", ec.message().c_str());
    return 1;
  }
  const core::Paths paths = core::PathsForProgram(self);
  core::DataFile data;
  // Messages name paths, which may hold any bytes: they reach the terminal as plain characters.
  if (std::string err = OpenDataFile(paths, data); !err.empty()) {
    std::fprintf(stderr, "%s\n", core::VisibleText(err).c_str());
    return 1;
  }
  std::string err;
  auto term = console::TerminalConsole::Open(err);
  if (!term) {
    std::fprintf(stderr, "balanz: %s\n", core::VisibleText(err).c_str());
    return 1;
  }
  console::SystemClock clock;
  std::unique_ptr<console::Printer> printer =
      console::MakePrinter(std::getenv("BALANZ_PRINTER"), {paths.data, paths.settings, paths.program});
  core::SystemFileSystem fs;
  return RunProgram(Platform{*term, clock, *printer, fs}, paths, std::move(data));
}

}  // namespace

int main() {
  // Out of memory before the register is up: the terminal is given back on the way out, nothing
  // has been written, and one line says so.
  try {
    return Run();
  } catch (const std::bad_alloc&) {
    std::fputs("balanz: not enough memory to start\n", stderr);
    return 1;
  }
}
