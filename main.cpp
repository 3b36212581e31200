// BALANZ! 3.1: a checkbook register for one checking account.
#include "cli/command_line.h"
#include "program/program.h"

int main(int argc, char** argv) {
  const balanz::cli::Outcome next = balanz::cli::Run(argc, argv);
  return next.startRegister ? balanz::StartProgram(next.paths) : next.status;
}
