#include "cli/commands.h"

#include <algorithm>

// The parser's headers as the build copies them: they never include <iostream> (CMakeLists.txt).
#include <CLI/CLI.hpp>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/import_folders.h"
#include "core/state.h"
#include "encoding/ascii.h"
#include "encoding/visible.h"

namespace balanz::cli {
namespace {

using exchange::Format;

// ---------------------------------------------------------------------------------------------
// The table

/* A format named on the command line, the parser having checked the name; made when asked, so
 * that no table is built at start-up. */
Format FormatNamed(const std::string& name, Format unnamed) {
  if (name.empty()) return unnamed;
  static const std::map<std::string, Format> kFormats = {{"csv", Format::Csv},
                                                         {"qif", Format::Qif},
                                                         {"ofx", Format::Ofx},
                                                         {"qfx", Format::Qfx},
                                                         {"journal", Format::Journal}};
  return kFormats.at(name);
}

/* How the CSV options of the request read a statement. */
exchange::CsvOptions CsvOf(const Request& r) {
  exchange::CsvOptions csv = r.csv;
  if (r.decimalComma) csv.decimalMark = ',';
  csv.delimiter = r.delimiter.empty() ? 0 : r.delimiter.size() == 1 ? r.delimiter[0] : '\t';
  return csv;
}

Status RunExport(const Request& r, const core::Paths& paths, Output& io) {
  exchange::ExportOptions options;
  options.format = FormatNamed(r.format, Format::Csv);
  // "-" and the names of standard output are standard output, never a file of that name.
  const bool standard =
      r.output == "-" || r.output == "/dev/stdout" || r.output == "/dev/fd/1" || r.output == "/proc/self/fd/1";
  options.output = standard ? std::filesystem::path() : std::filesystem::path(r.output);
  exchange::OwnFiles own = {{paths.program, "the program file"},
                            {paths.settings, "the checkbook's settings file"},
                            {core::StatePathFor(paths.data), "the checkbook's state file"}};
  if (!paths.password.empty()) own.push_back({paths.password, "the checkbook's password file"});
  return exchange::RunExport(paths.data, options, io.Out(), io.Err(), own);
}

Status RunImport(const Request& r, const core::Paths& paths, Output& io) {
  exchange::ImportOptions options;
  options.file = r.file;
  options.format = FormatNamed(r.format, Format::Auto);
  options.dryRun = r.dryRun;
  options.account = r.account;
  options.csv = CsvOf(r);
  return exchange::RunImport(paths.data, options, io.Out(), io.Err());
}

Status RunReconcile(const Request& r, const core::Paths& paths, Output& io) {
  exchange::ReconcileOptions options;
  options.statement = r.file;
  options.format = FormatNamed(r.format, Format::Auto);
  if (r.balanceGiven) options.balance = r.balance;
  if (r.dateGiven) options.date = r.date;
  options.mark = r.mark;
  options.account = r.account;
  options.csv = CsvOf(r);
  return exchange::RunReconcile(paths.data, options, io.Out(), io.Err());
}

using App = CLI::App;
using Opt = CLI::Option;
using Csv = exchange::CsvOptions;

/* The binders of the table: an option's value, or a flag, put in its field of the request (or of
 * the request's CSV options). */
template <auto field>
Opt* Value(App& c, const std::string& n, Request& r) { return c.add_option(n, r.*field); }
template <auto field>
Opt* CsvValue(App& c, const std::string& n, Request& r) { return c.add_option(n, r.csv.*field); }
template <auto field>
Opt* Flag(App& c, const std::string& n, Request& r) { return c.add_flag(n, r.*field); }
template <auto field>
Opt* CsvFlag(App& c, const std::string& n, Request& r) { return c.add_flag(n, r.csv.*field); }
/* A value whose option may be given with an empty one: `given` tells that it was given at all. */
template <auto field, auto given>
Opt* NotedValue(App& c, const std::string& n, Request& r) {
  return c.add_option(n, r.*field)->each([&r](const std::string&) { r.*given = true; });
}

/* The check of --delimiter: one character, or "\\t" or "tab" for a tab. */
std::string OneCharacter(const std::string& v) {
  return v.size() == 1 || v == "\\t" || v == "tab" ? "" : "one character expected";
}

constexpr Option kStatementFormat{"--format", "FORMAT", "ofx|qfx|qif|csv", "",
                                  "the statement's format; found from the file unless given",
                                  Value<&Request::format>};
constexpr Option kAccount{"--account", "NUMBER", "", "", "the account to read of a file that holds several",
                          Value<&Request::account>};
constexpr Option kEncoding{"--encoding", "NAME", "utf-8|windows-1252", "",
                           "QIF and CSV: the file's characters; found from the file unless given",
                           CsvValue<&Csv::encoding>};

constexpr Option kExportOptions[] = {
    {"--format", "FORMAT", "csv|qif|ofx|journal", "", "the format to write; csv unless given", Value<&Request::format>},
    {"--output", "FILE", "", "", "write FILE instead of standard output", Value<&Request::output>},
};

constexpr Option kImportOptions[] = {
    {"FILE", "", "", "", "the bank statement", Value<&Request::file>},
    kStatementFormat,
    {"--dry-run", "", "", "", "show what would be added, change nothing", Flag<&Request::dryRun>},
    kAccount,
    kEncoding,
};

constexpr Option kReconcileOptions[] = {
    {"STATEMENT", "", "", "", "the bank statement", Value<&Request::file>},
    kStatementFormat,
    {"--balance", "AMOUNT", "", "--date", "the statement's ending balance, with --date",
     NotedValue<&Request::balance, &Request::balanceGiven>},
    {"--date", "MM-DD-YYYY", "", "--balance", "the statement's date, with --balance",
     NotedValue<&Request::date, &Request::dateGiven>},
    {"--mark", "", "", "", "when it reconciles, mark the entries it holds reconciled and keep its balance",
     Flag<&Request::mark>},
    kAccount,
    kEncoding,
};

constexpr std::string_view kColumnHelp =
    "the column (its number or its header) of that field; found by its usual header name unless given";

constexpr Option kCsvOptions[] = {
    {"--date-column", "N", "", "", kColumnHelp, CsvValue<&Csv::dateColumn>},
    {"--payee-column", "N", "", "", kColumnHelp, CsvValue<&Csv::payeeColumn>},
    {"--memo-column", "N", "", "", kColumnHelp, CsvValue<&Csv::memoColumn>},
    {"--amount-column", "N", "", "", kColumnHelp, CsvValue<&Csv::amountColumn>},
    {"--debit-column", "N", "", "", kColumnHelp, CsvValue<&Csv::debitColumn>},
    {"--credit-column", "N", "", "", kColumnHelp, CsvValue<&Csv::creditColumn>},
    {"--check-column", "N", "", "", kColumnHelp, CsvValue<&Csv::checkColumn>},
    {"--date-order", "ORDER", "mdy|dmy|ymd", "", "the order of day, month and year; mdy unless given",
     CsvValue<&Csv::dateOrder>},
    {"--decimal-comma", "", "", "", "amounts are written with a decimal comma", Flag<&Request::decimalComma>},
    {"--delimiter", "C", "", "",
     "the character between fields, \\t or tab for a tab; found from the header line unless given",
     [](App& c, const std::string& n, Request& r) -> Opt* {
       return c.add_option(n, r.delimiter)->check(OneCharacter, "C");
     }},
    {"--no-header", "", "", "", "the first row is a transaction, not a header", CsvFlag<&Csv::noHeader>},
    {"--skip", "N", "", "", "leave out the N lines above the header",
     [](App& c, const std::string& n, Request& r) -> Opt* {
       return c.add_option(n, r.csv.skip)->check(CLI::Range(0, 1000000));
     }},
};

constexpr Option kLineOptions[] = {
    {"CHECKBOOK", "", "", "",
     "the checkbook to use instead of the usual one; its settings are the file beside it named with .ini",
     Value<&Request::checkbook>},
    {"-h, --help", "", "", "", "show this text and exit", nullptr},
    {"--version", "", "", "", "show the version and exit", nullptr},
};

constexpr Command kCommands[] = {
    {"export", "write every entry to standard output or to --output FILE", kExportOptions, false, RunExport},
    {"import", "add a bank statement's new transactions to the checkbook", kImportOptions, true, RunImport},
    {"reconcile", "compare a bank statement with the checkbook", kReconcileOptions, true, RunReconcile},
};

// ---------------------------------------------------------------------------------------------
// The parser

std::vector<std::string> Choices(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t bar = std::min(text.find('|', at), text.size());
    out.emplace_back(text.substr(at, bar - at));
    at = bar + 1;
  }
  return out;
}

/* Declares the options to the parser; operands are required when told. */
void Declare(App& command, std::span<const Option> options, Request& request, bool operandsRequired) {
  for (const Option& o : options) {
    if (!o.bind) continue;
    Opt* option = o.bind(command, std::string(o.name), request);
    if (o.IsOperand() && operandsRequired) option->required();
    if (!o.choices.empty()) option->check(CLI::IsMember(Choices(o.choices)));
  }
  for (const Option& o : options)
    if (!o.needs.empty()) command.get_option(std::string(o.name))->needs(command.get_option(std::string(o.needs)));
}

bool IsCommandName(std::string_view word) {
  for (const Command& c : kCommands)
    if (word == c.name) return true;
  return false;
}

/* The option or operand of that name in any command's table, or nullptr. */
const Option* OptionNamed(std::string_view name, const Command** of = nullptr) {
  for (const Command& c : kCommands)
    for (const Option& o : c.options)
      if (o.name == name) {
        if (of) *of = &c;
        return &o;
      }
  for (const Option& o : kCsvOptions)
    if (o.name == name) return &o;
  return nullptr;
}

/* "a", "a and b", "a, b and c"; with " or " for the last: "a, b or c". */
std::string Listed(const std::vector<std::string>& words, std::string_view last = " and ") {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += i + 1 == words.size() ? last : ", ";
    out += words[i];
  }
  return out;
}

/* "csv, qif, ofx or journal" of the message's "{csv,qif,ofx,journal}"; empty when it has none. The
 * parser's own list, as the same option may take other values in another command. */
std::string ChoiceList(const std::string& message) {
  const std::size_t open = message.find('{'), close = message.rfind('}');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  std::string inner = message.substr(open + 1, close - open - 1);
  for (char& c : inner)
    if (c == ',') c = '|';
  return Listed(Choices(inner), " or ");
}

/* The words of the line that the parser's list of unexpected words names, in the line's order (the
 * parser lists them in either order); the list as one word when the line's words do not make it. */
std::vector<std::string> Unexpected(const std::string& words, std::span<const std::string_view> line) {
  std::vector<std::string> found;
  std::size_t size = 0;
  for (std::string_view word : line) {
    if (word.empty() || std::find(found.begin(), found.end(), word) != found.end()) continue;
    if ((" " + words + " ").find(" " + std::string(word) + " ") == std::string::npos) continue;
    found.emplace_back(word);
    size += word.size() + (found.size() > 1 ? 1 : 0);
  }
  if (found.empty() || size != words.size()) return {words};
  return found;
}

// Each of the parser's messages that the command line words plainly: the plain words when the
// message is of its kind, else nothing.

/* "--output: 1 required TEXT missing": "--output needs a value: FILE". */
std::optional<std::string> MissingValue(const std::string& message) {
  const std::size_t colon = message.find(": 1 required ");
  if (colon == std::string::npos || !message.ends_with(" missing")) return std::nullopt;
  const std::string name = message.substr(0, colon);
  const Option* o = OptionNamed(name);
  if (const std::string choices = ChoiceList(message); !choices.empty()) return name + " needs a value: " + choices;
  if (o && !o->value.empty()) return name + " needs a value: " + std::string(o->value);
  return name + " needs a value";
}

/* "--format: xml not in {csv,qif}": "--format takes csv or qif, not xml". */
std::optional<std::string> NotAChoice(const std::string& message) {
  const std::size_t at = message.find(" not in {");
  if (at == std::string::npos || !message.ends_with("}")) return std::nullopt;
  const std::size_t colon = message.find(": ");
  if (colon == std::string::npos || colon >= at) return std::nullopt;
  const std::string name = message.substr(0, colon), given = message.substr(colon + 2, at - colon - 2);
  const std::string choices = ChoiceList(message);
  if (choices.empty()) return std::nullopt;
  return name + " takes " + choices + ", not " + given;
}

/* "The following arguments were not expected: c b": "b and c were not expected here", or "-o is not
 * an option here" when one of them is an option. */
std::optional<std::string> NotExpected(const std::string& message, std::span<const std::string_view> line) {
  for (std::string_view head :
       {"The following argument was not expected: ", "The following arguments were not expected: "}) {
    if (!message.starts_with(head)) continue;
    const std::vector<std::string> words = Unexpected(message.substr(head.size()), line);
    // An unknown option comes first: the words after it are most likely its value.
    for (const std::string& w : words)
      if (w.size() > 1 && w.starts_with('-')) return w + " is not an option here";
    return Listed(words) + (words.size() > 1 ? " were not expected here" : " was not expected here");
  }
  return std::nullopt;
}

/* "--output: At Most 1 required but received 2": "--output may be given only once". */
std::optional<std::string> GivenTwice(const std::string& message) {
  const std::size_t at = message.find(": At Most 1 required but received ");
  if (at == std::string::npos) return std::nullopt;
  return message.substr(0, at) + " may be given only once";
}

/* "--skip: Value abc not in range 0 to 1000000": "--skip takes a number from 0 to 1000000, not abc". */
std::optional<std::string> OutOfRange(const std::string& message) {
  constexpr std::string_view kValue = ": Value ", kRange = " not in range ";
  const std::size_t at = message.find(kValue);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t range = message.find(kRange, at);
  if (range == std::string::npos) return std::nullopt;
  return message.substr(0, at) + " takes a number from " + message.substr(range + kRange.size()) + ", not " +
         message.substr(at + kValue.size(), range - at - kValue.size());
}

/* "FILE is required": "import needs FILE: the bank statement". */
std::optional<std::string> MissingOperand(const std::string& message) {
  constexpr std::string_view kRequired = " is required";
  if (!message.ends_with(kRequired)) return std::nullopt;
  const std::string name = message.substr(0, message.size() - kRequired.size());
  const Command* command = nullptr;
  const Option* o = OptionNamed(name, &command);
  if (!o || !command) return std::nullopt;
  return std::string(command->name) + " needs " + name + ": " + std::string(o->help);
}

/* "--balance requires --date": "--balance needs --date as well". */
std::optional<std::string> NeedsAnother(const std::string& message) {
  constexpr std::string_view kRequires = " requires ";
  const std::size_t at = message.find(kRequires);
  if (at == std::string::npos || message.find(' ') != at) return std::nullopt;
  return message.substr(0, at) + " needs " + message.substr(at + kRequires.size()) + " as well";
}

/* The parser's message of a usage error in plain words, with the names the table gives the values;
 * a message it does not know stays as it is. */
std::string PlainWords(const std::string& message, std::span<const std::string_view> line) {
  if (auto words = MissingValue(message)) return *words;
  if (auto words = NotAChoice(message)) return *words;
  if (auto words = NotExpected(message, line)) return *words;
  if (auto words = GivenTwice(message)) return *words;
  if (auto words = OutOfRange(message)) return *words;
  if (auto words = MissingOperand(message)) return *words;
  if (auto words = NeedsAnother(message)) return *words;
  return message;
}

/* Why the first word of a line looks like a mistyped command rather than a checkbook ("help",
 * "version", a command in capitals); empty when it does not. A checkbook named so needs a folder
 * in front ("./help"). */
std::string MistakenCommand(std::string_view first) {
  const std::string lower = encoding::AsciiLower(first);
  if (lower == "help" || lower == "version")
    return std::string(first) + " is not a command; to see the " + lower + ", use --" + lower;
  for (const Command& c : kCommands)
    if (lower == c.name && first != c.name)
      return std::string(first) + " is not a command; commands are in small letters: " + std::string(c.name);
  return {};
}

/* A usage error told in one line and the hint to the help: nothing runs. */
Outcome UsageError(const std::string& why, Output& io) {
  io.Err() << "balanz: " << encoding::VisibleText(why) << "\nTry 'balanz --help' for more information.\n";
  return Outcome::Ending(Status::Usage);
}

}  // namespace

std::string NamedCheckbook(int argc, const char* const* argv) {
  if (argc < 2) return {};
  const std::string_view first = argv[1];
  if (first.starts_with('-') || IsCommandName(first)) return {};
  return std::string(first);
}

Outcome RunLine(int argc, const char* const* argv, const core::Environment& env, Output& io) {
  if (std::string why = MistakenCommand(argv[1]); !why.empty()) return UsageError(why, io);
  Request request;
  App app{"", "balanz"};
  app.set_help_flag();
  app.set_help_all_flag();
  Declare(app, kLineOptions, request, false);
  app.require_subcommand(0, 1);
  std::vector<App*> commands;
  for (const Command& c : kCommands) {
    App* command = app.add_subcommand(std::string(c.name));
    Declare(*command, c.options, request, true);
    if (c.csvOptions) Declare(*command, kCsvOptions, request, true);
    commands.push_back(command);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const std::vector<std::string_view> line(argv + 1, argv + argc);
    return UsageError(PlainWords(e.what(), line), io);
  }

  Outcome outcome = RegisterOn(env, request.checkbook, io);
  if (outcome.status != Status::Done) return outcome;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (!commands[i]->parsed()) continue;
    outcome.startRegister = false;
    // What imports ended by a kill left of the user's bank data goes before any command runs.
    core::RemoveEndedImportFolders();
    outcome.status = kCommands[i].run(request, outcome.paths, io);
  }
  return outcome;
}

std::span<const Command> Commands() { return kCommands; }
std::span<const Option> CsvOptions() { return kCsvOptions; }
std::span<const Option> LineOptions() { return kLineOptions; }

}  // namespace balanz::cli
