// The data file: fixed 88-byte records, no header. Kept whole in memory while open; every change
// replaces the file atomically, so a crash leaves either the old or the new checkbook.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/record.h"

namespace balanz::core {

/* EntryCount of a file length: length / 88 rounded to the nearest whole number, a half to even. */
std::int64_t EntryCountForLength(std::uint64_t length);

class DataFile {
 public:
  DataFile() = default;
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  DataFile(DataFile&& other) noexcept { *this = std::move(other); }
  DataFile& operator=(DataFile&& other) noexcept;

  /* Opens (creating a missing file empty) and locks the file against a second copy. */
  FileResult Open(const std::filesystem::path& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }

  /* The number of records, from the file length. */
  std::int64_t EntryCount() const { return EntryCountForLength(bytes_.size()); }
  std::uint64_t Length() const { return bytes_.size(); }
  /* Record n (1-based). Beyond the end: an empty record (blank texts, zero numbers); a trailing
   * partial record: its bytes, the missing ones taken from the empty record. */
  EntryRecord Read(std::int64_t n) const;
  /* The same into an existing record, reusing its buffers: for passes over the whole file. */
  void ReadInto(std::int64_t n, EntryRecord& out) const;
  /* Stores r as record n (n = EntryCount + 1 appends). The file on disk changes atomically;
   * on failure nothing changes, in memory or on disk. */
  FileResult Write(std::int64_t n, const EntryRecord& r);
  /* Replaces the whole file by these records. */
  FileResult ReplaceAll(const std::vector<EntryRecord>& records);
  /* Replaces the whole file by raw bytes (a length that is a multiple of 88 in practice). */
  FileResult ReplaceBytes(std::string bytes);
  /* Reads the file again from disk, as a close and reopen would. */
  FileResult Reload();

  const std::string& Bytes() const { return bytes_; }

 private:
  FileResult Commit(std::string bytes);
  std::filesystem::path path_;
  std::string bytes_;
  int fd_ = -1;
};

}  // namespace balanz::core
