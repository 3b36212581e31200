// QIF bank files: a "!Type:" header, then one field per line (a letter and its text), "^" after
// each transaction; "!Account" blocks name the account the transactions after them belong to.
// Small and line-based, so it is read here rather than through a library.
#include <string>

#include "encoding/ascii.h"
#include "exchange/bank.h"
#include "exchange/fields.h"

namespace balanz::exchange {
namespace {

class QifReader {
 public:
  explicit QifReader(const std::string& dateOrder) { rules_.dateOrder = dateOrder; }

  void Line(std::string_view line, int lineNo) {
    line_ = lineNo;
    if (TrimField(line).empty()) return;
    if (line.front() == '!') return Header(encoding::AsciiLower(TrimField(line)));
    if (inAccount_) return AccountField(line.front(), TrimField(line.substr(1)));
    if (!seenType_) {
      Problem("no \"!Type:Bank\" header before the transactions");
      seenType_ = true;
      inBank_ = false;
    }
    if (inBank_) Field(line.front(), TrimField(line.substr(1)));
  }

  Statement Finish() {
    if (open_) Unclosed("the transaction has no closing \"^\": the file is cut off");
    return std::move(st_);
  }

 private:
  void Problem(std::string what) { st_.problems.push_back({"line " + std::to_string(line_), std::move(what)}); }

  void Unclosed(std::string what) { st_.problems.push_back({"line " + std::to_string(start_), std::move(what)}); }

  void Header(const std::string& header) {
    if (open_) Unclosed("the transaction has no closing \"^\"");
    open_ = false;
    if (inAccount_ && !accountList_) account_ = pendingName_;  // a header ends an account record
    inAccount_ = false;
    if (header.rfind("!type:", 0) == 0) {
      TypeHeader(std::string(TrimField(std::string_view(header).substr(6))));
    } else if (header == "!account") {
      inAccount_ = true;  // the account's name and type, up to its "^"
      pendingName_.clear();
    } else if (header == "!option:autoswitch") {
      accountList_ = true;  // a list of accounts follows, not a switch to each
    } else if (header == "!clear:autoswitch") {
      accountList_ = false;
    }
  }

  // "!Type:" and the type in small letters: a bank account's transactions follow, another account
  // of the file (listed, its transactions not read), or a list that holds no transactions.
  void TypeHeader(const std::string& type) {
    seenType_ = true;
    inBank_ = type == "bank" || type == "cash" || type == "ccard" || type == "oth a" || type == "oth l";
    type_ = type == "ccard" ? "credit card" : type;
    const bool list = type == "cat" || type == "class" || type == "memorized" || type == "security" ||
                      type == "prices" || type == "budget" || type == "invitem" || type == "template";
    if (inBank_) {
      NoteAccount();
    } else if (type == "invst" && !account_.empty()) {
      type_ = "investment";
      NoteAccount();
    } else if (!list) {
      Problem("a QIF list of type \"" + type + "\" holds no bank transactions");
    }
  }

  void AccountField(char code, std::string_view value) {
    if (code == 'N') pendingName_ = value;
    if (code != '^') return;
    // In the list of accounts one "!Account" header is followed by every account's record.
    inAccount_ = accountList_;
    if (!accountList_) account_ = pendingName_;
  }

  void NoteAccount() {
    for (const auto& a : st_.accounts)
      if (a.id == account_ && a.type == type_) return;
    st_.accounts.push_back(
        BankAccount{.id = account_, .type = type_, .endingBalance = {}, .balanceDate = {}, .firstDay = {}});
  }

  void Field(char code, std::string_view value) {
    if (code == '^') {
      if (open_) TakeTransaction(st_, raw_, rules_);
      open_ = false;
      return;
    }
    if (!open_) {
      raw_ = RawTransaction{};
      raw_.where = "line " + std::to_string(line_);
      raw_.account = account_;
      tSeen_ = false;
      start_ = line_;
      open_ = true;
    }
    // A second date or amount in one record is a "^" missing between two transactions.
    if ((code == 'D' && raw_.date) || (code == 'T' && raw_.amount && tSeen_)) {
      Problem(std::string("a second ") + (code == 'D' ? "date" : "amount") + " in the transaction of line " +
              std::to_string(start_) + ": a \"^\" is missing between two transactions");
      return;
    }
    switch (code) {
      case 'D': raw_.date = std::string(value); break;
      case 'T': raw_.amount = std::string(value), tSeen_ = true; break;
      case 'U': if (!raw_.amount) raw_.amount = std::string(value); break;
      case 'N': raw_.number = value; break;
      case 'P': raw_.payee = value; break;
      case 'M': raw_.memo = value; break;
      default: break;  // address, category, cleared mark, splits: not held by an entry
    }
  }

  Statement st_;
  FieldRules rules_;
  RawTransaction raw_;
  std::string account_, pendingName_, type_ = "bank";
  int line_ = 0, start_ = 0;
  bool open_ = false, tSeen_ = false, seenType_ = false, inBank_ = false, inAccount_ = false, accountList_ = false;
};

}  // namespace

bool ValidDateOrder(const std::string& order) { return order == "mdy" || order == "dmy" || order == "ymd"; }

Statement ReadQif(const std::string& bytes, const std::string& dateOrder) {
  QifReader reader(dateOrder);
  std::size_t pos = 0;
  int lineNo = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    reader.Line(std::string_view(bytes.data() + pos, end - pos), ++lineNo);
    pos = end + 1;
  }
  return reader.Finish();
}

}  // namespace balanz::exchange
