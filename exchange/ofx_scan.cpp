#include "exchange/ofx_scan.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "encoding/ascii.h"
#include "encoding/trim.h"
#include "encoding/utf8.h"
#include "exchange/text.h"

namespace balanz::exchange {
namespace {

constexpr std::string_view kSpace = " \t\r\n";

bool IsSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

// Text with its character entities decoded; an entity it does not know stays as written. An
// entity is short, so its ";" is looked for only that far: one pass, whatever the text holds.
std::string DecodeEntities(std::string_view s) {
  constexpr std::size_t kLongestEntity = 10;  // "&" up to ";"
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    std::size_t semi = std::string_view::npos;
    if (s[i] == '&') {
      semi = s.substr(i, kLongestEntity + 1).find(';');
      if (semi != std::string_view::npos) semi += i;
    }
    if (semi == std::string_view::npos) {
      out += s[i];
      continue;
    }
    const std::string_view name = s.substr(i + 1, semi - i - 1);
    char32_t c = 0;
    if (name == "amp") c = '&';
    else if (name == "lt") c = '<';
    else if (name == "gt") c = '>';
    else if (name == "quot") c = '"';
    else if (name == "apos") c = '\'';
    else if (name == "nbsp") c = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
      // A character number: all of it digits (of base 16 after "x"), or no entity.
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      std::uint32_t n = 0;
      const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n, hex ? 16 : 10);
      if (r.ec == std::errc() && r.ptr == digits.data() + digits.size()) c = n;
    }
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += s[i];
      continue;
    }
    if (c < 0x80) out += static_cast<char>(c);
    else encoding::AppendUtf8(out, c);
    i = semi;
  }
  return out;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

// Elements of a statement that hold a value: one of them without its value is an empty element,
// not an aggregate, where the file's markup cannot tell the two apart.
bool IsKnownElement(const std::string& name) {
  static constexpr std::string_view kElements[] = {
      "TRNTYPE", "DTPOSTED", "DTUSER", "DTAVAIL", "TRNAMT", "FITID", "CORRECTFITID", "CORRECTACTION", "SRVRTID",
      "CHECKNUM", "REFNUM", "SIC", "PAYEEID", "NAME", "EXTDNAME", "MEMO", "INV401KSOURCE", "BANKID", "BRANCHID",
      "ACCTID", "ACCTTYPE", "ACCTKEY", "BALAMT", "DTASOF", "DTSTART", "DTEND", "CURDEF", "TRNUID", "CODE",
      "SEVERITY", "MESSAGE", "DTSERVER", "LANGUAGE", "DTPROFUP", "DTACCTUP", "ORG", "FID", "MKTGINFO",
      "CURSYM", "CURRATE"};
  for (std::string_view e : kElements)
    if (e == name) return true;
  return false;
}

// The aggregates of a statement: one of them is never an empty element.
bool IsKnownAggregate(const std::string& name) {
  static constexpr std::string_view kAggregates[] = {
      "OFX", "SIGNONMSGSRSV1", "SONRS", "STATUS", "FI", "BANKMSGSRSV1", "STMTTRNRS", "STMTRS", "BANKACCTFROM",
      "BANKACCTTO", "BANKTRANLIST", "STMTTRN", "PAYEE", "LEDGERBAL", "AVAILBAL", "BALLIST", "BAL", "CURRENCY",
      "ORIGCURRENCY", "CREDITCARDMSGSRSV1", "CCSTMTTRNRS", "CCSTMTRS", "CCACCTFROM", "CCACCTTO", "INVSTMTMSGSRSV1",
      "INVSTMTTRNRS", "INVSTMTRS"};
  for (std::string_view a : kAggregates)
    if (a == name) return true;
  return false;
}

class Scanner {
 public:
  explicit Scanner(std::string_view bytes) : s_(bytes) {}

  OfxScan Run() {
    const std::size_t start = std::min(s_.find("<OFX>"), s_.find("<ofx>"));
    if (start == std::string_view::npos) {
      Fail("no <OFX> element: the file is not an OFX statement");
      return std::move(scan_);
    }
    const std::string header = encoding::AsciiUpper(s_.substr(0, start));
    win1252_ =
        header.find("ENCODING:UTF-8") == std::string::npos &&
        (header.find("CHARSET:1252") != std::string::npos || header.find("CHARSET:ISO-8859-1") != std::string::npos);
    pos_ = start;
    while (Step()) {
    }
    if (!scan_.problems.empty()) return std::move(scan_);
    if (!ended_) {
      if (inTransaction_) Fail("transaction " + std::to_string(count_) + " is cut off: the file ends inside it");
      else Fail("the file ends before </OFX>: it is incomplete");
    }
    return std::move(scan_);
  }

 private:
  // One element or closing tag; false at the end of the file or at the first problem.
  bool Step() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return false;
    if (ended_) return Fail("text after </OFX>");
    if (s_[pos_] != '<') return Fail("text outside any element");
    if (s_.compare(pos_, 4, "<!--") == 0 || s_.compare(pos_, 2, "<?") == 0 || s_.compare(pos_, 2, "<!") == 0) {
      const bool comment = s_.compare(pos_, 4, "<!--") == 0;
      const std::size_t end = s_.find(comment ? "-->" : ">", pos_);
      if (end == std::string_view::npos) return Fail("markup that never ends");
      pos_ = end + (comment ? 3 : 1);
      return true;
    }
    tagAt_ = pos_;
    const bool closing = pos_ + 1 < s_.size() && s_[pos_ + 1] == '/';
    std::size_t end = pos_ + (closing ? 2 : 1);
    while (end < s_.size() && IsNameChar(s_[end])) ++end;
    const std::size_t nameAt = pos_ + (closing ? 2 : 1);
    if (end >= s_.size()) return Fail("the file ends inside a tag: it is incomplete");
    if (end == nameAt || s_[end] != '>') return Fail("markup that is no OFX tag");
    const std::string name = encoding::AsciiUpper(s_.substr(nameAt, end - nameAt));
    pos_ = end + 1;
    return closing ? Close(name) : Element(name);
  }

  // After an opening tag: a value up to the next tag makes an element, nothing an aggregate.
  bool Element(const std::string& name) {
    std::size_t next = s_.find('<', pos_);
    if (next == std::string_view::npos) next = s_.size();
    const std::string_view value = encoding::Trim(s_.substr(pos_, next - pos_), kSpace);
    if (value.size() > kOfxValueLimit)
      return Fail("<" + name + "> holds " + std::to_string(value.size()) +
                  " characters; no OFX value holds more than " + std::to_string(kOfxValueLimit));
    const std::string close = "</" + name + ">";
    const bool closedHere = s_.compare(next, close.size(), close) == 0;
    if (name == "OFX" || (value.empty() && !closedHere && !IsKnownElement(name))) return Open(name);
    pos_ = closedHere ? next + close.size() : next;
    topEmpty_ = false;
    return Leaf(name, value);
  }

  bool Open(const std::string& name) {
    stack_.push_back(name);
    topEmpty_ = !IsKnownAggregate(name);
    if (stack_.size() > kOfxDepthLimit)
      return Fail("markup nested deeper than " + std::to_string(kOfxDepthLimit) + " levels");
    if (name == "INVSTMTRS") return Fail("an investment statement: this register keeps a checking account");
    if (const char* belongs = Misplaced(name))
      return Fail("<" + name + "> inside " +
                  (stack_.size() < 2 ? "no aggregate" : "<" + stack_[stack_.size() - 2] + ">") + ": " + belongs);
    if (name == "STMTRS" || name == "CCSTMTRS") {
      scan_.statements.push_back({});
      scan_.statements.back().account.type = name == "CCSTMTRS" ? "credit card" : "";
      statementFirst_ = scan_.transactions.size();
      inStatement_ = true;
    } else if (name == "STMTTRN" && inStatement_ && !inTransaction_) {
      raw_ = RawTransaction{};
      refnum_.clear();
      once_ = 0;
      raw_.where = "transaction " + std::to_string(++count_);
      inTransaction_ = true;
      transactionDepth_ = stack_.size();
      transactionAt_ = tagAt_;
    }
    return true;
  }

  // Why the aggregate just opened may not stand where it does, or nothing. A transaction is one
  // only directly inside a statement's transaction list: one anywhere else (inside a balance,
  // another transaction, outside a statement) is damage that must not be read as money.
  const char* Misplaced(const std::string& name) const {
    const std::string_view parent =
        stack_.size() < 2 ? std::string_view() : std::string_view(stack_[stack_.size() - 2]);
    if (name == "STMTTRN" && parent != "BANKTRANLIST") return "a transaction belongs directly inside <BANKTRANLIST>";
    if (name == "BANKTRANLIST" && parent != "STMTRS" && parent != "CCSTMTRS")
      return "a transaction list belongs directly inside a statement";
    if ((name == "STMTRS" || name == "CCSTMTRS") && inStatement_) return "a statement cannot hold another statement";
    return nullptr;
  }

  bool Close(const std::string& name) {
    // An element the list above does not know, without a value, right before its parent's end
    // tag: an empty element, not an aggregate.
    if (topEmpty_ && stack_.size() >= 2 && stack_.back() != name && stack_[stack_.size() - 2] == name)
      stack_.pop_back();
    topEmpty_ = false;
    if (stack_.empty() || stack_.back() != name)
      return Fail("</" + name + "> where " + (stack_.empty() ? "nothing" : "<" + stack_.back() + ">") + " is open");
    stack_.pop_back();
    if (inTransaction_ && stack_.size() + 1 == transactionDepth_) FinishTransaction();
    if ((name == "STMTRS" || name == "CCSTMTRS") && inStatement_) {
      for (std::size_t i = statementFirst_; i < scan_.transactions.size(); ++i)
        scan_.transactions[i].account = scan_.statements.back().account.id;
      inStatement_ = false;
    }
    if (name == "OFX" && stack_.empty()) ended_ = true;
    return true;
  }

  void FinishTransaction() {
    if (!raw_.id.empty()) raw_.where += " (id " + raw_.id + ")";
    // A check whose number the bank gives only as its reference number.
    if (raw_.number.empty() && TypeOfWord(raw_.type) == BankType::Check) raw_.number = refnum_;
    scan_.transactions.push_back(std::move(raw_));
    scan_.spans.emplace_back(transactionAt_, pos_);
    inTransaction_ = false;
  }

  std::string Text(std::string_view v) const {
    return DecodeEntities(win1252_ ? Windows1252ToUtf8(v) : TextAsUtf8(v));
  }

  bool Leaf(const std::string& name, std::string_view value) {
    const std::string& parent = stack_.empty() ? name : stack_.back();
    if (inTransaction_ && parent == "STMTTRN") return TransactionField(name, value);
    if (inTransaction_ && parent == "CURRENCY" && name == "CURSYM") return TransactionCurrency(value);
    if (inTransaction_ && parent == "PAYEE" && name == "NAME" && raw_.payee.empty()) raw_.payee = Text(value);
    else if (inStatement_ && !inTransaction_) StatementField(parent, name, value);
    return true;
  }

  bool TransactionField(const std::string& name, std::string_view value) {
    // A field a transaction holds once, given twice: two transactions run together, or damage.
    static constexpr std::string_view kOnce[] = {"TRNTYPE", "DTPOSTED", "TRNAMT", "FITID", "CHECKNUM"};
    for (std::size_t i = 0; i < std::size(kOnce); ++i) {
      if (kOnce[i] != name) continue;
      if (once_ & (1u << i))
        return Fail("transaction " + std::to_string(count_) + " holds <" + name + "> twice");
      once_ |= 1u << i;
    }
    if (name == "TRNTYPE") raw_.type = value;
    else if (name == "DTPOSTED") raw_.date = std::string(value);
    else if (name == "TRNAMT") raw_.amount = std::string(value);
    else if (name == "FITID") raw_.id = Text(value);
    else if (name == "CHECKNUM") raw_.number = value;
    else if (name == "REFNUM") refnum_ = value;
    else if (name == "NAME") raw_.payee = Text(value);
    else if (name == "MEMO") raw_.memo = Text(value);
    return true;
  }

  // A transaction's <CURRENCY> says its amounts are in that currency, not the account's (an
  // <ORIGCURRENCY> only names where they came from): such an amount is no sum of this account's,
  // and converting it by the bank's rate would not be exact.
  bool TransactionCurrency(std::string_view value) {
    const std::string currency = encoding::AsciiUpper(Text(value));
    const std::string account = scan_.statements.empty() ? std::string() : scan_.statements.back().currency;
    if (currency == account) return true;
    return Fail("transaction " + std::to_string(count_) + ": its amounts are in " + currency +
                (account.empty() ? ", and the statement names no currency of its own"
                                 : ", not in the account's " + account));
  }

  void StatementField(const std::string& parent, const std::string& name, std::string_view value) {
    OfxStatementText& st = scan_.statements.back();
    if ((parent == "STMTRS" || parent == "CCSTMTRS") && name == "CURDEF") {
      st.currency = encoding::AsciiUpper(Text(value));
    } else if ((parent == "BANKACCTFROM" || parent == "CCACCTFROM") && name == "ACCTID") {
      st.account.id = Text(value);
    } else if (parent == "BANKACCTFROM" && name == "ACCTTYPE") {
      st.account.type = encoding::AsciiLower(Text(value));
    } else if (parent == "LEDGERBAL" && name == "BALAMT") {
      st.balance = value;
    } else if (parent == "LEDGERBAL" && name == "DTASOF") {
      st.balanceDate = value;
    } else if (parent == "BANKTRANLIST" && name == "DTSTART") {
      st.start = value;
    } else if (parent == "BANKTRANLIST" && name == "DTEND") {
      st.end = value;
    }
  }

  bool Fail(std::string what) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos_ && i < s_.size(); ++i) line += s_[i] == '\n';
    scan_.problems.push_back({"line " + std::to_string(line), std::move(what)});
    return false;
  }

  std::string_view s_;
  std::size_t pos_ = 0, tagAt_ = 0, statementFirst_ = 0, transactionDepth_ = 0, transactionAt_ = 0;
  std::vector<std::string> stack_;
  OfxScan scan_;
  RawTransaction raw_;
  std::string refnum_;
  int count_ = 0;
  unsigned once_ = 0;  // the fields of kOnce the open transaction has given
  bool topEmpty_ = false;  // the innermost open aggregate has held nothing yet
  bool win1252_ = false, ended_ = false, inStatement_ = false, inTransaction_ = false;
};

}  // namespace

OfxScan ScanOfx(std::string_view bytes) { return Scanner(bytes).Run(); }

}  // namespace balanz::exchange
