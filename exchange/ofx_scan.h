// An OFX file read from its own text: its structure checked in one pass (every aggregate closed,
// nothing nested deeper than a statement goes, the file complete up to its closing </OFX>), and
// each statement's account, balance and transactions' fields as written.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank.h"
#include "exchange/fields.h"

namespace balanz::exchange {

/* Aggregates nest no deeper than this in a bank statement; deeper markup is refused before any
 * library reads it. */
inline constexpr std::size_t kOfxDepthLimit = 32;
/* The longest value an element may hold, as written: the longest text of a statement is a few
 * hundred characters, and the library's time grows with the square of a value's length. */
inline constexpr std::size_t kOfxValueLimit = 1024;

struct OfxStatementText {
  BankAccount account;            // id and type; the balance and days are read by the caller
  std::string balance, balanceDate, start, end;  // BALAMT, DTASOF, DTSTART, DTEND as written
  std::string currency;                          // CURDEF, upper case
};

struct OfxScan {
  std::vector<OfxStatementText> statements;
  std::vector<RawTransaction> transactions;  // in file order; account set from their statement
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // each transaction's bytes: from its
                                                           // <STMTTRN> to after its </STMTTRN>
  std::vector<Problem> problems;             // structure problems: the file is not read further
};

/* Reads the file's text. Texts are UTF-8 (bytes that are not taken as Windows-1252, as are the
 * texts of a file whose header names that character set), entities decoded. */
OfxScan ScanOfx(std::string_view bytes);

}  // namespace balanz::exchange
