// Putting the entries of the data file into date order.
#pragma once

#include <functional>
#include <vector>

#include "core/record.h"

namespace balanz::core {

/* Compares the SortKeys of two records: EntryDate by value; then the magnitude of CheckNumber as
 * decimal text blank-padded to 10 characters (so "0" < "1" < "10" < "100" < "2"); then the 40
 * characters of PayedTo; then the 40 of Memo; texts byte by byte. Negative, zero or positive. */
int CompareSortKey(const EntryRecord& a, const EntryRecord& b);

/* Shell sort by SortKey with repeated exchange passes per gap (N / 2, halved down to 1), each
 * pass repeated until it exchanges nothing. Records with equal keys end where the exchanges put
 * them (the sort is not stable). onPass runs at the start of every pass. True when any record
 * moved. */
bool ShellSortByDate(std::vector<EntryRecord>& records, const std::function<void()>& onPass = {});

}  // namespace balanz::core
