#include "exchange/command_line.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <map>
#include <ostream>

namespace balanz::exchange {
namespace {

const std::map<std::string, Format> kExportFormats = {
    {"csv", Format::Csv}, {"qif", Format::Qif}, {"ofx", Format::Ofx}, {"journal", Format::Journal}};
const std::map<std::string, Format> kStatementFormats = {
    {"ofx", Format::Ofx}, {"qfx", Format::Qfx}, {"qif", Format::Qif}, {"csv", Format::Csv}};

// --format: one of the names, in any case.
void AddFormat(CLI::App& command, Format& format, const std::map<std::string, Format>& names, const char* help) {
  std::string list;
  for (const auto& [name, f] : names) list += (list.empty() ? "" : "|") + name;
  command
      .add_option_function<std::string>(
          "--format",
          [&format, &names](const std::string& text) {
            std::string lower = text;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            format = names.at(lower);
          },
          help)
      ->type_name(list)
      ->check(CLI::Validator(
          [&names, list](std::string& text) {
            std::string lower = text;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return names.count(lower) ? std::string() : "takes " + list;
          },
          ""));
}

void AddStatementFormat(CLI::App& command, Format& format) {
  AddFormat(command, format, kStatementFormats, "The statement's format (found from the file when not given)");
}

// The options that say how a CSV statement is read.
void AddCsvOptions(CLI::App& command, CsvOptions& csv, std::string& delimiter, bool& decimalComma) {
  const char* group = "CSV statements";
  auto column = [&](const char* name, std::string& into, const char* what) {
    command.add_option(name, into, std::string("The column of the ") + what + " (header name or number from 1)")
        ->type_name("COLUMN")
        ->group(group);
  };
  column("--date-column", csv.dateColumn, "date");
  column("--payee-column", csv.payeeColumn, "payee or description");
  column("--memo-column", csv.memoColumn, "memo");
  column("--amount-column", csv.amountColumn, "signed amount");
  column("--debit-column", csv.debitColumn, "money out");
  column("--credit-column", csv.creditColumn, "money in");
  column("--check-column", csv.checkColumn, "check number");
  command.add_option("--date-order", csv.dateOrder, "The order of the dates' day, month and year")
      ->type_name("mdy|dmy|ymd")
      ->check(CLI::IsMember({"mdy", "dmy", "ymd"}).description(""))
      ->group(group);
  command.add_flag("--decimal-comma", decimalComma, "Amounts are written 1.234,56")->group(group);
  command.add_option("--delimiter", delimiter, "The field delimiter (found from the header when not given)")
      ->type_name("CHAR|tab")
      ->check(CLI::Validator(
          [](std::string& s) { return s.size() == 1 || s == "tab" ? std::string() : "one character or \"tab\""; },
          ""))
      ->group(group);
}

void ApplyCsv(CsvOptions& csv, const std::string& delimiter, bool decimalComma) {
  if (!delimiter.empty()) csv.delimiter = delimiter == "tab" ? '\t' : delimiter[0];
  if (decimalComma) csv.decimalMark = ',';
}

}  // namespace

Subcommands::Subcommands(CLI::App& app) {
  export_ = app.add_subcommand("export", "Write every entry of the checkbook in another program's format");
  AddFormat(*export_, exportOptions_.format, kExportFormats, "The format written (csv when not given)");
  export_->add_option("-o,--output", exportOptions_.output, "The file written (standard output when not given)")
      ->type_name("FILE");

  import_ = app.add_subcommand("import", "Add a bank download's new transactions to the checkbook");
  import_->add_option("FILE", importOptions_.file, "The bank's OFX, QFX, QIF or CSV file")
      ->type_name("")
      ->required();
  AddStatementFormat(*import_, importOptions_.format);
  import_->add_flag("-n,--dry-run", importOptions_.dryRun, "Show what would be added and what matched; change nothing");
  AddCsvOptions(*import_, importOptions_.csv, importDelimiter_, importDecimalComma_);

  reconcile_ = app.add_subcommand("reconcile", "Tie a bank statement to the register");
  reconcile_->add_option("STATEMENT", reconcileOptions_.statement, "The statement's OFX, QFX, QIF or CSV file")
      ->type_name("")
      ->required();
  AddStatementFormat(*reconcile_, reconcileOptions_.format);
  reconcile_->add_option("--balance", reconcileOptions_.balance, "The statement's ending balance")
      ->type_name("AMOUNT");
  reconcile_->add_option("--date", reconcileOptions_.date, "The date of the ending balance")
      ->type_name("MM-DD-YYYY");
  AddCsvOptions(*reconcile_, reconcileOptions_.csv, reconcileDelimiter_, reconcileDecimalComma_);
}

bool Subcommands::Given() const { return export_->parsed() || import_->parsed() || reconcile_->parsed(); }

int Subcommands::Run(const std::filesystem::path& dataFile, std::ostream& out, std::ostream& err) {
  if (export_->parsed()) return RunExport(dataFile, exportOptions_, out, err);
  if (import_->parsed()) {
    ApplyCsv(importOptions_.csv, importDelimiter_, importDecimalComma_);
    return RunImport(dataFile, importOptions_, out, err);
  }
  if (reconcile_->parsed()) {
    ApplyCsv(reconcileOptions_.csv, reconcileDelimiter_, reconcileDecimalComma_);
    return RunReconcile(dataFile, reconcileOptions_, out, err);
  }
  err << "balanz: no command given\n";
  return 2;
}

bool IsSubcommand(std::string_view argument) {
  return argument == "export" || argument == "import" || argument == "reconcile";
}

int RunCommandLine(int argc, const char* const* argv, const std::filesystem::path& dataFile, std::ostream& out,
                   std::ostream& err) {
  CLI::App app("BALANZ! 3.1: a checkbook register", "balanz");
  Subcommands commands(app);
  app.require_subcommand(1, 1);
  const std::string command = argc > 1 && IsSubcommand(argv[1]) ? std::string("balanz ") + argv[1] : "balanz";
  app.failure_message([command](const CLI::App*, const CLI::Error& e) {
    return "balanz: " + std::string(e.what()) + "\nRun '" + command + " --help' for the options.\n";
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, out, err);
  } catch (const CLI::ParseError& e) {
    app.exit(e, out, err);
    return 2;
  }
  return commands.Run(dataFile, out, err);
}

}  // namespace balanz::exchange
