#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "exchange/commands.h"

namespace balanz::cli {
namespace {

namespace fs = std::filesystem;
using exchange::Format;

/* Text from the environment or the command line, shown with its control characters as "?" so it
 * can never reach the terminal as a control sequence. */
std::string Shown(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

const std::map<std::string, Format> kExportFormats = {
    {"csv", Format::Csv}, {"qif", Format::Qif}, {"ofx", Format::Ofx}, {"journal", Format::Journal}};
const std::map<std::string, Format> kStatementFormats = {
    {"ofx", Format::Ofx}, {"qfx", Format::Qfx}, {"qif", Format::Qif}, {"csv", Format::Csv}};

/* The options of a CSV statement, shared by import and reconcile. */
void AddCsvOptions(CLI::App& command, exchange::CsvOptions& csv, bool& decimalComma, std::string& delimiter) {
  command.add_option("--date-column", csv.dateColumn);
  command.add_option("--payee-column", csv.payeeColumn);
  command.add_option("--memo-column", csv.memoColumn);
  command.add_option("--amount-column", csv.amountColumn);
  command.add_option("--debit-column", csv.debitColumn);
  command.add_option("--credit-column", csv.creditColumn);
  command.add_option("--check-column", csv.checkColumn);
  command.add_option("--date-order", csv.dateOrder)->check(CLI::IsMember({"mdy", "dmy", "ymd"}));
  command.add_flag("--decimal-comma", decimalComma);
  command.add_option("--delimiter", delimiter)->check(
      [](const std::string& v) { return v.size() == 1 || v == "\\t" || v == "tab" ? "" : "one character expected"; },
      "C");
}

char Delimiter(const std::string& text) {
  if (text.empty()) return 0;
  return text.size() == 1 ? text[0] : '\t';
}

void Usage(std::ostream& out) {
  out << "Usage: balanz [CHECKBOOK]\n"
         "       balanz [CHECKBOOK] export [--format csv|qif|ofx|journal] [--output FILE]\n"
         "       balanz [CHECKBOOK] import FILE [--format ofx|qfx|qif|csv] [--dry-run]\n"
         "                                      [CSV options]\n"
         "       balanz [CHECKBOOK] reconcile STATEMENT [--format ofx|qfx|qif|csv]\n"
         "                          [--balance AMOUNT --date MM-DD-YYYY] [CSV options]\n"
         "       balanz --help | --version\n";
}

/* The text of --help before the files in use, and after them. */
constexpr std::string_view kHelpHead = R"(
A full-screen, keyboard-only checkbook register for one checking account.
Without a command it opens the checkbook in the terminal (80 x 25 or larger).

Commands (they never take the terminal over):
  export               write every entry to standard output or to --output FILE
  import FILE          add a bank statement's new transactions to the checkbook
  reconcile STATEMENT  compare a bank statement with the checkbook

Options:
  CHECKBOOK            the checkbook to use instead of the usual one; its
                       settings are the file beside it named with .ini
  -h, --help           show this text and exit
  --version            show the version and exit
  --format FORMAT      the file's format (export: csv unless given; import
                       and reconcile: found from the file unless given)
  --output FILE        export: write FILE instead of standard output
  --dry-run            import: show what would be added, change nothing
  --balance AMOUNT     reconcile: the statement's ending balance, with --date
  --date MM-DD-YYYY    reconcile: the statement's date, with --balance
CSV options, for import and reconcile:
  --date-column N, --payee-column N, --memo-column N, --amount-column N,
  --debit-column N, --credit-column N, --check-column N
                       the column (its number or its header) of that field;
                       found by its usual header name unless given
  --date-order ORDER   mdy (unless given), dmy or ymd
  --decimal-comma      amounts are written with a decimal comma
  --delimiter C        the character between fields, \t or tab for a tab;
                       found from the header line unless given

Register keys:
  Up, Left / Down, Right   the entry above / below
  Home / End               the first / the last entry
  PgUp / PgDn              to the top / bottom of the page, then a page on
  Space                    leave the entry out of the balance, or count it
  Enter / Del              edit / delete the selected entry
  F2 F3 F4 F5 F6           new deposit, ATM withdrawal, check, service charge,
                           electronic transfer
  F7                       filters
  F8 F9 F10                totals: monthly credits, overall, monthly debits
  F1 / Alt+F1              help / about
  Alt+F2 / Alt+F10         configure / set the password
  Alt+Backspace            undo the last change of this run (again: earlier)
  Ctrl+Y, Alt+Shift+Backspace  redo
  Ctrl+F / Ctrl+G          find an entry by its text / find the next one
  / (or Alt, Alt+letter)   the pulldown menus
  Esc                      leave a dialog; on the register, end the program
  Ctrl+C / Ctrl+Z          end the program / suspend it
In a form Enter takes a field and Esc leaves without saving; Up or Down lists
earlier payees or memos. Menus and dialogs take the arrows, Enter and Esc.

Files: a copy of the program in a folder of its own keeps its checkbook and
settings beside itself; an installed program keeps each user's in
$XDG_DATA_HOME/balanz and $XDG_CONFIG_HOME/balanz (~/.local/share/balanz and
~/.config/balanz when unset). In use now:
)";

constexpr std::string_view kHelpTail = R"(
Environment:
  BALANZ_PRINTER       where the register is printed: lp:NAME (a print queue),
                       a device under /dev/ or a file; unset: the default queue
  XDG_DATA_HOME, XDG_CONFIG_HOME, HOME
                       where an installed program keeps the files
  TERM, LANG, LC_CTYPE, LC_ALL
                       how the screen is drawn

Exit status: 0 done; 1 a failure, told in one line on standard error, or a
statement that does not reconcile; 2 a usage error.

See balanz(1) for more.
)";

void Help(std::ostream& out, const core::Environment& env) {
  Usage(out);
  out << kHelpHead;
  std::string error;
  const core::Paths paths = core::DefaultPaths(env, error);
  if (!error.empty()) {
    out << "  (" << Shown(error) << ")\n";
  } else {
    out << "  checkbook  " << Shown(paths.data.string()) << "\n"
        << "  settings   " << Shown(paths.settings.string()) << "\n"
        << "  password   "
        << (paths.password.empty() ? "inside the program file " + Shown(paths.program.string())
                                   : Shown(paths.password.string()))
        << "\n";
  }
  out << kHelpTail;
}

}  // namespace

Outcome Run(int argc, const char* const* argv, const core::Environment& env, std::ostream& out, std::ostream& err) {
  // Help and version win wherever they stand before "--", whatever else the line holds, and
  // touch no file.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      Help(out, env);
      return {};
    }
    if (arg == "--version") {
      out << "balanz " << BALANZ_VERSION << "\n";
      return {};
    }
  }

  CLI::App app{"", "balanz"};
  app.set_help_flag();
  app.set_help_all_flag();
  std::string checkbook;
  app.add_option("CHECKBOOK", checkbook);
  app.require_subcommand(0, 1);

  exchange::ExportOptions exportOptions;
  std::string exportFormat = "csv";
  CLI::App* exportCommand = app.add_subcommand("export");
  exportCommand->add_option("--format", exportFormat)->check(CLI::IsMember({"csv", "qif", "ofx", "journal"}));
  exportCommand->add_option("--output", exportOptions.output);

  exchange::ImportOptions importOptions;
  std::string importFormat, importDelimiter;
  bool importComma = false;
  CLI::App* importCommand = app.add_subcommand("import");
  importCommand->add_option("FILE", importOptions.file)->required();
  importCommand->add_option("--format", importFormat)->check(CLI::IsMember({"ofx", "qfx", "qif", "csv"}));
  importCommand->add_flag("--dry-run", importOptions.dryRun);
  AddCsvOptions(*importCommand, importOptions.csv, importComma, importDelimiter);

  exchange::ReconcileOptions reconcileOptions;
  std::string reconcileFormat, reconcileDelimiter, balance, date;
  bool reconcileComma = false;
  CLI::App* reconcileCommand = app.add_subcommand("reconcile");
  reconcileCommand->add_option("STATEMENT", reconcileOptions.statement)->required();
  reconcileCommand->add_option("--format", reconcileFormat)->check(CLI::IsMember({"ofx", "qfx", "qif", "csv"}));
  CLI::Option* balanceOption = reconcileCommand->add_option("--balance", balance);
  CLI::Option* dateOption = reconcileCommand->add_option("--date", date);
  balanceOption->needs(dateOption);
  dateOption->needs(balanceOption);
  AddCsvOptions(*reconcileCommand, reconcileOptions.csv, reconcileComma, reconcileDelimiter);

  Outcome outcome;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    err << "balanz: " << Shown(e.what()) << "\nTry 'balanz --help' for more information.\n";
    outcome.status = 2;
    return outcome;
  }

  std::string error;
  outcome.paths = checkbook.empty() ? core::DefaultPaths(env, error) : core::CheckbookPaths(env, checkbook, error);
  if (!error.empty()) {
    err << "balanz: " << Shown(error) << "\n";
    outcome.status = 1;
    return outcome;
  }
  if (core::FileResult made = core::MakeFolders(env, outcome.paths); !made) {
    err << "balanz: " << Shown(made.error) << "\n";
    outcome.status = 1;
    return outcome;
  }

  const fs::path& data = outcome.paths.data;
  if (exportCommand->parsed()) {
    exportOptions.format = kExportFormats.at(exportFormat);
    outcome.status = exchange::RunExport(data, exportOptions, out, err);
  } else if (importCommand->parsed()) {
    if (!importFormat.empty()) importOptions.format = kStatementFormats.at(importFormat);
    if (importComma) importOptions.csv.decimalMark = ',';
    importOptions.csv.delimiter = Delimiter(importDelimiter);
    outcome.status = exchange::RunImport(data, importOptions, out, err);
  } else if (reconcileCommand->parsed()) {
    if (!reconcileFormat.empty()) reconcileOptions.format = kStatementFormats.at(reconcileFormat);
    if (reconcileComma) reconcileOptions.csv.decimalMark = ',';
    reconcileOptions.csv.delimiter = Delimiter(reconcileDelimiter);
    if (balanceOption->count() > 0) reconcileOptions.balance = balance;
    if (dateOption->count() > 0) reconcileOptions.date = date;
    outcome.status = exchange::RunReconcile(data, reconcileOptions, out, err);
  } else {
    outcome.startRegister = true;
  }
  return outcome;
}

Outcome Run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  std::string error;
  const core::Environment env = core::CurrentEnvironment(error);
  if (!error.empty()) {
    err << "balanz: " << Shown(error) << "\n";
    return {false, 1, {}};
  }
  return Run(argc, argv, env, out, err);
}

}  // namespace balanz::cli
