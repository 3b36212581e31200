#include "exchange/command_line.h"

#include <getopt.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <span>
#include <streambuf>
#include <string>

#include "exchange/commands.h"

namespace balanz::exchange {
namespace {

// Option codes above the characters: the long options without a short form.
enum OptionCode : int {
  kFormat = 256, kOutput, kDryRun, kBalance, kDate, kDateColumn, kPayeeColumn, kMemoColumn, kAmountColumn,
  kDebitColumn, kCreditColumn, kCheckColumn, kDateOrder, kDecimalComma, kDelimiter, kHelp
};

constexpr option kExportOptions[] = {{"format", required_argument, nullptr, kFormat},
                                     {"output", required_argument, nullptr, kOutput},
                                     {"help", no_argument, nullptr, kHelp},
                                     {nullptr, 0, nullptr, 0}};

#define BALANZ_CSV_OPTIONS                                                                          \
  {"date-column", required_argument, nullptr, kDateColumn},                                         \
      {"payee-column", required_argument, nullptr, kPayeeColumn},                                   \
      {"memo-column", required_argument, nullptr, kMemoColumn},                                     \
      {"amount-column", required_argument, nullptr, kAmountColumn},                                 \
      {"debit-column", required_argument, nullptr, kDebitColumn},                                   \
      {"credit-column", required_argument, nullptr, kCreditColumn},                                 \
      {"check-column", required_argument, nullptr, kCheckColumn},                                   \
      {"date-order", required_argument, nullptr, kDateOrder},                                       \
      {"decimal-comma", no_argument, nullptr, kDecimalComma},                                       \
      {"delimiter", required_argument, nullptr, kDelimiter}, {"help", no_argument, nullptr, kHelp}, \
      {"format", required_argument, nullptr, kFormat}, {nullptr, 0, nullptr, 0}

constexpr option kImportOptions[] = {{"dry-run", no_argument, nullptr, kDryRun}, BALANZ_CSV_OPTIONS};
constexpr option kReconcileOptions[] = {{"balance", required_argument, nullptr, kBalance},
                                        {"date", required_argument, nullptr, kDate}, BALANZ_CSV_OPTIONS};
#undef BALANZ_CSV_OPTIONS

constexpr const char* kCsvHelp =
    "\n"
    "CSV statements (columns are found by their usual header names unless named):\n"
    "  --date-column COLUMN     the date's column (a header name or a number from 1)\n"
    "  --payee-column COLUMN    the payee's or description's column\n"
    "  --memo-column COLUMN     the memo's column\n"
    "  --amount-column COLUMN   the signed amount's column\n"
    "  --debit-column COLUMN    the money out column\n"
    "  --credit-column COLUMN   the money in column\n"
    "  --check-column COLUMN    the check number's column\n"
    "  --date-order mdy|dmy|ymd the order of day, month and year (mdy when not given)\n"
    "  --decimal-comma          amounts are written 1.234,56\n"
    "  --delimiter CHAR|tab     the field delimiter (found from the header when not given)\n";

constexpr const char* kExportHelp =
    "Usage: balanz export [--format csv|qif|ofx|journal] [--output FILE]\n"
    "Writes every entry of the checkbook in another program's format.\n"
    "\n"
    "  --format FORMAT          csv (the default), qif, ofx or journal\n"
    "  -o, --output FILE        the file written, replaced whole (standard output when not given)\n"
    "  -h, --help               this help\n";

constexpr const char* kImportHelp =
    "Usage: balanz import FILE [--format ofx|qfx|qif|csv] [--dry-run] [CSV options]\n"
    "Adds the transactions of a bank download that the checkbook does not hold yet.\n"
    "\n"
    "  --format FORMAT          ofx, qfx, qif or csv (found from the file when not given)\n"
    "  -n, --dry-run            show what would be added and what matched; change nothing\n"
    "  -h, --help               this help\n";

constexpr const char* kReconcileHelp =
    "Usage: balanz reconcile STATEMENT [--format ...] [--balance AMOUNT --date MM-DD-YYYY] [CSV options]\n"
    "Ties a bank statement to the register.\n"
    "\n"
    "  --format FORMAT          ofx, qfx, qif or csv (found from the file when not given)\n"
    "  --balance AMOUNT         the statement's ending balance, such as 1234.56\n"
    "  --date MM-DD-YYYY        the date of that balance\n"
    "  -h, --help               this help\n";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An argument as it may be shown: control characters as "?".
std::string Shown(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  return out;
}

struct Parsed {
  std::string command;
  ExportOptions exportOptions;
  ImportOptions importOptions;
  ReconcileOptions reconcileOptions;
  std::string usageError;  // empty when the command line is sound
  bool help = false;
};

struct FormatName {
  const char* name;
  Format format;
};
constexpr FormatName kExportFormats[] = {
    {"csv", Format::Csv}, {"qif", Format::Qif}, {"ofx", Format::Ofx}, {"journal", Format::Journal}};
constexpr FormatName kStatementFormats[] = {
    {"ofx", Format::Ofx}, {"qfx", Format::Qfx}, {"qif", Format::Qif}, {"csv", Format::Csv}};

bool ReadFormat(const std::string& text, bool forExport, Format& into) {
  const std::string f = Lower(text);
  for (const FormatName& n : forExport ? std::span<const FormatName>(kExportFormats) : kStatementFormats) {
    if (f == n.name) {
      into = n.format;
      return true;
    }
  }
  return false;
}

// One option of a command into the options; false with the reason in p.usageError.
bool Apply(Parsed& p, int code, const char* value) {
  const std::string v = value ? value : "";
  const bool isExport = p.command == "export";
  CsvOptions& csv = p.command == "import" ? p.importOptions.csv : p.reconcileOptions.csv;
  switch (code) {
    case kHelp: case 'h': p.help = true; return true;
    case kFormat: {
      Format& f = isExport ? p.exportOptions.format
                  : p.command == "import" ? p.importOptions.format : p.reconcileOptions.format;
      if (ReadFormat(v, isExport, f)) return true;
      p.usageError = "--format takes " + std::string(isExport ? "csv, qif, ofx or journal" : "ofx, qfx, qif or csv") +
                     ", not \"" + Shown(v) + "\"";
      return false;
    }
    case kOutput: case 'o': p.exportOptions.output = v; return true;
    case kDryRun: case 'n': p.importOptions.dryRun = true; return true;
    case kBalance: p.reconcileOptions.balance = v; return true;
    case kDate: p.reconcileOptions.date = v; return true;
    case kDateColumn: csv.dateColumn = v; return true;
    case kPayeeColumn: csv.payeeColumn = v; return true;
    case kMemoColumn: csv.memoColumn = v; return true;
    case kAmountColumn: csv.amountColumn = v; return true;
    case kDebitColumn: csv.debitColumn = v; return true;
    case kCreditColumn: csv.creditColumn = v; return true;
    case kCheckColumn: csv.checkColumn = v; return true;
    case kDateOrder:
      csv.dateOrder = Lower(v);
      if (csv.dateOrder == "mdy" || csv.dateOrder == "dmy" || csv.dateOrder == "ymd") return true;
      p.usageError = "--date-order takes mdy, dmy or ymd, not \"" + Shown(v) + "\"";
      return false;
    case kDecimalComma: csv.decimalMark = ','; return true;
    case kDelimiter:
      if (v.size() == 1 || Lower(v) == "tab") {
        csv.delimiter = v.size() == 1 ? v[0] : '\t';
        return true;
      }
      p.usageError = "--delimiter takes one character or \"tab\", not \"" + Shown(v) + "\"";
      return false;
  }
  p.usageError = "unknown option";
  return false;
}

Parsed Parse(int argc, char** argv) {
  Parsed p;
  p.command = argv[1];
  const option* longOptions = p.command == "export"   ? kExportOptions
                              : p.command == "import" ? kImportOptions
                                                      : kReconcileOptions;
  const char* shortOptions = p.command == "export" ? ":ho:" : p.command == "import" ? ":hn" : ":h";
  // The command's own arguments, as getopt sees a program's: the command stands in for the name.
  const int count = argc - 1;
  char** args = argv + 1;
  ::opterr = 0;
  ::optind = 0;  // 0 starts getopt afresh
  int code;
  int longIndex = -1;
  while ((code = ::getopt_long(count, args, shortOptions, longOptions, &longIndex)) != -1) {
    const char* seen = args[::optind - 1];
    if (code == '?') {
      p.usageError = ::optopt && ::optopt < 256 ? std::string("unknown option -") + static_cast<char>(::optopt)
                                                 : "unknown option " + Shown(seen);
      return p;
    }
    if (code == ':') {
      p.usageError = "option " + Shown(seen) + " needs a value";
      return p;
    }
    if (!Apply(p, code, ::optarg)) return p;
  }
  if (p.help) return p;
  const int positional = count - ::optind;
  if (p.command != "export") {
    if (positional == 0) {
      p.usageError = p.command == "import" ? "import needs the FILE to read" : "reconcile needs the STATEMENT to read";
      return p;
    }
    (p.command == "import" ? p.importOptions.file : p.reconcileOptions.statement) = args[::optind];
  }
  const int wanted = p.command == "export" ? 0 : 1;
  if (positional > wanted) p.usageError = "unexpected argument \"" + Shown(args[::optind + wanted]) + "\"";
  return p;
}

// A stream buffer over a C stream, for reports on the standard output and error.
class FileBuffer : public std::streambuf {
 public:
  explicit FileBuffer(std::FILE* f) : f_(f) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, f_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), f_));
  }
  int sync() override { return std::fflush(f_) == 0 ? 0 : -1; }

 private:
  std::FILE* f_;
};

}  // namespace

int RunCommandLine(int argc, char** argv, const std::filesystem::path& dataFile, std::ostream& out,
                   std::ostream& err) {
  if (argc < 2 || !IsSubcommand(argv[1])) {
    err << "balanz: the commands are export, import and reconcile\n";
    return 2;
  }
  const Parsed p = Parse(argc, argv);
  if (!p.usageError.empty()) {
    err << "balanz " << p.command << ": " << p.usageError << "\nRun 'balanz " << p.command
        << " --help' for the options.\n";
    return 2;
  }
  if (p.help) {
    out << (p.command == "export" ? kExportHelp : p.command == "import" ? kImportHelp : kReconcileHelp);
    if (p.command != "export") out << kCsvHelp;
    out.flush();
    return out ? 0 : 1;
  }
  if (p.command == "export") return RunExport(dataFile, p.exportOptions, out, err);
  if (p.command == "import") return RunImport(dataFile, p.importOptions, out, err);
  return RunReconcile(dataFile, p.reconcileOptions, out, err);
}

int RunCommandLine(int argc, char** argv, const std::filesystem::path& dataFile) {
  FileBuffer outBuffer(stdout), errBuffer(stderr);
  std::ostream out(&outBuffer), err(&errBuffer);
  const int status = RunCommandLine(argc, argv, dataFile, out, err);
  out.flush();
  err.flush();
  return status;
}

}  // namespace balanz::exchange
