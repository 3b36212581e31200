// The register's derived state: which records are listed, which count in the balance, the balance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/datafile.h"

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

/* Told now and then how far a pass over the whole file has come (records done of total), and
 * once at its end; returning false stops the pass, which then changes nothing. */
using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

/* Every record of a file of entryCount records listed in file order, every kind shown. Marks of
 * records beyond the end are dropped: such records always count in the balance. */
void ListEveryEntry(Register& reg, std::int64_t entryCount);

/* Every record of the file counted in the balance. */
void CountEveryEntry(Register& reg, std::int64_t entryCount);

/* Lists the records of the kinds reg.filters shows, in file order (a trailing partial record
 * by its bytes, completed as DataFile::Read completes it). False when progress stopped it. */
bool ListFiltered(Register& reg, const DataFile& data, const Progress& progress = {});

/* What an entry adds to the balance in cents: a deposit its magnitude, any other entry minus its
 * amount. */
std::int64_t BalanceEffect(std::int16_t checkNumber, std::int32_t amount);
inline std::int64_t BalanceEffect(const EntryRecord& r) { return BalanceEffect(r.CheckNumber, r.Amount); }

/* AccountBalance over the records counted in it, and MaxCheckNumber raised to the highest check
 * number of the file. Returns what must be rewritten: the deposits stored with a negative amount,
 * each with its magnitude (the most negative amount, which has none in 32 bits, is counted by its
 * magnitude and left as it is). nullopt when progress stopped it; reg is then unchanged. */
std::optional<std::vector<AmountChange>> ComputeBalance(Register& reg, const DataFile& data,
                                                        const Progress& progress = {});

}  // namespace balanz::core
