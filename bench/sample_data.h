// The checkbook every benchmark measures: a fixed, repeatable set of entries of every kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/record.h"

namespace balanz::bench {

inline constexpr int kBenchEntries = 2000;

/* n entries of all five kinds over eight years, in no date order (as typed late and out of turn),
 * with 24 payees and 40 memos, so that the pick lists and the totals see the whole file. The same
 * n always gives the same entries. */
std::vector<core::EntryRecord> SampleEntries(int n = kBenchEntries);

/* The entries as the bytes of a data file. */
std::string SampleDataBytes(int n = kBenchEntries);

/* Writes the data file; false when it cannot be written. */
bool WriteSampleData(const std::filesystem::path& path, int n = kBenchEntries);

/* A new empty folder under the system's temporary folder, removed by its destructor. */
class ScratchDir {
 public:
  explicit ScratchDir(const char* tag);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace balanz::bench
