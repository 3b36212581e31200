#include "exchange/commands.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <ostream>
#include <vector>

#include "console/dates.h"
#include "core/atomic_file.h"
#include "core/datafile.h"
#include "exchange/bank.h"
#include "exchange/export.h"
#include "exchange/plan.h"
#include "exchange/text.h"

namespace balanz::exchange {
namespace {

using core::EntryRecord;

// The register adds entries up to this many.
constexpr std::int64_t kAddingLimit = 2000;
constexpr std::int64_t kLargestAmount = 2147483647;

// Text for the terminal: control characters (C0, DEL and C1) shown as "?", so nothing read from a
// file can reach the terminal as a control sequence.
std::string Printable(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 32 || b == 127) {
      out += '?';
    } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      out += '?';
      ++i;
    } else if (b >= 0x80) {
      // Keep well-formed UTF-8; a stray byte becomes "?".
      const int len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      bool ok = len > 0 && i + len <= s.size();
      for (int k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
      if (ok) {
        out.append(s.substr(i, static_cast<std::size_t>(len)));
        i += static_cast<std::size_t>(len) - 1;
      } else {
        out += '?';
      }
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::vector<EntryRecord> RecordsOfBytes(const std::string& bytes) {
  const std::int64_t count = core::EntryCountForLength(bytes.size());
  std::vector<EntryRecord> out(static_cast<std::size_t>(count));
  const core::RecordBytes empty = core::EncodeRecord(EntryRecord{});
  for (std::int64_t n = 0; n < count; ++n) {
    const std::size_t at = static_cast<std::size_t>(n) * core::kRecordSize;
    if (at + core::kRecordSize <= bytes.size()) {
      core::DecodeRecordInto(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), out[static_cast<std::size_t>(n)]);
    } else {
      core::RecordBytes b = empty;
      std::memcpy(b.data(), bytes.data() + at, bytes.size() - at);
      core::DecodeRecordInto(b.data(), out[static_cast<std::size_t>(n)]);
    }
  }
  return out;
}

// The checkbook as it is on disk, without taking its lock: for the commands that only read.
bool ReadBook(const std::filesystem::path& path, std::vector<EntryRecord>& book, std::ostream& err) {
  std::string bytes;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return true;  // no checkbook yet: an empty one
  if (!core::ReadWholeFile(path, bytes)) {
    err << "balanz: cannot read the checkbook " << Printable(path.string()) << "\n";
    return false;
  }
  book = RecordsOfBytes(bytes);
  return true;
}

int Today() {
  const std::time_t now = std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  return DayFromDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value_or(console::kLastPrintableDay);
}

std::string DateText(int day) { return console::DayNumberToText(day); }

Format Detect(const std::filesystem::path& file, const std::string& bytes) {
  std::string head = bytes.substr(0, 4096);
  for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (head.find("OFXHEADER") != std::string::npos || head.find("<OFX>") != std::string::npos) return Format::Ofx;
  const std::size_t first = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (first != std::string::npos && head[first] == '!') return Format::Qif;
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".ofx" || ext == ".qfx") return Format::Ofx;
  if (ext == ".qif") return Format::Qif;
  return Format::Csv;
}

const char* FormatName(Format f) {
  switch (f) {
    case Format::Csv: return "CSV";
    case Format::Qif: return "QIF";
    case Format::Ofx: return "OFX";
    case Format::Qfx: return "QFX";
    default: return "";
  }
}

// Reads a statement file whole; false (with the reasons on err, and `refused` after them) when it
// cannot be used.
bool ReadStatement(const std::filesystem::path& file, Format format, const CsvOptions& csv, Statement& st,
                   Format& used, std::string_view refused, std::ostream& err) {
  std::string bytes;
  if (!core::ReadWholeFile(file, bytes)) {
    err << "balanz: cannot read " << Printable(file.string()) << ": " << std::strerror(errno) << refused << "\n";
    return false;
  }
  used = format == Format::Auto ? Detect(file, bytes) : format;
  if (used == Format::Ofx || used == Format::Qfx) st = ReadOfxFile(file.string());
  else if (used == Format::Qif) st = ReadQif(bytes, csv.dateOrder);
  else st = ReadCsv(bytes, csv);
  for (const auto& t : st.transactions) {
    if (t.cents > kLargestAmount || t.cents < -kLargestAmount)
      st.problems.push_back({t.where, "the amount " + CentsText(t.cents) + " is larger than a record holds (21474836.47)"});
  }
  if (st.problems.empty()) return true;
  for (const auto& p : st.problems)
    err << "balanz: " << Printable(file.string()) << ": " << Printable(p.where) << ": " << Printable(p.what) << "\n";
  if (!refused.empty()) err << "balanz: " << refused.substr(2) << "\n";
  return false;
}

// The options of a command that reads a statement; false (with the reason on err) for a usage error.
bool StatementOptionsValid(const char* command, Format format, const CsvOptions& csv, std::ostream& err) {
  if (format == Format::Journal) {
    err << "balanz: " << command << " reads ofx, qfx, qif or csv\n";
    return false;
  }
  if (!ValidDateOrder(csv.dateOrder)) {
    err << "balanz: the date order is mdy, dmy or ymd\n";
    return false;
  }
  return true;
}

std::string EntryLine(const EntryRecord& r) {
  std::string line = "  " + DateText(r.EntryDate) + "  ";
  const auto k = KindOf(r);
  std::string what;
  switch (k) {
    case core::EntryKind::Deposit: what = "deposit"; break;
    case core::EntryKind::ATM: what = "ATM"; break;
    case core::EntryKind::Check: what = "check " + std::to_string(r.CheckNumber); break;
    case core::EntryKind::ServiceCharge: what = "service charge"; break;
    case core::EntryKind::ETF: what = "ETF"; break;
  }
  what.resize(std::max<std::size_t>(what.size(), 15), ' ');
  line += what;
  std::string amount = CentsText(SignedCents(r));
  if (amount.size() < 12) amount.insert(0, 12 - amount.size(), ' ');
  line += amount;
  line += "  ";
  const std::string text = k == core::EntryKind::Check ? FieldToUtf8(r.PayedTo) : FieldToUtf8(r.Memo);
  line += Printable(text);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string TransactionLine(const BankTransaction& t) {
  TextChanges ignored;
  return EntryLine(EntryFor(t, ignored));
}

}  // namespace

int RunExport(const std::filesystem::path& dataFile, const ExportOptions& options, std::ostream& out,
              std::ostream& err) {
  if (options.format == Format::Auto || options.format == Format::Qfx) {
    err << "balanz: export writes csv, qif, ofx or journal\n";
    return 2;
  }
  std::error_code same;
  if (!options.output.empty() && std::filesystem::equivalent(options.output, dataFile, same)) {
    err << "balanz: " << Printable(options.output.string()) << " is the checkbook itself; nothing exported\n";
    return 1;
  }
  std::vector<EntryRecord> book;
  if (!ReadBook(dataFile, book, err)) return 1;
  int bad = 0;
  for (std::size_t i = 0; i < book.size(); ++i) {
    if (book[i].EntryDate < console::kFirstDay || book[i].EntryDate > console::kLastDay) {
      if (++bad <= 10) err << "balanz: entry " << i + 1 << " has no date from 01-01-1900 to 12-31-2065\n";
    }
  }
  if (bad) {
    err << "balanz: nothing exported: " << bad << (bad == 1 ? " entry has" : " entries have") << " no valid date\n";
    return 1;
  }
  std::string text;
  switch (options.format) {
    case Format::Qif: text = ExportQif(book); break;
    case Format::Ofx: text = ExportOfx(book, Today()); break;
    case Format::Journal: text = ExportJournal(book); break;
    default: text = ExportCsv(book); break;
  }
  if (options.output.empty()) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
      err << "balanz: the export could not be written to standard output\n";
      return 1;
    }
    return 0;
  }
  if (auto r = core::ReplaceFileAtomically(options.output, text, 0600); !r) {
    err << "balanz: cannot write " << Printable(options.output.string()) << ": " << r.error << "\n";
    return 1;
  }
  return 0;
}

int RunImport(const std::filesystem::path& dataFile, const ImportOptions& options, std::ostream& out,
              std::ostream& err) {
  if (!StatementOptionsValid("import", options.format, options.csv, err)) return 2;
  Statement st;
  Format used = Format::Auto;
  if (!ReadStatement(options.file, options.format, options.csv, st, used, "; nothing imported", err)) return 1;
  core::DataFile file;
  std::vector<EntryRecord> book;
  if (options.dryRun) {
    if (!ReadBook(dataFile, book, err)) return 1;
  } else {
    if (auto r = file.Open(dataFile); !r) {
      err << "balanz: cannot open the checkbook " << Printable(dataFile.string()) << ": " << r.error
          << "; nothing imported\n";
      return 1;
    }
    book = RecordsOfBytes(file.Bytes());
  }
  const ImportPlan plan = PlanImport(book, st.transactions);
  const std::string name = Printable(options.file.filename().string());
  out << name << ": " << st.transactions.size() << " transaction" << (st.transactions.size() == 1 ? "" : "s")
      << " read (" << FormatName(used) << "); " << plan.add.size() << " new, " << plan.matched.size()
      << " already in the checkbook";
  if (st.skipped) out << ", " << st.skipped << " of zero amount left out";
  out << "\n";
  if (plan.changes.cut) out << "  " << plan.changes.cut << " text" << (plan.changes.cut == 1 ? "" : "s") << " cut to 39 characters\n";
  if (plan.changes.replaced)
    out << "  " << plan.changes.replaced << " text" << (plan.changes.replaced == 1 ? "" : "s")
        << " with characters replaced\n";
  const auto count = static_cast<std::int64_t>(book.size());
  const auto adding = static_cast<std::int64_t>(plan.add.size());
  if (options.dryRun) {
    if (!plan.add.empty()) {
      out << "Would add:\n";
      for (const auto& r : plan.add) out << EntryLine(r) << "\n";
    }
    if (!plan.matched.empty()) {
      out << "Already in the checkbook:\n";
      for (const auto& m : plan.matched)
        out << TransactionLine(st.transactions[m.transaction]) << "  = entry " << m.record << "\n";
    }
    if (count + adding > kAddingLimit && adding > 0)
      out << "The checkbook holds " << count << " entries: an import would be refused, "
          << std::max<std::int64_t>(0, kAddingLimit - count) << " of the " << adding << " new entries fit.\n";
    out << "Dry run: the checkbook was not changed.\n";
    return 0;
  }
  if (count + adding > kAddingLimit && adding > 0) {
    err << "balanz: the checkbook holds " << count << " entries and takes at most " << kAddingLimit << ": only "
        << std::max<std::int64_t>(0, kAddingLimit - count) << " of the " << adding
        << " new entries would fit; nothing imported\n";
    return 1;
  }
  if (adding > 0) {
    // The entries already there keep their bytes exactly; the new ones go after the last entry
    // counted, as the register adds them. One replacement, and only of the file as it was read.
    std::string next = file.Bytes();
    next.reserve(next.size() + plan.add.size() * core::kRecordSize);
    for (const EntryRecord& r : plan.add) {
      next.resize(static_cast<std::size_t>(core::EntryCountForLength(next.size())) * core::kRecordSize, '\0');
      const core::RecordBytes b = core::EncodeRecord(r);
      next.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    if (auto r = file.ReplaceBytes(std::move(next)); !r) {
      err << "balanz: cannot write the checkbook: " << r.error << "; nothing imported\n";
      return 1;
    }
  }
  out << "Imported " << adding << " entr" << (adding == 1 ? "y" : "ies") << "; the checkbook holds "
      << count + adding << ".\n";
  return 0;
}

int RunReconcile(const std::filesystem::path& dataFile, const ReconcileOptions& options, std::ostream& out,
                 std::ostream& err) {
  if (!StatementOptionsValid("reconcile", options.format, options.csv, err)) return 2;
  if (options.balance.has_value() != options.date.has_value()) {
    err << "balanz: --balance and --date go together\n";
    return 2;
  }
  std::optional<std::int64_t> givenBalance;
  std::optional<std::int16_t> givenDate;
  if (options.balance) {
    givenBalance = ParseCents(*options.balance);
    const std::string& d = *options.date;
    if (d.size() == 10 && d[2] == '-' && d[5] == '-') givenDate = ParseDate(d, "mdy");
    if (!givenBalance || *givenBalance > kLargestAmount * 100 || *givenBalance < -kLargestAmount * 100) {
      err << "balanz: --balance takes an amount such as 1234.56\n";
      return 2;
    }
    if (!givenDate) {
      err << "balanz: --date takes a date MM-DD-YYYY from 01-01-1900 to 11-17-2065\n";
      return 2;
    }
  }
  Statement st;
  Format used = Format::Auto;
  if (!ReadStatement(options.statement, options.format, options.csv, st, used, "", err)) return 1;
  const std::int64_t ending = givenBalance ? *givenBalance : st.endingBalance.value_or(0);
  if (!givenBalance && !(st.endingBalance && st.balanceDate)) {
    err << "balanz: the statement gives no ending balance: name it with --balance AMOUNT --date MM-DD-YYYY\n";
    return 2;
  }
  const int date = givenDate ? *givenDate : *st.balanceDate;
  std::vector<EntryRecord> book;
  if (!ReadBook(dataFile, book, err)) return 1;

  // The statement covers the days from its start (or its first transaction) to its date; entries
  // before that were settled on earlier statements.
  int first = st.firstDay.value_or(date);
  for (const auto& t : st.transactions) first = std::min<int>(first, t.date);
  const std::vector<Match> matches = MatchTransactions(book, st.transactions);
  std::vector<std::uint8_t> entryMatched(book.size(), 0), txMatched(st.transactions.size(), 0);
  for (const auto& m : matches) {
    entryMatched[static_cast<std::size_t>(m.record - 1)] = 1;
    txMatched[m.transaction] = 1;
  }
  std::int64_t registerBalance = 0, outstandingSum = 0, missingSum = 0;
  std::vector<std::size_t> outstanding, missing;
  for (std::size_t i = 0; i < book.size(); ++i) {
    if (book[i].EntryDate > date) continue;
    registerBalance += SignedCents(book[i]);
    if (!entryMatched[i] && book[i].EntryDate >= first) {
      outstanding.push_back(i);
      outstandingSum += SignedCents(book[i]);
    }
  }
  for (std::size_t i = 0; i < st.transactions.size(); ++i) {
    if (txMatched[i] || st.transactions[i].date > date) continue;
    missing.push_back(i);
    missingSum += st.transactions[i].cents;
  }
  const std::int64_t difference = ending - (registerBalance - outstandingSum);
  auto amount = [](std::int64_t c) {
    std::string s = CentsText(c);
    if (s.size() < 12) s.insert(0, 12 - s.size(), ' ');
    return s;
  };
  out << "Statement ending balance on " << DateText(date) << ":  " << amount(ending) << "\n";
  out << "Register balance on " << DateText(date) << ":          " << amount(registerBalance) << "\n";
  out << "Outstanding (in the register, not on the statement): " << outstanding.size() << ", sum "
      << CentsText(outstandingSum) << "\n";
  for (std::size_t i : outstanding) out << EntryLine(book[i]) << "  (entry " << i + 1 << ")\n";
  out << "On the statement, missing from the register: " << missing.size() << ", sum " << CentsText(missingSum)
      << "\n";
  for (std::size_t i : missing) out << TransactionLine(st.transactions[i]) << "\n";
  out << "Difference:                                 " << amount(difference) << "\n";
  out << (difference == 0 ? "Reconciled.\n" : "Not reconciled.\n");
  return difference == 0 ? 0 : 1;
}

}  // namespace balanz::exchange
