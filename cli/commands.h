// The commands of the command line as one table: each command with its name, its operands and
// options and the function that runs it. The parser, the usage lines and --help are all made from
// the table, so none of them can tell of an option another lacks.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "cli/output.h"
#include "core/paths.h"
#include "exchange/commands.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace balanz::cli {

/* Everything a command line names, as the parser read it. */
struct Request {
  std::string checkbook;
  std::string format;           // as named; empty when not given
  std::filesystem::path file;   // import's FILE, reconcile's STATEMENT
  std::filesystem::path output;
  bool dryRun = false;
  bool mark = false;            // reconcile --mark
  std::string balance, date;
  bool balanceGiven = false, dateGiven = false;
  std::string account;
  exchange::CsvOptions csv;
  bool decimalComma = false;
  std::string delimiter;
};

/* One operand or option of a command. */
struct Option {
  std::string_view name;     // "--format", or an operand's name in capitals ("FILE")
  std::string_view value;    // what it takes, for the usage ("FORMAT"); empty for a flag or an operand
  std::string_view choices;  // the values allowed ("csv|qif"); empty when any value is
  std::string_view needs;    // an option that must come with this one; empty for none
  std::string_view help;     // what it is, for --help
  /* Declares it to the parser, bound to where its value goes in the request. */
  CLI::Option* (*bind)(CLI::App& command, const std::string& name, Request& request);

  bool IsOperand() const { return !name.starts_with('-'); }
};

struct Command {
  std::string_view name;
  std::string_view help;            // what it does, for --help
  std::span<const Option> options;  // its operands first
  bool csvOptions;                  // it takes the CSV options too
  exchange::Status (*run)(const Request& request, const core::Paths& paths, Output& io);
};

/* The commands; the options of a CSV statement, shared by import and reconcile; the options of
 * the whole line (the checkbook, help and version). */
std::span<const Command> Commands();
std::span<const Option> CsvOptions();
std::span<const Option> LineOptions();

/* "Usage: ..." with a line for each command; --help's whole text, with the files in use for env
 * (those of the checkbook when one is named) and the register's keys (the keys that do the same
 * on one line). */
void WriteUsage(std::ostream& out);
void WriteHelp(std::ostream& out, const core::Environment& env, const KeyList& keys, const std::string& checkbook = {});

/* The checkbook the line names, as the parser would take it: the first word when it is neither
 * an option nor a command. */
std::string NamedCheckbook(int argc, const char* const* argv);

/* Parses a line that names more than the program (and neither help nor version) and runs the
 * command it names; a usage error is told on io's error stream. */
Outcome RunLine(int argc, const char* const* argv, const core::Environment& env, Output& io);

/* The paths of the checkbook a line names, or of the usual one when it names none; the error text
 * says why there are none. */
core::Paths PathsNamed(const core::Environment& env, const std::string& checkbook, std::string& error);

/* The register's paths for the checkbook named (the usual one for none) and the folders to make
 * for them: the outcome of a line that names no command. */
Outcome RegisterOn(const core::Environment& env, const std::string& checkbook, Output& io);

}  // namespace balanz::cli
