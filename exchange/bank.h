// A bank statement as the readers deliver it, before it becomes entries: each transaction with its
// signed amount in exact cents and the problems that stop an import, by line or transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.h"

namespace balanz::exchange {

/* The kind the bank's own transaction type suggests, before the amount's sign is looked at. */
enum class BankType { Unknown, ATM, ServiceCharge, Check };

struct BankTransaction {
  std::string where;       // "line 12" or "transaction 3": how problems point at it
  std::int16_t date = 0;   // day number
  std::int64_t cents = 0;  // signed: money in is positive
  BankType type = BankType::Unknown;
  std::int16_t checkNumber = 0;  // > 0 when the bank gives a check number
  std::string payee, memo;       // UTF-8 as read
  std::string id;                // the bank's transaction id (OFX FITID), when it gives one
  std::string account;           // the account it belongs to, when the file names one
};

struct Problem {
  std::string where, what;  // "line 12", "no date"
};

/* An account a statement file holds transactions of. */
struct BankAccount {
  std::string id;    // the account's number or name as the file gives it ("" when it names none)
  std::string type;  // "checking", "savings", "credit card", "bank", ...
  std::optional<std::int64_t> endingBalance;  // cents, when the file gives one
  std::optional<std::int16_t> balanceDate;    // day number of the ending balance
  std::optional<std::int16_t> firstDay;       // the first day the statement covers, when given
};

struct Statement {
  std::vector<BankTransaction> transactions;
  std::vector<BankAccount> accounts;  // in the order the file names them
  std::vector<Problem> problems;
  std::optional<std::int64_t> endingBalance;  // cents, when the file gives one
  std::optional<std::int16_t> balanceDate;    // day number of the ending balance
  std::optional<std::int16_t> firstDay;       // the first day the statement covers, when given
  int skipped = 0;                            // transactions of zero amount, left out
};

struct CsvOptions;

/* The readers. Every one reads the whole input and never throws; a problem is reported and the
 * reader goes on, so that all of a file's problems are listed at once. */
Statement ReadQif(const std::string& bytes, const std::string& dateOrder);
Statement ReadCsv(const std::string& bytes, const CsvOptions& options);
/* The OFX file at path, whose bytes are given: read from its own text, and by the OFX library
 * (loaded on first use), which must find the same transactions; a file the library cannot be
 * loaded for is a problem of its own. */
Statement ReadOfx(const std::string& path, std::string_view bytes);

/* Adds to the statement's accounts every account its transactions name that it lists not yet. */
void NoteAccounts(Statement& st);
/* Keeps the transactions of one account: the one named (wanted, when not empty), or else the only
 * one the file holds; the statement's balance and days become that account's. A problem when the
 * file holds more than one and none is named, when the named one is not in the file, or when the
 * account is a credit card's. */
void SelectAccount(Statement& st, const std::string& wanted);

/* The date order of a file as typed: "mdy", "dmy" or "ymd"; false for anything else. */
bool ValidDateOrder(const std::string& order);

}  // namespace balanz::exchange
