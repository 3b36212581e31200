#include "core/datafile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::string next = bytes_;
  const std::uint64_t off = static_cast<std::uint64_t>(n - 1) * kRecordSize;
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

}  // namespace balanz::core
