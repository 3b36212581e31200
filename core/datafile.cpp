#include "core/datafile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace balanz::core {

std::int64_t EntryCountForLength(std::uint64_t length) {
  const std::uint64_t whole = length / kRecordSize, rest = length % kRecordSize;
  if (2 * rest > kRecordSize) return static_cast<std::int64_t>(whole + 1);
  if (2 * rest == kRecordSize) return static_cast<std::int64_t>(whole + (whole % 2));
  return static_cast<std::int64_t>(whole);
}

DataFile::~DataFile() { Close(); }

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    bytes_ = std::move(other.bytes_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileResult DataFile::Open(const std::filesystem::path& path) {
  Close();
  path_ = path;
  // Lock the file at the path; if it was replaced between open and lock, lock the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return {std::strerror(errno)};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return {"the data file is in use by another copy of the program"};
      return {std::strerror(err)};
    }
    struct stat a {}, b {};
    if (::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
      fd_ = fd;
      RemoveStaleCopies(path);
      return Reload();
    }
    ::close(fd);
  }
  return {"the data file keeps changing"};
}

void DataFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileResult DataFile::Reload() {
  std::string bytes;
  if (!ReadWholeFile(path_, bytes)) return {std::strerror(errno ? errno : EIO)};
  bytes_ = std::move(bytes);
  return {};
}

EntryRecord DataFile::Read(std::int64_t n) const {
  EntryRecord r;
  ReadInto(n, r);
  return r;
}

void DataFile::ReadInto(std::int64_t n, EntryRecord& out) const {
  const std::uint64_t off = n >= 1 ? static_cast<std::uint64_t>(n - 1) * kRecordSize : bytes_.size();
  if (off + kRecordSize <= bytes_.size()) {
    DecodeRecordInto(reinterpret_cast<const std::uint8_t*>(bytes_.data()) + off, out);
    return;
  }
  // Beyond the end, or a trailing partial record: the missing bytes are an empty record's.
  static const RecordBytes kEmpty = EncodeRecord(EntryRecord{});
  RecordBytes b = kEmpty;
  if (off < bytes_.size()) std::memcpy(b.data(), bytes_.data() + off, bytes_.size() - off);
  DecodeRecordInto(b.data(), out);
}

FileResult DataFile::Commit(std::string bytes) {
  int newFd = -1;
  FileResult r = ReplaceFileAtomically(path_, bytes, 0644, &newFd);
  if (!r) return r;
  Close();
  fd_ = newFd;
  bytes_ = std::move(bytes);
  return {};
}

FileResult DataFile::Write(std::int64_t n, const EntryRecord& r) {
  if (n < 1) return {"bad record number"};
  const std::uint64_t off = static_cast<std::uint64_t>(n - 1) * kRecordSize;
  std::string next;
  next.reserve(std::max<std::uint64_t>(bytes_.size(), off + kRecordSize));
  next = bytes_;
  if (next.size() < off + kRecordSize) next.resize(off + kRecordSize, '\0');
  const RecordBytes b = EncodeRecord(r);
  std::memcpy(next.data() + off, b.data(), kRecordSize);
  return Commit(std::move(next));
}

FileResult DataFile::ReplaceAll(const std::vector<EntryRecord>& records) {
  std::string next;
  next.reserve(records.size() * kRecordSize);
  for (const auto& r : records) {
    const RecordBytes b = EncodeRecord(r);
    next.append(reinterpret_cast<const char*>(b.data()), kRecordSize);
  }
  return Commit(std::move(next));
}

FileResult DataFile::ReplaceBytes(std::string bytes) { return Commit(std::move(bytes)); }

// ---- reading and editing records in place -------------------------------------------------------

const std::uint8_t* DataFile::RecordData(std::int64_t n, RecordBytes& scratch) const {
  const std::uint64_t off = n >= 1 ? static_cast<std::uint64_t>(n - 1) * kRecordSize : bytes_.size();
  if (off + kRecordSize <= bytes_.size()) return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + off;
  static const RecordBytes kEmpty = EncodeRecord(EntryRecord{});
  scratch = kEmpty;
  if (off < bytes_.size()) std::memcpy(scratch.data(), bytes_.data() + off, bytes_.size() - off);
  return scratch.data();
}

FileResult DataFile::Erase(std::int64_t n) {
  if (n < 1 || n > EntryCount()) return {"bad record number"};
  std::string next;
  if (EntryCount() > 1) {
    const std::size_t at = static_cast<std::size_t>(n - 1) * kRecordSize;
    next.reserve(bytes_.size() - std::min<std::size_t>(kRecordSize, bytes_.size() - at));
    next.append(bytes_, 0, at);
    if (at + kRecordSize < bytes_.size()) next.append(bytes_, at + kRecordSize, std::string::npos);
  }
  return Commit(std::move(next));
}

FileResult DataFile::SetAmounts(const std::vector<AmountChange>& changes) {
  std::string next = bytes_;
  for (const AmountChange& c : changes) {
    if (c.record < 1 || static_cast<std::uint64_t>(c.record) * kRecordSize > next.size()) return {"bad record number"};
    const std::size_t at = static_cast<std::size_t>(c.record - 1) * kRecordSize + kAmountOffset;
    const auto u = static_cast<std::uint32_t>(c.amount);
    for (std::size_t i = 0; i < 4; ++i) next[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  }
  return Commit(std::move(next));
}

FileResult DataFile::ReorderRecords(const std::vector<std::int64_t>& order) {
  const std::size_t whole = order.size() * kRecordSize;
  std::string next(whole, '\0');
  RecordBytes scratch;
  for (std::size_t i = 0; i < order.size(); ++i)
    std::memcpy(next.data() + i * kRecordSize, RecordData(order[i], scratch), kRecordSize);
  if (bytes_.size() > whole) next.append(bytes_, whole, std::string::npos);
  return Commit(std::move(next));
}

}  // namespace balanz::core
