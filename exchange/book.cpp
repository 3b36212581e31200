#include "exchange/book.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "core/atomic_file.h"
#include "encoding/visible.h"

namespace balanz::exchange {

using core::EntryRecord;

const std::uint8_t* BookEntries::RecordBytesAt(std::size_t i, core::RecordBytes& scratch) const {
  const std::size_t at = i * core::kRecordSize;
  if (at + core::kRecordSize <= bytes_.size()) return reinterpret_cast<const std::uint8_t*>(bytes_.data() + at);
  static const core::RecordBytes kEmpty = core::EncodeRecord(EntryRecord{});
  scratch = kEmpty;
  std::memcpy(scratch.data(), bytes_.data() + at, bytes_.size() - at);
  return scratch.data();
}

const EntryRecord& BookEntries::operator[](std::size_t i) const {
  if (!fromBytes_) return records_[i];
  core::RecordBytes scratch;
  core::DecodeRecordInto(RecordBytesAt(i, scratch), decoded_);
  return decoded_;
}

const std::uint8_t* BookEntries::BytesOf(std::size_t i, core::RecordBytes& scratch) const {
  if (fromBytes_) return RecordBytesAt(i, scratch);
  scratch = core::EncodeRecord(records_[i]);
  return scratch.data();
}

int BookEntries::DateOf(std::size_t i) const {
  if (!fromBytes_) return records_[i].EntryDate;
  core::RecordBytes scratch;
  return core::EntryDateOf(RecordBytesAt(i, scratch));
}

std::vector<EntryRecord> RecordsOfBytes(const std::string& bytes) {
  const BookEntries entries{std::string_view(bytes)};
  std::vector<EntryRecord> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) out.push_back(entries[i]);
  return out;
}

namespace {

/* Whether nothing at all is at the path (not even a dangling link): a checkbook not made yet. */
bool NothingAt(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

/* A checkbook not made yet: the commands never make one, so the user is told what does. */
void TellNoCheckbookYet(const std::filesystem::path& path, std::string_view nothing, std::ostream& err) {
  err << "balanz: there is no checkbook at " << encoding::VisibleText(path.string())
      << " yet (the register makes it when it first starts)" << nothing << "\n";
}

}  // namespace

bool ReadBookBytes(const std::filesystem::path& path, std::string& bytes, std::ostream& err) {
  bytes.clear();
  std::string kind;
  if (!core::ReadWholeFile(path, bytes, &kind)) {
    if (NothingAt(path)) {
      TellNoCheckbookYet(path, "", err);
      return false;
    }
    const std::string why = !kind.empty() ? "it is " + kind + ", not a regular file" : std::strerror(errno);
    err << "balanz: cannot read the checkbook " << encoding::VisibleText(path.string()) << ": " << why << "\n";
    return false;
  }
  if (const std::string fault = core::CheckbookFault(bytes); !fault.empty()) {
    err << "balanz: cannot read the checkbook " << encoding::VisibleText(path.string()) << ": it is not a checkbook: "
        << fault << "\n";
    return false;
  }
  return true;
}

bool ReadBook(const std::filesystem::path& path, std::vector<EntryRecord>& book, std::ostream& err) {
  std::string bytes;
  if (!ReadBookBytes(path, bytes, err)) return false;
  book = RecordsOfBytes(bytes);
  return true;
}

std::string StateFileFault(std::string_view sentence) {
  std::string text = "balanz: " + std::string(sentence);
  if (text.size() > 8 && text[8] >= 'A' && text[8] <= 'Z') text[8] = static_cast<char>(text[8] - 'A' + 'a');
  if (text.back() == '.') text.pop_back();
  return text;
}

bool ReadBookBytes(const std::filesystem::path& path, std::string& bytes, core::EntryStates& states,
                   std::ostream& err) {
  if (!ReadBookBytes(path, bytes, err)) return false;
  if (const core::FileResult r = states.Load(path, bytes); !r) {
    err << StateFileFault(r.error) << "\n";
    return false;
  }
  return true;
}

bool ReadBook(const std::filesystem::path& path, std::vector<EntryRecord>& book, core::EntryStates& states,
              std::ostream& err) {
  std::string bytes;
  if (!ReadBookBytes(path, bytes, states, err)) return false;
  book = RecordsOfBytes(bytes);
  return true;
}

bool OpenBookForChange(const std::filesystem::path& path, core::DataFile& file, std::vector<EntryRecord>& book,
                       core::EntryStates& states, std::string_view nothing, std::ostream& err) {
  if (auto r = file.OpenExisting(path); !r) {
    if (NothingAt(path)) {
      TellNoCheckbookYet(path, nothing, err);
      return false;
    }
    err << "balanz: cannot open the checkbook " << encoding::VisibleText(path.string()) << ": " << r.error << nothing
        << "\n";
    return false;
  }
  book = RecordsOfBytes(file.Bytes());
  if (auto r = states.Load(file); !r) {
    err << StateFileFault(r.error) << nothing << "\n";
    return false;
  }
  return true;
}

core::FileResult AppendRecords(core::DataFile& file, std::span<const EntryRecord> records) {
  if (records.empty()) return {};
  std::string next = file.Bytes();
  next.reserve(next.size() + records.size() * core::kRecordSize);
  for (const EntryRecord& r : records) {
    next.resize(static_cast<std::size_t>(core::EntryCountForLength(next.size())) * core::kRecordSize, '\0');
    const core::RecordBytes b = core::EncodeRecord(r);
    next.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return file.ReplaceBytes(std::move(next));
}

}  // namespace balanz::exchange
