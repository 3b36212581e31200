// The commands beside the register: export, import and reconcile. Each is a plain function over
// the data file that writes its report to the given streams and returns how it ended.
// They never touch the terminal, so the command line, the tests and the benchmarks share them.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace balanz::exchange {

/* How a command ended; the program's exit status. */
enum class Status {
  Done = 0,    // done (a reconcile: the statement reconciles)
  Failed = 1,  // refused or failed, with the reason on standard error
  Usage = 2,   // the command line asks for what cannot be (told on standard error)
};

/* File formats. Auto: from the file's content (import and reconcile only). */
enum class Format { Auto, Csv, Qif, Ofx, Qfx, Journal };

/* How a CSV statement is read. Empty column names: found by their usual header names. The command
 * line's options for it are named in the command line's own table. */
struct CsvOptions {
  std::string dateColumn, payeeColumn, memoColumn, amountColumn, debitColumn, creditColumn,
      checkColumn;
  std::string dateOrder = "mdy";  // mdy, dmy or ymd
  char decimalMark = '.';
  char delimiter = 0;             // 0: found from the header line
  bool noHeader = false;          // the first row is a transaction
  int skip = 0;                   // lines above the header (or the first row) left out
  std::string encoding;           // QIF and CSV: "utf-8", "windows-1252", or empty: UTF-8 when the
                                  // file is valid UTF-8, else Windows-1252
};

/* What export writes, and where. */
struct ExportOptions {
  Format format = Format::Csv;
  std::filesystem::path output;  // empty: standard output
};

/* The statement import reads, and how. */
struct ImportOptions {
  std::filesystem::path file;
  Format format = Format::Auto;
  bool dryRun = false;
  std::string account;  // the account of a file that holds several
  CsvOptions csv;
};

/* The statement reconcile compares, and the balance it is to reach. */
struct ReconcileOptions {
  std::filesystem::path statement;
  Format format = Format::Auto;
  std::optional<std::string> balance;  // as typed: "1234.56"
  std::optional<std::string> date;     // MM-DD-YYYY
  bool mark = false;                   // keep the result when it reconciles
  std::string account;                 // the account of a file that holds several
  CsvOptions csv;
};

/* The files the program itself uses besides the checkbook (the program file, the settings, the
 * password, the checkbook's companion files), each with what it is ("the settings file"). */
using OwnFiles = std::vector<std::pair<std::filesystem::path, std::string>>;

/* An export never writes the checkbook or one of ownFiles. */
Status RunExport(const std::filesystem::path& dataFile, const ExportOptions& options, std::ostream& out,
                 std::ostream& err, const OwnFiles& ownFiles = {});
Status RunImport(const std::filesystem::path& dataFile, const ImportOptions& options, std::ostream& out,
                 std::ostream& err);
Status RunReconcile(const std::filesystem::path& dataFile, const ReconcileOptions& options,
                    std::ostream& out, std::ostream& err);

}  // namespace balanz::exchange
