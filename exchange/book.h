// The checkbook as the commands see it: its records read from disk without the lock for the
// commands that only read, and new entries added at its end in one replacement for import.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/datafile.h"
#include "core/record.h"
#include "core/state.h"

namespace balanz::exchange {

/* The entries of a checkbook in file order, either decoded one at a time from a data file's bytes
 * (a last partial record completed as the empty record's bytes complete it) or given decoded. */
class BookEntries {
 public:
  explicit BookEntries(std::span<const core::EntryRecord> records) : records_(records), count_(records.size()) {}
  explicit BookEntries(std::string_view fileBytes)
      : bytes_(fileBytes), count_(static_cast<std::size_t>(core::EntryCountForLength(fileBytes.size()))),
        fromBytes_(true) {}
  std::size_t size() const { return count_; }
  /* Entry i (from 0); decoded from bytes, it stays valid until the next call. */
  const core::EntryRecord& operator[](std::size_t i) const;
  /* Entry i's day number, read without decoding the rest. */
  int DateOf(std::size_t i) const;
  /* Entry i's 88 bytes as a record stores them: in the file's bytes, or made in scratch. */
  const std::uint8_t* BytesOf(std::size_t i, core::RecordBytes& scratch) const;

 private:
  const std::uint8_t* RecordBytesAt(std::size_t i, core::RecordBytes& scratch) const;
  std::span<const core::EntryRecord> records_;
  std::string_view bytes_;
  std::size_t count_ = 0;
  bool fromBytes_ = false;
  mutable core::EntryRecord decoded_;
};

/* The records of a data file's bytes, decoded as BookEntries decodes them. */
std::vector<core::EntryRecord> RecordsOfBytes(const std::string& bytes);

/* The bytes of the checkbook as it is on disk, read once without taking its lock. False, with the
 * reason on err, when it is missing, cannot be read or is not a checkbook (CheckbookFault). */
bool ReadBookBytes(const std::filesystem::path& path, std::string& bytes, std::ostream& err);

/* The same, with the entries' states from the checkbook's state file, given to the entries of the
 * very bytes read. A state file that cannot be read is told on err and fails the read. */
bool ReadBookBytes(const std::filesystem::path& path, std::string& bytes, core::EntryStates& states, std::ostream& err);

/* The checkbook as it is on disk, without taking its lock. False, with the reason on err, when
 * ReadBookBytes fails. */
bool ReadBook(const std::filesystem::path& path, std::vector<core::EntryRecord>& book, std::ostream& err);
/* The same, with the entries' states as ReadBookBytes gives them. */
bool ReadBook(const std::filesystem::path& path, std::vector<core::EntryRecord>& book, core::EntryStates& states,
              std::ostream& err);

/* A state file's fault as a command tells it: "balanz: " then the sentence in lower case and
 * without its full stop, so that "; nothing imported" and the like can follow it. */
std::string StateFileFault(std::string_view sentence);

/* The checkbook opened for a change, under its lock (refused while the register has it), with its
 * records and their states. False, with the reason and then `nothing` ("; nothing imported") on
 * err, when it cannot be. A checkbook that does not exist is not made. */
bool OpenBookForChange(const std::filesystem::path& path, core::DataFile& file, std::vector<core::EntryRecord>& book,
                       core::EntryStates& states, std::string_view nothing, std::ostream& err);

/* Adds the records after the last entry counted, as the register adds them; the entries already
 * there keep their bytes exactly. One replacement, and only of the file as it was read. */
core::FileResult AppendRecords(core::DataFile& file, std::span<const core::EntryRecord> records);

}  // namespace balanz::exchange
