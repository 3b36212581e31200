// Bank CSV files: RFC 4180 records (quoted fields may hold delimiters, doubled quotes and line
// breaks) under a header line whose names say which column holds what. The format is too loose
// for a library to know the columns, so the fields are read here and the columns found by name.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "encoding/trim.h"
#include "exchange/bank.h"
#include "exchange/commands.h"
#include "exchange/fields.h"

namespace balanz::exchange {
namespace {

std::string Norm(std::string_view s) {
  std::string out;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) out += static_cast<char>(std::tolower(u));
    else if (!out.empty() && out.back() != ' ') out += ' ';
  }
  out.resize(encoding::TrimRight(out).size());
  return out;
}

struct Row {
  int line = 0;
  std::vector<std::string> fields;
  bool cutOff = false;
};

// The record that starts at s[i], up to its line end outside quotes; i and line move past it. A
// quote opens a quoted field only at the field's start.
Row ReadRecord(const std::string& s, char delim, std::size_t& i, int& line) {
  Row row;
  row.line = line;
  std::string field;
  bool quoted = false, fieldStart = true;
  while (i < s.size()) {
    const char c = s[i];
    if (quoted) {
      if (c == '"' && i + 1 < s.size() && s[i + 1] == '"') {
        field += '"';
        i += 2;
        continue;
      }
      if (c == '"') quoted = false;
      else field += c;
      if (c == '\n') ++line;
      ++i;
      continue;
    }
    if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      ++i;
    } else if (c == delim) {
      row.fields.push_back(std::move(field));
      field.clear();
      fieldStart = true;
      ++i;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ++i;
      ++line;
      break;
    } else {
      field += c;
      fieldStart = false;
      ++i;
    }
  }
  row.fields.push_back(std::move(field));
  row.cutOff = quoted;  // the text ended inside a quoted field
  return row;
}

// Splits the text into records, blank lines left out.
std::vector<Row> SplitRecords(const std::string& s, char delim) {
  std::vector<Row> rows;
  std::size_t i = 0;
  int line = 1;
  if (s.size() >= 3 && s.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;  // a byte order mark
  while (i < s.size()) {
    Row row = ReadRecord(s, delim, i, line);
    const bool blank = row.fields.size() == 1 && row.fields[0].find_first_not_of(" \t") == std::string::npos;
    if (!blank) rows.push_back(std::move(row));
  }
  return rows;
}

char FindDelimiter(const std::string& s) {
  const std::size_t end = std::min(s.find('\n'), s.size());
  char best = ',';
  long bestCount = 0;
  for (char d : {',', ';', '\t', '|'}) {
    long count = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < end; ++i) {
      if (s[i] == '"') quoted = !quoted;
      else if (!quoted && s[i] == d) ++count;
    }
    if (count > bestCount) best = d, bestCount = count;
  }
  return best;
}

// The columns of a statement, 0-based; -1 where the file has none.
struct Columns {
  int date = -1, payee = -1, memo = -1, amount = -1, debit = -1, credit = -1, check = -1, kind = -1, account = -1;
};

bool IsColumnNumber(const std::string& option) {
  return !option.empty() && option.size() < 6 && option.find_first_not_of("0123456789") == std::string::npos;
}

// A column given by an option (a header name or a 1-based number), or the first of the usual names.
// Without a header only numbers name columns.
int FindColumn(const std::vector<std::string>& header, bool named, const std::string& option,
               std::initializer_list<const char*> usual, std::vector<Problem>& problems, const char* what) {
  if (!option.empty()) {
    if (IsColumnNumber(option)) {
      const int n = std::stoi(option);
      if (n >= 1 && n <= static_cast<int>(header.size())) return n - 1;
    } else if (named) {
      for (std::size_t c = 0; c < header.size(); ++c)
        if (Norm(header[c]) == Norm(option)) return static_cast<int>(c);
    }
    problems.push_back({"line 1", std::string("the ") + what + " column \"" + option + "\" is not " +
                                      (named ? "in the header" : "a column number of the first row")});
    return -1;
  }
  if (!named) return -1;
  for (const char* name : usual)
    for (std::size_t c = 0; c < header.size(); ++c)
      if (Norm(header[c]) == name) return static_cast<int>(c);
  return -1;
}

Columns FindColumns(const std::vector<std::string>& h, bool named, const CsvOptions& o, std::vector<Problem>& p) {
  Columns c;
  c.date = FindColumn(h, named, o.dateColumn, {"date", "posted date", "posting date", "transaction date",
                                               "booking date", "value date", "trans date"}, p, "date");
  c.payee = FindColumn(h, named, o.payeeColumn, {"payee", "description", "name", "merchant", "details",
                                                 "transaction description", "narrative"}, p, "payee");
  c.memo =
      FindColumn(h, named, o.memoColumn, {"memo", "notes", "note", "reference", "extended description"}, p, "memo");
  c.amount = FindColumn(h, named, o.amountColumn, {"amount", "transaction amount", "amount usd", "value"}, p, "amount");
  c.debit = FindColumn(h, named, o.debitColumn, {"debit", "debits", "withdrawal", "withdrawals", "money out",
                                                 "paid out", "debit amount"}, p, "debit");
  c.credit = FindColumn(h, named, o.creditColumn, {"credit", "credits", "deposit", "deposits", "money in",
                                                   "paid in", "credit amount"}, p, "credit");
  c.check = FindColumn(h, named, o.checkColumn, {"check number", "check", "check no", "cheque number", "cheque",
                                                 "num", "chk ref", "check or slip"}, p, "check number");
  c.kind = FindColumn(h, named, "", {"kind", "type", "transaction type"}, p, "type");
  c.account = FindColumn(h, named, "", {"account number", "account no", "account"}, p, "account");
  if (!p.empty()) return c;
  if (c.date < 0) p.push_back({"line 1", "no date column (name it with --date-column)"});
  if (c.amount < 0 && c.debit < 0 && c.credit < 0)
    p.push_back({"line 1", "no amount column, nor debit and credit columns (name them with --amount-column)"});
  return c;
}

// A field's text: blanks around it removed, and the "'" a spreadsheet puts before a text that
// would be a formula.
std::string FieldText(const Row& r, int c) {
  if (c < 0 || c >= static_cast<int>(r.fields.size())) return {};
  std::string_view v = TrimField(r.fields[static_cast<std::size_t>(c)]);
  if (v.size() >= 2 && v.front() == '\'' && std::string_view("=+-@").find(v[1]) != std::string_view::npos)
    v.remove_prefix(1);
  return std::string(v);
}

RawTransaction RawOfRow(const Row& row, const Columns& c) {
  RawTransaction raw;
  raw.where = "line " + std::to_string(row.line);
  raw.date = FieldText(row, c.date);
  auto optional = [&](int col) { return col < 0 ? std::nullopt : std::optional<std::string>(FieldText(row, col)); };
  raw.amount = optional(c.amount);
  raw.debit = optional(c.debit);
  raw.credit = optional(c.credit);
  raw.number = FieldText(row, c.check);
  raw.type = Norm(FieldText(row, c.kind));
  raw.payee = FieldText(row, c.payee);
  raw.memo = FieldText(row, c.memo);
  raw.account = FieldText(row, c.account);
  return raw;
}

// Whether the first row is a transaction rather than a header: so when told, or when the columns
// are given by number and the row reads as a transaction.
bool FirstRowIsData(const Row& first, const CsvOptions& o, const FieldRules& rules) {
  if (o.noHeader) return true;
  const bool numbered =
      IsColumnNumber(o.dateColumn) &&
      (IsColumnNumber(o.amountColumn) || IsColumnNumber(o.debitColumn) || IsColumnNumber(o.creditColumn));
  if (!numbered) return false;
  std::vector<Problem> ignored;
  Columns c = FindColumns(first.fields, false, o, ignored);
  BankTransaction t;
  return ignored.empty() && ToTransaction(RawOfRow(first, c), rules, t, ignored);
}

// The bytes after the first `skip` lines, and the number of the first line left.
std::string_view AfterSkipped(std::string_view s, int skip, int& firstLine) {
  firstLine = 1;
  for (; skip > 0 && !s.empty(); --skip, ++firstLine) {
    const std::size_t end = s.find('\n');
    s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
  }
  return s;
}

}  // namespace

Statement ReadCsv(const std::string& bytes, const CsvOptions& o) {
  Statement st;
  int firstLine = 1;
  const std::string text(AfterSkipped(bytes, o.skip, firstLine));
  const char delim = o.delimiter ? o.delimiter : FindDelimiter(text);
  std::vector<Row> rows = SplitRecords(text, delim);
  for (Row& r : rows) r.line += firstLine - 1;
  if (rows.empty()) {
    st.problems.push_back({"line " + std::to_string(firstLine), o.noHeader ? "no transactions" : "no header line"});
    return st;
  }
  FieldRules rules;
  rules.dateOrder = o.dateOrder;
  rules.decimalMark = o.decimalMark;
  const bool headerless = FirstRowIsData(rows[0], o, rules);
  const Columns c = FindColumns(rows[0].fields, !headerless, o, st.problems);
  if (!st.problems.empty()) return st;
  const std::size_t width = rows[0].fields.size();
  for (std::size_t r = headerless ? 0 : 1; r < rows.size(); ++r) {
    const Row& row = rows[r];
    if (row.cutOff) {
      st.problems.push_back({"line " + std::to_string(row.line), "a quoted field is not closed: the file is cut off"});
      continue;
    }
    if (row.fields.size() != width) {
      st.problems.push_back({"line " + std::to_string(row.line), std::to_string(row.fields.size()) + " fields where " +
                                 (headerless ? "the first row" : "the header") + " has " + std::to_string(width)});
      continue;
    }
    RawTransaction raw = RawOfRow(row, c);
    if (c.account < 0) raw.account.clear();
    TakeTransaction(st, raw, rules);
  }
  NoteAccounts(st);
  return st;
}

}  // namespace balanz::exchange
