#include "exchange/export.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "exchange/plan.h"
#include "exchange/text.h"

namespace balanz::exchange {

using core::EntryKind;
using core::EntryRecord;

namespace {

void AppendNumber(std::string& out, long long v) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%lld", v);
  out.append(buf, static_cast<std::size_t>(n));
}

void AppendDate(std::string& out, int day, const char* format) {
  const Date d = DateOfDay(day);
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, format, d.year, d.month, d.day);
  out.append(buf, static_cast<std::size_t>(n));
}

void AppendQifDate(std::string& out, int day) {
  const Date d = DateOfDay(day);
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.month, d.day, d.year);
  out.append(buf, static_cast<std::size_t>(n));
}

const char* KindName(EntryKind k) {
  switch (k) {
    case EntryKind::Deposit: return "deposit";
    case EntryKind::ATM: return "ATM";
    case EntryKind::Check: return "check";
    case EntryKind::ServiceCharge: return "service charge";
    case EntryKind::ETF: return "ETF";
  }
  return "";
}

// A payee for the formats with one: the check's payee; the other kinds hold their marker there.
std::string PayeeOf(const EntryRecord& r) { return KindOf(r) == EntryKind::Check ? FieldToUtf8(r.PayedTo) : ""; }

void AppendXmlText(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// A stable id for an entry: a hash of what it holds, with a count for identical entries, so that
// the same checkbook exported twice gives the same ids whatever else changed around an entry.
std::string EntryId(const EntryRecord& r, std::unordered_map<std::uint64_t, int>& seen) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&](const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  };
  const core::RecordBytes bytes = core::EncodeRecord(r);
  mix(bytes.data(), bytes.size());
  const int n = ++seen[h];
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx-%d", static_cast<unsigned long long>(h), n);
  return buf;
}

// Journal text: no runs of blanks (two blanks end a description in some readers) and no ";"
// (which starts a comment), given as ",".
std::string JournalText(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c == ';' ? ',' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

const char* AccountOf(EntryKind k) {
  switch (k) {
    case EntryKind::Deposit: return "Income:Deposits";
    case EntryKind::ATM: return "Expenses:ATM";
    case EntryKind::Check: return "Expenses:Checks";
    case EntryKind::ServiceCharge: return "Expenses:Service Charges";
    case EntryKind::ETF: return "Expenses:Electronic Transfers";
  }
  return "";
}

void AppendDollars(std::string& out, std::int64_t cents) {
  out += cents < 0 ? "$-" : "$";
  out += CentsText(cents < 0 ? -cents : cents);
}

}  // namespace

std::string InertCsvText(std::string text) {
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos)
    text.insert(text.begin(), '\'');
  return text;
}

void AppendCsvField(std::string& out, std::string_view f) {
  if (f.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += f;
    return;
  }
  out += '"';
  for (char c : f) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string ExportCsv(std::span<const EntryRecord> book) {
  std::string out = "entry,date,kind,check number,payee,memo,amount,balance\r\n";
  out.reserve(book.size() * 80 + out.size());
  std::int64_t balance = 0;
  for (std::size_t i = 0; i < book.size(); ++i) {
    const EntryRecord& r = book[i];
    const EntryKind k = KindOf(r);
    const std::int64_t amount = SignedCents(r);
    balance += amount;
    AppendNumber(out, static_cast<long long>(i + 1));
    out += ',';
    AppendDate(out, r.EntryDate, "%04d-%02d-%02d");
    out += ',';
    out += KindName(k);
    out += ',';
    if (k == EntryKind::Check) AppendNumber(out, r.CheckNumber);
    out += ',';
    AppendCsvField(out, InertCsvText(PayeeOf(r)));
    out += ',';
    AppendCsvField(out, InertCsvText(FieldToUtf8(r.Memo)));
    out += ',';
    out += CentsText(amount);
    out += ',';
    out += CentsText(balance);
    out += "\r\n";
  }
  return out;
}

std::string ExportQif(std::span<const EntryRecord> book) {
  std::string out = "!Type:Bank\n";
  out.reserve(book.size() * 90 + out.size());
  for (const EntryRecord& r : book) {
    const EntryKind k = KindOf(r);
    out += 'D';
    AppendQifDate(out, r.EntryDate);
    out += "\nT";
    out += CentsText(SignedCents(r));
    out += "\nN";
    switch (k) {
      case EntryKind::Check: AppendNumber(out, r.CheckNumber); break;
      case EntryKind::Deposit: out += "DEP"; break;
      case EntryKind::ATM: out += "ATM"; break;
      case EntryKind::ServiceCharge: out += "SVC"; break;
      case EntryKind::ETF: out += "EFT"; break;
    }
    out += '\n';
    if (k == EntryKind::Check) {
      out += 'P';
      out += FieldToUtf8(r.PayedTo);
      out += '\n';
    }
    const std::string memo = FieldToUtf8(r.Memo);
    if (!memo.empty()) {
      out += 'M';
      out += memo;
      out += '\n';
    }
    out += "^\n";
  }
  return out;
}

std::string ExportOfx(std::span<const EntryRecord> book, int today) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
      "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
      "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
      "<DTSERVER>";
  AppendDate(out, today, "%04d%02d%02d120000");
  out += "</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n"
         "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n"
         "<STMTRS><CURDEF>USD</CURDEF>"
         "<BANKACCTFROM><BANKID>000000000</BANKID><ACCTID>CHECKING</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n"
         "<BANKTRANLIST>";
  int first = today, last = today;
  for (const EntryRecord& r : book) {
    first = std::min<int>(first, r.EntryDate);
    last = std::max<int>(last, r.EntryDate);
  }
  out += "<DTSTART>";
  AppendDate(out, first, "%04d%02d%02d120000");
  out += "</DTSTART><DTEND>";
  AppendDate(out, last, "%04d%02d%02d120000");
  out += "</DTEND>\n";
  std::unordered_map<std::uint64_t, int> seen;
  std::int64_t balance = 0;
  for (const EntryRecord& r : book) {
    const EntryKind k = KindOf(r);
    const std::int64_t amount = SignedCents(r);
    balance += amount;
    out += "<STMTTRN><TRNTYPE>";
    switch (k) {
      case EntryKind::Deposit: out += "DEP"; break;
      case EntryKind::ATM: out += "ATM"; break;
      case EntryKind::Check: out += "CHECK"; break;
      case EntryKind::ServiceCharge: out += "SRVCHG"; break;
      case EntryKind::ETF: out += "XFER"; break;
    }
    out += "</TRNTYPE><DTPOSTED>";
    AppendDate(out, r.EntryDate, "%04d%02d%02d120000");
    out += "</DTPOSTED><TRNAMT>";
    out += CentsText(amount);
    out += "</TRNAMT><FITID>";
    out += EntryId(r, seen);
    out += "</FITID>";
    if (k == EntryKind::Check) {
      out += "<CHECKNUM>";
      AppendNumber(out, r.CheckNumber);
      out += "</CHECKNUM>";
    }
    const std::string payee = PayeeOf(r);
    out += "<NAME>";
    AppendXmlText(out, payee.empty() ? KindName(k) : payee);
    out += "</NAME>";
    const std::string memo = FieldToUtf8(r.Memo);
    if (!memo.empty()) {
      out += "<MEMO>";
      AppendXmlText(out, memo);
      out += "</MEMO>";
    }
    out += "</STMTTRN>\n";
  }
  out += "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>";
  out += CentsText(balance);
  out += "</BALAMT><DTASOF>";
  AppendDate(out, today, "%04d%02d%02d120000");
  out += "</DTASOF></LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
  return out;
}

std::string ExportJournal(std::span<const EntryRecord> book) {
  std::string out = "; The checkbook as a journal: the checking account against one account per kind of entry.\n\n";
  out.reserve(book.size() * 120 + out.size());
  for (const EntryRecord& r : book) {
    const EntryKind k = KindOf(r);
    const std::int64_t amount = SignedCents(r);
    AppendDate(out, r.EntryDate, "%04d-%02d-%02d");
    if (k == EntryKind::Check) {
      out += " (";
      AppendNumber(out, r.CheckNumber);
      out += ") ";
      const std::string payee = JournalText(FieldToUtf8(r.PayedTo));
      out += payee.empty() ? "Check" : payee;
    } else {
      out += ' ';
      out += k == EntryKind::Deposit ? "Deposit" : k == EntryKind::ATM ? "ATM" : k == EntryKind::ServiceCharge ? "Service Charge" : "Electronic Transfer";
    }
    out += '\n';
    const std::string memo = JournalText(FieldToUtf8(r.Memo));
    if (!memo.empty()) {
      out += "    ; ";
      out += memo;
      out += '\n';
    }
    out += "    Assets:Checking  ";
    AppendDollars(out, amount);
    out += "\n    ";
    out += AccountOf(k);
    out += "  ";
    AppendDollars(out, -amount);
    out += "\n\n";
  }
  return out;
}

}  // namespace balanz::exchange
