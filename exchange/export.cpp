#include "exchange/export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/register.h"
#include "encoding/cents.h"
#include "encoding/numbers.h"
#include "encoding/trim.h"
#include "encoding/utf8.h"
#include "exchange/plan.h"
#include "exchange/text.h"

namespace balanz::exchange {

using core::EntryKind;
using core::EntryRecord;

namespace {

using encoding::AppendDigits;
using encoding::AppendNumber;

enum class DateStyle { Iso, Ofx, OfxNoon, Qif };

void AppendDate(std::string& out, int day, DateStyle style) {
  const Date d = DateOfDay(day);
  if (style == DateStyle::Qif) {
    AppendDigits(out, d.month, 2);
    out += '/';
    AppendDigits(out, d.day, 2);
    out += '/';
    AppendDigits(out, d.year, 4);
    return;
  }
  const bool dashes = style == DateStyle::Iso;
  AppendDigits(out, d.year, 4);
  if (dashes) out += '-';
  AppendDigits(out, d.month, 2);
  if (dashes) out += '-';
  AppendDigits(out, d.day, 2);
  if (style == DateStyle::OfxNoon) out += "120000";
}

// A payee for the formats with one: the check's payee; the other kinds hold their marker there.
std::string PayeeOf(const EntryRecord& r) { return KindOf(r) == EntryKind::Check ? FieldToUtf8(r.PayedTo) : ""; }

/* Whether a spreadsheet would take the text as a formula: it starts with =, +, -, @, a tab or a
 * carriage return. */
bool StartsLikeAFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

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

// Stable ids for the entries: a hash of what each holds, with a count among identical entries, so
// that the same checkbook exported twice gives the same ids whatever else changed around an entry.
struct EntryIds {
  std::vector<std::uint64_t> hash;
  std::vector<int> count;  // 1 for the first of identical entries, 2 for the next, ...
};

EntryIds MakeEntryIds(const BookEntries& book) {
  EntryIds ids;
  ids.hash.resize(book.size());
  ids.count.resize(book.size());
  core::RecordBytes scratch;
  for (std::size_t i = 0; i < book.size(); ++i) {
    const std::uint8_t* bytes = book.BytesOf(i, scratch);
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t at = 0; at < core::kRecordSize; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes + at, 8);
      h = (h ^ word) * 1099511628211ULL;
      h ^= h >> 29;
    }
    ids.hash[i] = h;
  }
  // The hashes that more than one entry has (identical entries, which are few), found in a sorted
  // copy of the hashes; each such entry is then counted in the order of the entries.
  std::vector<std::uint64_t> repeated;
  {
    std::vector<std::uint64_t> sorted(ids.hash);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 1; k < sorted.size(); ++k)
      if (sorted[k] == sorted[k - 1] && (repeated.empty() || repeated.back() != sorted[k]))
        repeated.push_back(sorted[k]);
  }
  std::vector<int> seen(repeated.size(), 0);
  for (std::size_t i = 0; i < book.size(); ++i) {
    const auto at = std::lower_bound(repeated.begin(), repeated.end(), ids.hash[i]);
    ids.count[i] =
        at != repeated.end() && *at == ids.hash[i] ? ++seen[static_cast<std::size_t>(at - repeated.begin())] : 1;
  }
  return ids;
}

void AppendEntryId(std::string& out, const EntryIds& ids, std::size_t i) {
  char hex[16];
  std::uint64_t h = ids.hash[i];
  for (int k = 15; k >= 0; --k, h >>= 4) hex[k] = "0123456789abcdef"[h & 15];
  out.append(hex, 16);
  out += '-';
  AppendNumber(out, ids.count[i]);
}

// Journal text: no runs of blanks (two blanks end a description in some readers) and no ";"
// (which starts a comment), given as ",".
std::string JournalText(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c == ';' ? ',' : c;
  }
  out.resize(encoding::TrimRight(out).size());
  return out;
}

// A memo as a comment both tools read as plain text: one of them takes "[" before a digit or "="
// in a comment as a date, so a blank goes between them; both take a word that a ":" follows
// ("Note: x", ":a:") as a tag, so a blank goes before such a ":".
std::string JournalComment(std::string s) {
  std::string out;
  for (char c : JournalText(std::move(s))) {
    if (!out.empty() && out.back() == '[' && ((c >= '0' && c <= '9') || c == '=')) out += ' ';
    if (!out.empty() && out.back() != ' ' && c == ':') out += ' ';
    out += c;
  }
  return out;
}

void AppendDollars(std::string& out, std::int64_t cents) {
  out += '$';
  encoding::AppendCents(out, cents);
}

/* A CSV field, quoted when it holds the delimiter, a quote or a line break. */
void AppendCsvField(std::string& out, std::string_view f) {
  bool quoted = false;
  for (char c : f) quoted |= c == ',' || c == '"' || c == '\r' || c == '\n';
  if (!quoted) {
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

// The longest NAME an OFX transaction has, in characters.
constexpr std::size_t kOfxNameChars = 32;

// The first `chars` characters of UTF-8 text.
std::string_view FirstChars(std::string_view utf8, std::size_t chars) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < chars && at < utf8.size(); ++n)
    at += std::max<std::size_t>(1, encoding::DecodeUtf8(utf8.substr(at)).length);
  return utf8.substr(0, std::min(at, utf8.size()));
}

void AppendOfxElement(std::string& out, std::string_view tag, std::string_view text) {
  out += '<';
  out += tag;
  out += '>';
  AppendXmlText(out, text);
  out += "</";
  out += tag;
  out += '>';
}

void AppendOfxHead(std::string& out, const BookEntries& book, int today) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
         "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
         "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><DTSERVER>";
  AppendDate(out, today, DateStyle::OfxNoon);
  out +=
      "</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n"
      "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n"
      "<STMTRS><CURDEF>USD</CURDEF>"
      "<BANKACCTFROM><BANKID>000000000</BANKID><ACCTID>CHECKING</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n"
      "<BANKTRANLIST>";
  int first = today, last = today;
  for (std::size_t i = 0; i < book.size(); ++i) {
    first = std::min(first, book.DateOf(i));
    last = std::max(last, book.DateOf(i));
  }
  out += "<DTSTART>";
  AppendDate(out, first, DateStyle::OfxNoon);
  out += "</DTSTART><DTEND>";
  AppendDate(out, last, DateStyle::OfxNoon);
  out += "</DTEND>\n";
}

// NAME holds at most 32 characters: a check's payee, or another entry's memo; what does not fit
// goes into MEMO (a check's own memo, or the whole of a longer memo), so that the file reads back
// as the entries it came from.
void AppendOfxTexts(std::string& out, const EntryRecord& r, EntryKind k) {
  const std::string memo = FieldToUtf8(r.Memo);
  const std::string name = k == EntryKind::Check ? PayeeOf(r) : memo;
  const std::string_view shortName = FirstChars(name, kOfxNameChars);
  if (!shortName.empty()) AppendOfxElement(out, "NAME", shortName);
  if (k == EntryKind::Check && !memo.empty()) AppendOfxElement(out, "MEMO", memo);
  else if (k != EntryKind::Check && shortName.size() < name.size()) AppendOfxElement(out, "MEMO", name);
}

void AppendOfxTransaction(std::string& out, const EntryRecord& r, const EntryIds& ids, std::size_t i) {
  const EntryKind k = KindOf(r);
  out += "<STMTTRN><TRNTYPE>";
  out += core::Traits(k).ofxType;
  out += "</TRNTYPE><DTPOSTED>";
  AppendDate(out, r.EntryDate, DateStyle::OfxNoon);
  out += "</DTPOSTED><TRNAMT>";
  encoding::AppendCents(out, core::BalanceEffect(r));
  out += "</TRNAMT><FITID>";
  AppendEntryId(out, ids, i);
  out += "</FITID>";
  if (k == EntryKind::Check) {
    out += "<CHECKNUM>";
    AppendNumber(out, r.CheckNumber);
    out += "</CHECKNUM>";
  }
  AppendOfxTexts(out, r, k);
  out += "</STMTTRN>\n";
}

/* What a format's text needs beyond the entry at hand: the running balance, the OFX ids and
 * dates. */
struct ExportContext {
  explicit ExportContext(const BookEntries& b) : book(b) {}
  const BookEntries& book;
  int today = 0;
  std::int64_t balance = 0;
  EntryIds ids;
  EntryClearing states;
  std::string payee, memo, inert;  // an entry's texts, kept from one entry to the next

  core::Clearing StateOf(std::size_t i) const { return i < states.size() ? states[i] : core::Clearing::None; }
};

/* The entry's payee and memo as UTF-8 into the context's texts: a payee only for a check, as the
 * other kinds hold their marker there. */
void TextsOf(ExportContext& x, const EntryRecord& r, EntryKind k) {
  if (k == EntryKind::Check) FieldToUtf8Into(x.payee, r.PayedTo);
  else x.payee.clear();
  FieldToUtf8Into(x.memo, r.Memo);
}

/* A CSV text field as a spreadsheet takes it as text: one that starts like a formula gets a
 * leading "'". */
void AppendInertCsvField(std::string& out, ExportContext& x, const std::string& text) {
  if (StartsLikeAFormula(text)) {
    x.inert.assign(1, '\'');
    x.inert += text;
    AppendCsvField(out, x.inert);
  } else {
    AppendCsvField(out, text);
  }
}

void CsvStart(std::string& out, ExportContext&) {
  out += "entry,date,kind,check number,payee,memo,amount,balance,status\r\n";
}

void CsvEntry(std::string& out, ExportContext& x, std::size_t i, const EntryRecord& r) {
  const EntryKind k = KindOf(r);
  const std::int64_t amount = core::BalanceEffect(r);
  x.balance += amount;
  AppendNumber(out, static_cast<std::int64_t>(i + 1));
  out += ',';
  AppendDate(out, r.EntryDate, DateStyle::Iso);
  out += ',';
  out += core::Traits(k).name;
  out += ',';
  if (k == EntryKind::Check) AppendNumber(out, r.CheckNumber);
  out += ',';
  TextsOf(x, r, k);
  AppendInertCsvField(out, x, x.payee);
  out += ',';
  AppendInertCsvField(out, x, x.memo);
  out += ',';
  encoding::AppendCents(out, amount);
  out += ',';
  encoding::AppendCents(out, x.balance);
  out += ',';
  const core::Clearing c = x.StateOf(i);
  out += c == core::Clearing::Reconciled ? "reconciled" : c == core::Clearing::Cleared ? "cleared" : "";
  out += "\r\n";
}

void QifStart(std::string& out, ExportContext&) { out += "!Type:Bank\n"; }

void QifEntry(std::string& out, ExportContext& x, std::size_t i, const EntryRecord& r) {
  const EntryKind k = KindOf(r);
  out += 'D';
  AppendDate(out, r.EntryDate, DateStyle::Qif);
  out += "\nT";
  encoding::AppendCents(out, core::BalanceEffect(r));
  out += "\nN";
  if (k == EntryKind::Check) AppendNumber(out, r.CheckNumber);
  else out += core::Traits(k).qifCode;
  out += '\n';
  TextsOf(x, r, k);
  if (k == EntryKind::Check) {
    out += 'P';
    out += x.payee;
    out += '\n';
  }
  if (!x.memo.empty()) {
    out += 'M';
    out += x.memo;
    out += '\n';
  }
  const core::Clearing c = x.StateOf(i);
  if (c != core::Clearing::None) out += c == core::Clearing::Reconciled ? "CX\n" : "C*\n";
  out += "^\n";
}

void OfxStart(std::string& out, ExportContext& x) {
  AppendOfxHead(out, x.book, x.today);
  x.ids = MakeEntryIds(x.book);
}

void OfxEntry(std::string& out, ExportContext& x, std::size_t i, const EntryRecord& r) {
  x.balance += core::BalanceEffect(r);
  AppendOfxTransaction(out, r, x.ids, i);
}

void OfxEnd(std::string& out, ExportContext& x) {
  out += "</BANKTRANLIST>\n<LEDGERBAL><BALAMT>";
  encoding::AppendCents(out, x.balance);
  out += "</BALAMT><DTASOF>";
  AppendDate(out, x.today, DateStyle::OfxNoon);
  out += "</DTASOF></LEDGERBAL>\n</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n</OFX>\n";
}

void JournalStart(std::string& out, ExportContext&) {
  out += "; The checkbook as a journal: the checking account against one account per kind of entry.\n\n";
  out += "commodity $\n    format $1000.00\n";
  out += "account Assets:Checking\n";
  for (const core::KindTraits& k : core::kKinds) {
    out += "account ";
    out += k.journalAccount;
    out += '\n';
  }
  out += '\n';
}

void JournalEntry(std::string& out, ExportContext& x, std::size_t i, const EntryRecord& r) {
  const EntryKind k = KindOf(r);
  const std::int64_t amount = core::BalanceEffect(r);
  AppendDate(out, r.EntryDate, DateStyle::Iso);
  if (x.StateOf(i) != core::Clearing::None) out += " *";
  if (k == EntryKind::Check) {
    out += " (";
    AppendNumber(out, r.CheckNumber);
    out += ") ";
    const std::string payee = JournalText(FieldToUtf8(r.PayedTo));
    out += payee.empty() ? core::Traits(k).journalPayee : std::string_view(payee);
  } else {
    out += ' ';
    out += core::Traits(k).journalPayee;
  }
  out += '\n';
  const std::string memo = JournalComment(FieldToUtf8(r.Memo));
  if (!memo.empty()) {
    out += "    ; ";
    out += memo;
    out += '\n';
  }
  out += "    Assets:Checking  ";
  AppendDollars(out, amount);
  out += "\n    ";
  out += core::Traits(k).journalAccount;
  out += "  ";
  AppendDollars(out, -amount);
  out += "\n\n";
}

void NoEnd(std::string&, ExportContext&) {}

/* A format: its text before the entries, for each entry, and after them. */
struct FormatWriter {
  void (*start)(std::string&, ExportContext&);
  void (*entry)(std::string&, ExportContext&, std::size_t, const EntryRecord&);
  void (*end)(std::string&, ExportContext&);
};

FormatWriter WriterOf(Format format) {
  switch (format) {
    case Format::Qif: return {QifStart, QifEntry, NoEnd};
    case Format::Ofx: return {OfxStart, OfxEntry, OfxEnd};
    case Format::Journal: return {JournalStart, JournalEntry, NoEnd};
    default: return {CsvStart, CsvEntry, NoEnd};
  }
}

constexpr std::size_t kPieceBytes = 64 * 1024;

std::string Whole(ExportPieces pieces) {
  std::string out;
  for (std::string_view piece; !(piece = pieces.Next()).empty();) out += piece;
  return out;
}

}  // namespace

struct ExportPieces::State {
  State(const BookEntries& b, Format format) : book(b), writer(WriterOf(format)), context(b) {}
  const BookEntries& book;
  FormatWriter writer;
  ExportContext context;
  std::size_t next = 0;  // the entry to write next
  enum class Phase { Start, Entries, Done } phase = Phase::Start;
  std::string piece;
};

ExportPieces::ExportPieces(const BookEntries& book, Format format, int today, EntryClearing states)
    : s_(std::make_unique<State>(book, format)) {
  s_->context.today = today;
  s_->context.states = states;
  s_->piece.reserve(kPieceBytes + 4096);
}

ExportPieces::~ExportPieces() = default;
ExportPieces::ExportPieces(ExportPieces&&) noexcept = default;

std::string_view ExportPieces::Next() {
  State& s = *s_;
  s.piece.clear();
  if (s.phase == State::Phase::Start) {
    s.writer.start(s.piece, s.context);
    s.phase = State::Phase::Entries;
  }
  while (s.phase == State::Phase::Entries && s.piece.size() < kPieceBytes) {
    if (s.next == s.book.size()) {
      s.writer.end(s.piece, s.context);
      s.phase = State::Phase::Done;
      break;
    }
    s.writer.entry(s.piece, s.context, s.next, s.book[s.next]);
    ++s.next;
  }
  return s.piece;
}

std::string ExportCsv(std::span<const EntryRecord> book, EntryClearing states) {
  const BookEntries entries(book);
  return Whole(ExportPieces(entries, Format::Csv, 0, states));
}

std::string ExportQif(std::span<const EntryRecord> book, EntryClearing states) {
  const BookEntries entries(book);
  return Whole(ExportPieces(entries, Format::Qif, 0, states));
}

std::string ExportOfx(std::span<const EntryRecord> book, int today) {
  const BookEntries entries(book);
  return Whole(ExportPieces(entries, Format::Ofx, today));
}

std::string ExportJournal(std::span<const EntryRecord> book, EntryClearing states) {
  const BookEntries entries(book);
  return Whole(ExportPieces(entries, Format::Journal, 0, states));
}

}  // namespace balanz::exchange
