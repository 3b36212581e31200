// One rule per field of a bank file. Every reader yields a transaction's fields as the file wrote
// them; this step turns them into a transaction, or into the problems that stop the import, the
// same way for every format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank.h"

namespace balanz::exchange {

/* A transaction's fields as written in the file; an absent field is nothing, an empty one "". */
struct RawTransaction {
  std::string where;                   // "line 12", "transaction 3 (id A1)"
  std::optional<std::string> date;     // as written
  std::optional<std::string> amount;   // signed: money in is positive
  std::optional<std::string> debit;    // money out, whatever its sign (CSV)
  std::optional<std::string> credit;   // money in, whatever its sign (CSV)
  std::string number;                  // the check number field
  std::string type;                    // the bank's word for the kind: "ATM", "SRVCHG", "CHECK"
  std::string payee, memo;             // UTF-8
  std::string id;                      // the bank's transaction id (OFX FITID)
  std::string account;                 // the account the transaction belongs to
};

/* How the dates of a file are written. */
enum class DateForm {
  Numbers,  // three numbers in the file's order (QIF, CSV)
  Ofx,      // yyyymmdd[hhmm[ss[.xxx]]][[offset[:zone]]]: the calendar date as written
};

/* The largest amount a record holds, in cents: a transaction beyond it cannot become an entry. */
inline constexpr std::int64_t kLargestCents = 2147483647;

struct FieldRules {
  DateForm dateForm = DateForm::Numbers;
  std::string dateOrder = "mdy";  // with DateForm::Numbers: "mdy", "dmy" or "ymd"
  char decimalMark = '.';         // '.' or ',', or 0 where either may be (OFX): the point first
};

/* The one step: the transaction the fields stand for, or false with every problem of it added to
 * problems (each naming raw.where). A transaction of zero amount is a transaction. */
bool ToTransaction(const RawTransaction& raw, const FieldRules& rules, BankTransaction& out,
                   std::vector<Problem>& problems);

/* The step for a reader: the transaction goes into the statement (one of zero amount is counted as
 * left out), or its problems into the statement's problems. */
void TakeTransaction(Statement& st, const RawTransaction& raw, const FieldRules& rules);

/* The problem of a date field that gives no date the register shows: `what` "text" is no date
 * from 01-01-1900 to 11-17-2065. */
std::string NoDateProblem(std::string_view what, std::string_view text);

/* The rules of each field, on their own. */

/* An amount to the cent: an optional sign (or a trailing minus, or parentheses), an optional "$",
 * digits in groups of three after the first when a thousands separator is used (",", or "." with a
 * decimal comma, or a blank or "'"), and at most two decimals that are not zeros. Nothing for any
 * other text. */
std::optional<std::int64_t> ParseCents(std::string_view text, char decimalMark = '.');

/* An amount of a file by its decimal mark: ParseCents with the mark given, or, with 0, where the
 * file may use either mark and groups no digits (OFX): a comma is the decimal mark of an amount
 * without a point. */
std::optional<std::int64_t> ParseAmount(std::string_view text, char decimalMark);

/* Three numbers in the given order ("mdy", "dmy", "ymd") separated by "/", "-", ".", "'" or
 * blanks, or eight digits yyyymmdd; a four-digit year first is year, month, day in any order. A
 * two-digit year is 20yy up to 65 and 19yy from 66; an "'" before the year (01/02'05) always makes
 * it 20yy. A time of day may follow. Nothing for a date that does not exist or that the register
 * does not show. */
std::optional<std::int16_t> ParseDate(std::string_view text, std::string_view order);

/* An OFX date and time: the calendar date as the bank wrote it, whatever the time and zone. */
std::optional<std::int16_t> ParseOfxDate(std::string_view text);

/* What a check number field holds: digits (leading zeros allowed) are a number; nothing else is. */
std::optional<long> ParseCheckNumber(std::string_view text);

/* The kind the bank's word names (case does not matter): ATM, a service charge, a check, or none. */
BankType TypeOfWord(std::string_view word);

/* A field of a line-based file (QIF, CSV) without the blanks and tabs around it and the carriage
 * return of a line that ends in one. */
std::string_view TrimField(std::string_view text);

}  // namespace balanz::exchange
