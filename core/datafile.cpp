#include "core/datafile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace balanz::core {
namespace {

/* How many records past a new last one the bytes in memory make room for. */
constexpr std::size_t kGrowthRecords = 64;

}  // namespace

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
  bool given = false;
  FileResult r = Replace([&] { return std::exchange(given, true) ? std::string_view() : std::string_view(bytes); }, {});
  if (r) bytes_ = std::move(bytes);
  return r;
}

FileResult DataFile::ReplaceByPieces(std::initializer_list<std::string_view> pieces) {
  auto it = pieces.begin();
  return Replace([&]() -> std::string_view {
    while (it != pieces.end() && it->empty()) ++it;
    return it == pieces.end() ? std::string_view() : *it++;
  }, {});
}

FileResult DataFile::Replace(const PieceSource& next, const GoOn& goOn) {
  int newFd = -1;
  FileResult r = ReplaceFileAtomically(path_, next, goOn, 0644, &newFd);
  if (!r) return r;
  Close();
  fd_ = newFd;
  return {};
}

FileResult DataFile::Write(std::int64_t n, const EntryRecord& r) {
  if (n < 1) return {"bad record number"};
  const std::size_t off = static_cast<std::size_t>(n - 1) * kRecordSize;
  const RecordBytes b = EncodeRecord(r);
  // The new file is the old bytes around the record, written from where they are; a record
  // beyond the end has zeros before it.
  const std::string_view old(bytes_);
  const std::string gap(off > old.size() ? off - old.size() : 0, '\0');
  const std::string_view record(reinterpret_cast<const char*>(b.data()), kRecordSize);
  const FileResult result = ReplaceByPieces(
      {old.substr(0, off), gap, record, off + kRecordSize < old.size() ? old.substr(off + kRecordSize) : std::string_view()});
  if (!result) return result;
  if (bytes_.size() < off + kRecordSize) {
    // Room for this record and a few more added after it, so that the bytes are not copied at
    // every add. The string is built anew at that size: growing it in place would double it,
    // paging in twice the file.
    if (bytes_.capacity() < off + kRecordSize) {
      std::string grown;
      grown.reserve(off + kRecordSize + kGrowthRecords * kRecordSize);
      grown = bytes_;
      bytes_ = std::move(grown);
    }
    bytes_.resize(off + kRecordSize, '\0');
  }
  std::memcpy(bytes_.data() + off, b.data(), kRecordSize);
  return {};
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
  const std::size_t at = static_cast<std::size_t>(n - 1) * kRecordSize;
  const std::string_view old(bytes_);
  FileResult result;
  if (EntryCount() == 1) result = ReplaceByPieces({});
  else result = ReplaceByPieces({old.substr(0, at), at + kRecordSize < old.size() ? old.substr(at + kRecordSize) : std::string_view()});
  if (!result) return result;
  if (EntryCount() == 1) bytes_.clear();
  else bytes_.erase(at, kRecordSize);
  return {};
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

FileResult DataFile::ReorderRecords(const std::vector<std::int64_t>& order, const GoOn& goOn) {
  const std::size_t n = order.size();
  if (static_cast<std::int64_t>(n) > EntryCount()) return {"bad record order"};
  // The order must name each of the first n records once: the records are then moved in place,
  // one cycle of the permutation at a time, with no second copy of the file.
  std::vector<bool> seen(n);
  for (std::int64_t r : order) {
    if (r < 1 || r > static_cast<std::int64_t>(n) || seen[static_cast<std::size_t>(r - 1)]) return {"bad record order"};
    seen[static_cast<std::size_t>(r - 1)] = true;
  }
  const std::size_t whole = n * kRecordSize;

  // The new file is written in pieces of a few hundred records straight from the old bytes.
  constexpr std::size_t kPieceRecords = 744;  // about 64 KiB
  std::string piece;
  piece.reserve(kPieceRecords * kRecordSize);
  std::size_t at = 0;
  bool restGiven = false;
  RecordBytes scratch;
  const FileResult r = Replace([&]() -> std::string_view {
    piece.clear();
    for (; at < n && piece.size() < kPieceRecords * kRecordSize; ++at)
      piece.append(reinterpret_cast<const char*>(RecordData(order[at], scratch)), kRecordSize);
    if (!piece.empty()) return piece;
    if (restGiven || bytes_.size() <= whole) return {};
    restGiven = true;
    return std::string_view(bytes_).substr(whole);
  }, goOn);
  if (!r) return r;

  // The same order in memory: a trailing partial record among them completed first, as Read
  // completes it.
  if (bytes_.size() < whole) {
    const std::uint8_t* completed = RecordData(static_cast<std::int64_t>(n), scratch);  // in scratch
    bytes_.resize(whole);
    std::memcpy(bytes_.data() + whole - kRecordSize, completed, kRecordSize);
  }
  auto at88 = [&](std::size_t i) { return bytes_.data() + i * kRecordSize; };
  std::vector<bool> placed(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (placed[i]) continue;
    std::memcpy(scratch.data(), at88(i), kRecordSize);
    std::size_t j = i;
    for (;;) {
      placed[j] = true;
      const auto from = static_cast<std::size_t>(order[j] - 1);
      if (from == i) {
        std::memcpy(at88(j), scratch.data(), kRecordSize);
        break;
      }
      std::memcpy(at88(j), at88(from), kRecordSize);
      j = from;
    }
  }
  return {};
}

}  // namespace balanz::core
