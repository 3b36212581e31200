// BALANZ! 3.1: a checkbook register for one checking account.
#include <iostream>

#include "cli/command_line.h"
#include "program/program.h"

int main(int argc, char** argv) {
  const balanz::cli::Outcome next = balanz::cli::Run(argc, argv, std::cout, std::cerr);
  std::cout.flush();
  return next.startRegister ? balanz::StartProgram(next.paths) : next.status;
}
