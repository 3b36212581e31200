// The program on the real terminal, clock, printer and file system.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "console/printers.h"
#include "console/system_clock.h"
#include "console/terminal.h"
#include "core/password.h"
#include "program/program.h"

namespace balanz {

int StartProgram(const core::Paths& paths) {
  core::DataFile data;
  if (std::string err = OpenDataFile(paths, data); !err.empty()) {
    std::fprintf(stderr, "%s\n", err.c_str());
    return 1;
  }
  if (!paths.password.empty()) {
    std::string record;
    if (core::FileResult r = core::ReadPasswordFile(paths.password, record); !r) {
      std::fprintf(stderr, "balanz: cannot read the password file %s: %s\n", paths.password.c_str(), r.error.c_str());
      return 1;
    }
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

}  // namespace balanz
