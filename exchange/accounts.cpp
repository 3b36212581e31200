// The accounts of a statement file: a checkbook keeps one checking account, so a file of several is
// read for the one the user names, and a credit card's statement is not read into it at all.
#include <algorithm>
#include <string>

#include "exchange/bank.h"
#include "exchange/report.h"

namespace balanz::exchange {
namespace {

std::string AccountName(const std::string& id) { return id.empty() ? "(no number)" : id; }

std::string AccountList(const Statement& st) {
  std::string list;
  for (const BankAccount& a : st.accounts) {
    const auto count = std::count_if(st.transactions.begin(), st.transactions.end(),
                                     [&](const BankTransaction& t) { return t.account == a.id; });
    if (!list.empty()) list += ", ";
    list += AccountName(a.id) + " (" + (a.type.empty() ? "bank" : a.type) + ", " +
            Counted(count, "transaction", "transactions") + ")";
  }
  return list;
}

}  // namespace

void NoteAccounts(Statement& st) {
  for (const BankTransaction& t : st.transactions) {
    const bool known =
        std::any_of(st.accounts.begin(), st.accounts.end(), [&](const BankAccount& a) { return a.id == t.account; });
    if (!known)
      st.accounts.push_back(
          BankAccount{.id = t.account, .type = "", .endingBalance = {}, .balanceDate = {}, .firstDay = {}});
  }
}

void SelectAccount(Statement& st, const std::string& wanted) {
  NoteAccounts(st);
  // One account may be listed under two types (a QIF file that names it twice): one account still.
  std::vector<BankAccount> distinct;
  for (const BankAccount& a : st.accounts)
    if (std::none_of(distinct.begin(), distinct.end(), [&](const BankAccount& d) { return d.id == a.id; }))
      distinct.push_back(a);
  const BankAccount* chosen = distinct.size() == 1 && wanted.empty() ? &distinct[0] : nullptr;
  for (const BankAccount& a : distinct)
    if (!wanted.empty() && a.id == wanted) chosen = &a;
  if (!chosen) {
    if (distinct.empty() && wanted.empty()) return;
    st.problems.push_back({"accounts", (wanted.empty() ? "the file holds " + std::to_string(distinct.size()) +
                                                             " accounts; name one with --account: "
                                                       : "the file holds no account " + wanted + "; it holds ") +
                                           AccountList(st)});
    return;
  }
  const BankAccount a = *chosen;
  if (a.type == "credit card" || a.type == "investment") {
    const char* whose = a.type == "credit card" ? " is a credit card's" : " is an investment account";
    st.problems.push_back(
        {"accounts", "account " + AccountName(a.id) + whose + "; this register keeps a checking account"});
    return;
  }
  std::erase_if(st.transactions, [&](const BankTransaction& t) { return t.account != a.id; });
  st.accounts = {a};
  if (a.endingBalance) st.endingBalance = a.endingBalance;
  if (a.balanceDate) st.balanceDate = a.balanceDate;
  if (a.firstDay) st.firstDay = a.firstDay;
}

}  // namespace balanz::exchange
