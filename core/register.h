// The register's derived state: which records are listed, which count in the balance, the balance.
#pragma once

#include <cstdint>
#include <vector>

namespace balanz::core {

/* Which entry kinds the register lists. */
struct Filters {
  bool ShowDeposits = true, ShowATMs = true, ShowCheckEntries = true, ShowServiceCharges = true,
       ShowETFs = true;
  bool AllOn() const { return ShowDeposits && ShowATMs && ShowCheckEntries && ShowServiceCharges && ShowETFs; }
  bool operator==(const Filters&) const = default;
};

/* RegisterIndex, InBalanceFlag, AccountBalance and MaxCheckNumber. The index and the marks grow
 * with the data file: a file of any number of records is listed and counted whole. */
struct Register {
  std::vector<std::int64_t> index;     // record numbers in display order; position p is index[p - 1]
  std::vector<std::uint8_t> leftOut;   // by record number - 1: 1 = left out of the balance
  Filters filters;
  std::int64_t AccountBalance = 0;     // exact whole cents; shown through single precision
  std::int16_t MaxCheckNumber = 0;

  std::int64_t Count() const { return static_cast<std::int64_t>(index.size()); }
  std::int64_t RecordAt(std::int64_t position) const { return index[static_cast<std::size_t>(position - 1)]; }
  bool InBalance(std::int64_t record) const {
    return record < 1 || record > static_cast<std::int64_t>(leftOut.size()) || !leftOut[static_cast<std::size_t>(record - 1)];
  }
  void SetInBalance(std::int64_t record, bool in) {
    if (record < 1) return;
    if (record > static_cast<std::int64_t>(leftOut.size())) {
      if (in) return;
      leftOut.resize(static_cast<std::size_t>(record), 0);
    }
    leftOut[static_cast<std::size_t>(record - 1)] = in ? 0 : 1;
  }
};

}  // namespace balanz::core
