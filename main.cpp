// BALANZ! 3.1: a checkbook register for one checking account.
#include <cstdio>
#include <new>

#include "cli/command_line.h"
#include "program/program.h"

int main(int argc, char** argv) {
  // Out of memory before the register is up: the terminal is given back on the way out, nothing
  // has been written, and one line says so.
  try {
    const balanz::cli::Outcome next = balanz::cli::Run(argc, argv);
    return next.startRegister ? balanz::StartProgram(next.paths) : next.status;
  } catch (const std::bad_alloc&) {
    std::fputs("balanz: not enough memory to start\n", stderr);
    return 1;
  }
}
