// Putting the entries of the data file into date order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/datafile.h"
#include "core/record.h"

namespace balanz::core {

/* Compares the SortKeys of two records: EntryDate by value; then the magnitude of CheckNumber as
 * decimal text blank-padded to 10 characters (so "0" < "1" < "10" < "100" < "2"); then the 40
 * characters of PayedTo; then the 40 of Memo; texts byte by byte. Negative, zero or positive. */
int CompareSortKey(const EntryRecord& a, const EntryRecord& b);

/* The date order of the file's EntryCount records, as a Shell sort by SortKey leaves them that
 * makes repeated exchange passes per gap (N / 2, halved down to 1), each pass repeated until it
 * exchanges nothing: records with equal keys end where those exchanges put them (the order is
 * not stable). onPass runs once for each such pass; returning false stops the sort. */
struct DateOrder {
  std::vector<std::int64_t> order;  // order[i]: the record (1-based) that goes to place i + 1
  bool moved = false;               // whether any record changes place
};
std::optional<DateOrder> SortOrderByDate(const DataFile& data, const std::function<bool()>& onPass = {});

/* The same order on records in memory. True when any record moved. */
bool ShellSortByDate(std::vector<EntryRecord>& records, const std::function<void()>& onPass = {});

}  // namespace balanz::core
