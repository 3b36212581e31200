// The data file: fixed 88-byte records, no header. Kept whole in memory while open; every change
// replaces the file atomically, so a crash leaves either the old or the new checkbook.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
#include "core/record.h"

namespace balanz::core {

/* A new amount for record `record` (1-based). */
struct AmountChange {
  std::int64_t record;
  std::int32_t amount;
  bool operator==(const AmountChange&) const = default;
};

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

  // ---- reading and editing records in place; each edit is one atomic replacement of the file,
  // ---- and on failure nothing changes, in memory or on disk.

  /* Record n's 88 bytes (1-based): in the file's bytes, or, beyond the end or for a trailing
   * partial record, in scratch, the missing bytes taken from the empty record (as Read does). */
  const std::uint8_t* RecordData(std::int64_t n, RecordBytes& scratch) const;
  /* Removes record n (1 to EntryCount): the later records move down one place. Removing the only
   * entry leaves an empty file. */
  FileResult Erase(std::int64_t n);
  /* Stores new amounts into whole records, all in one replacement. */
  FileResult SetAmounts(const std::vector<AmountChange>& changes);
  /* Puts the first order.size() records in this order: the record at place i becomes record
   * order[i] (1-based) of the file as it is; order must name each of those records once. A
   * trailing partial record among them is completed as Read completes it. The bytes after those
   * records stay as they are. The new file is written piece by piece and the records are moved
   * in place, so the edit takes little memory beyond the file's. goOn is asked as the pieces are
   * written; false gives the edit up, with nothing changed. */
  FileResult ReorderRecords(const std::vector<std::int64_t>& order, const GoOn& goOn = {});

 private:
  FileResult Commit(std::string bytes);
  /* The file on disk replaced by these pieces, the lock moved to the new file; bytes_ untouched. */
  FileResult Replace(const PieceSource& next, const GoOn& goOn);
  /* The same with these pieces one after the other (empty ones are passed over). */
  FileResult ReplaceByPieces(std::initializer_list<std::string_view> pieces);
  std::filesystem::path path_;
  std::string bytes_;
  int fd_ = -1;
};

}  // namespace balanz::core
