// A bank statement as the readers deliver it, before it becomes entries: each transaction with its
// signed amount in exact cents and the problems that stop an import, by line or transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.h"

namespace balanz::exchange {

/* The kind the bank's own transaction type suggests, before the amount's sign is looked at. */
enum class BankType { Unknown, ATM, ServiceCharge, Check };

struct BankTransaction {
  std::string where;            // "line 12" or "transaction 3": how problems point at it
  std::int16_t date = 0;        // day number
  std::int64_t cents = 0;       // signed: money in is positive
  BankType type = BankType::Unknown;
  std::int16_t checkNumber = 0; // > 0 when the bank gives a check number
  std::string payee, memo;      // UTF-8 as read
  std::string id;               // the bank's transaction id, when it gives one
};

struct Problem {
  std::string where, what;  // "line 12", "no date"
};

struct Statement {
  std::vector<BankTransaction> transactions;
  std::vector<Problem> problems;
  std::optional<std::int64_t> endingBalance;  // cents, when the file gives one
  std::optional<std::int16_t> balanceDate;     // day number of the ending balance
  std::optional<std::int16_t> firstDay;        // the first day the statement covers, when given
  int skipped = 0;                             // transactions of zero amount, left out
};

struct CsvOptions;

/* The readers. Every one reads the whole input and never throws; a problem is reported and the
 * reader goes on, so that all of a file's problems are listed at once. */
Statement ReadQif(const std::string& bytes, const std::string& dateOrder);
Statement ReadCsv(const std::string& bytes, const CsvOptions& options);
/* Through the OFX library, loaded on first use; a file the library cannot be loaded for is a
 * problem of its own. */
Statement ReadOfxFile(const std::string& path);

/* The date order of a file as typed: "mdy", "dmy" or "ymd"; false for anything else. */
bool ValidDateOrder(const std::string& order);

}  // namespace balanz::exchange
