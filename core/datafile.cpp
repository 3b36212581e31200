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

constexpr const char* kReadOnly = "The checkbook is read-only.";
constexpr const char* kHardLinks = "The data file has other hard links, which a new copy would split from it.";
constexpr const char* kNoLongerCheckbook = "The data file no longer looks like a checkbook: ";
constexpr const char* kInUse = "the data file is in use by another copy of the program";
constexpr const char* kFileChanged =
    "Another program changed the data file meanwhile. The register now shows it as it is.";
constexpr const char* kEntryChanged =
    "Another program changed or removed this entry meanwhile. The register now shows it as it is.";

/* How many records past a new last one the bytes in memory make room for. */
constexpr std::size_t kGrowthRecords = 64;

std::string NotRegular(mode_t mode) { return "it is " + FileKindName(mode) + ", not a regular file"; }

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
    readOnly_ = std::move(other.readOnly_);
    fault_ = std::move(other.fault_);
    stamp_ = other.stamp_;
    version_ = other.version_;
    generation_ = other.generation_;
    last_ = std::move(other.last_);
    writable_ = other.writable_;
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

DataFile::Stamp DataFile::StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

FileResult DataFile::Open(const std::filesystem::path& path) { return OpenCreating(path, true); }

FileResult DataFile::OpenExisting(const std::filesystem::path& path) { return OpenCreating(path, false); }

FileResult DataFile::OpenCreating(const std::filesystem::path& path, bool create) {
  Close();
  path_ = path;
  bytes_.clear();
  version_ = 0;
  FileResult r = OpenLocked(path, create);
  if (r && !fault_.empty()) {
    // A file opened by mistake is never written, not even to mend what the register would mend.
    Close();
    return {"it is not a checkbook: " + fault_};
  }
  if (r && writable_) RemoveStaleCopies({path});
  return r;
}

FileResult DataFile::OpenLocked(const std::filesystem::path& path, bool create) {
  // Lock the file at the path; if it was replaced between open and lock, lock the new one.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (std::string risk = SharedFolderRisk(path); !risk.empty()) return {risk};
    // Without blocking: a FIFO must be refused, not waited on.
    constexpr int kFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool writable = true;
    int fd = ::open(path.c_str(), O_RDWR | (create ? O_CREAT : 0) | kFlags, 0600);
    int err = errno;
    if (fd < 0 && (err == EACCES || err == EROFS || err == EPERM)) {
      fd = ::open(path.c_str(), O_RDONLY | kFlags);
      writable = false;
      // A file that is missing can be neither viewed nor made: the reason is why it could not be made.
      if (fd < 0 && errno != ENOENT) err = errno;
    }
    if (fd < 0) {
      struct stat st {};
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {NotRegular(st.st_mode)};
      return {std::strerror(err)};
    }
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || !S_ISREG(a.st_mode)) {
      const mode_t mode = a.st_mode;
      ::close(fd);
      return {NotRegular(mode)};
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Viewers share the file; a copy that may change it has it alone.
    if (::flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) return {kInUse};
      return {std::strerror(err)};
    }
    // Checked again at the file opened: another user's file put there meanwhile is never used.
    if (::stat(path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev && SharedFolderRisk(path).empty()) {
      Close();
      fd_ = fd;
      writable_ = writable;
      return ReadFromFd();
    }
    ::close(fd);
  }
  return {"the data file keeps changing"};
}

void DataFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

FileResult DataFile::ReadFromFd() {
  // The stamp is taken before the read: a change during the read shows at the next refresh.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {std::strerror(errno)};
  // Straight into the string, one byte more than the file has so that growth meanwhile shows.
  std::string bytes(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t have = 0;
  for (;;) {
    if (have == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t n = ::pread(fd_, bytes.data() + have, bytes.size() - have, static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {std::strerror(errno)};
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  if (bytes != bytes_) {
    ++version_;
    ++generation_;
  }
  bytes_ = std::move(bytes);
  stamp_ = StampOf(st);
  fault_ = CheckbookFault(bytes_);
  readOnly_ = !fault_.empty() ? std::string(kNoLongerCheckbook) + fault_ + "."
              : !writable_    ? kReadOnly
              : st.st_nlink > 1 ? kHardLinks
                                : "";
  return {};
}

FileResult DataFile::Reload() {
  if (fd_ < 0) return {std::strerror(EBADF)};
  return ReadFromFd();
}

FileResult DataFile::Refresh() {
  if (fd_ < 0) return {std::strerror(EBADF)};
  struct stat now {};
  if (::stat(path_.c_str(), &now) != 0) return {std::string("The data file is gone: ") + std::strerror(errno) + "."};
  if (!S_ISREG(now.st_mode)) return {"The data file is now " + FileKindName(now.st_mode) + "."};
  const Stamp seen = StampOf(now);
  if (seen.dev != stamp_.dev || seen.ino != stamp_.ino) {
    // Another file took the path (a rename over it): it is locked as at the start, or, when another
    // copy holds it, left alone; the file kept open is no longer the checkbook and never written.
    return OpenLocked(path_, false);
  }
  if (seen == stamp_) return {};
  return ReadFromFd();
}

FileResult DataFile::RefreshBeforeWrite() {
  if (FileResult r = Refresh(); !r) return r;
  // The file's size and times do not move when another program rewrites it within one tick of
  // the file system's clock: its bytes are compared with those read, a piece at a time.
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return {std::strerror(errno)};
  if (static_cast<std::uint64_t>(st.st_size) != bytes_.size()) return ReadFromFd();
  char buf[65536];
  for (std::size_t at = 0; at < bytes_.size();) {
    const ssize_t n = ::pread(fd_, buf, std::min(sizeof buf, bytes_.size() - at), static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::strerror(errno)};
    if (n == 0 || std::memcmp(buf, bytes_.data() + at, static_cast<std::size_t>(n)) != 0) return ReadFromFd();
    at += static_cast<std::size_t>(n);
  }
  return {};
}

EntrySeen DataFile::Seen(std::int64_t n) const {
  EntrySeen s;
  s.n = n;
  if (n >= 1) {
    const std::uint64_t off = static_cast<std::uint64_t>(n - 1) * kRecordSize;
    if (off < bytes_.size()) s.bytes = bytes_.substr(off, kRecordSize);
  }
  return s;
}

bool DataFile::StillSame(const EntrySeen& seen) const {
  return seen.n >= 1 && !seen.bytes.empty() && Seen(seen.n).bytes == seen.bytes;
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

FileResult DataFile::Replace(const PieceSource& next, const GoOn& goOn) {
  if (!readOnly_.empty()) return {readOnly_};
  int fd = fd_;
  FileResult r = ReplaceFileAtomically(path_, next, goOn, 0600, &fd, true);
  if (!r) return r;
  if (fd != fd_) {
    Close();
    fd_ = fd;
  }
  struct stat st {};
  if (::fstat(fd_, &st) == 0) stamp_ = StampOf(st);
  return {};
}

FileResult DataFile::ReplaceByPieces(std::initializer_list<std::string_view> pieces) {
  auto it = pieces.begin();
  return Replace(
      [&]() -> std::string_view {
        while (it != pieces.end() && it->empty()) ++it;
        return it == pieces.end() ? std::string_view() : *it++;
      },
      {});
}

FileResult DataFile::Commit(std::string bytes) {
  bool given = false;
  FileResult r = Replace([&] { return std::exchange(given, true) ? std::string_view() : std::string_view(bytes); }, {});
  if (!r) return r;
  bytes_ = std::move(bytes);
  Changed({});
  return r;
}

FileResult DataFile::ReadyToChange(const EntrySeen* seen) {
  if (FileResult r = RefreshBeforeWrite(); !r) return r;
  if (!readOnly_.empty()) return {readOnly_};
  if (seen && !StillSame(*seen)) return {kEntryChanged};
  return {};
}

FileResult DataFile::StoreRecord(std::size_t off, const EntryRecord& r, bool dropAfter) {
  const RecordBytes b = EncodeRecord(r);
  // The new file is the old bytes around the record, written from where they are; a record
  // beyond the end has zeros before it.
  const std::string_view old(bytes_);
  const std::string gap(off > old.size() ? off - old.size() : 0, '\0');
  const std::string_view record(reinterpret_cast<const char*>(b.data()), kRecordSize);
  const std::string_view after =
      !dropAfter && off + kRecordSize < old.size() ? old.substr(off + kRecordSize) : std::string_view();
  const FileResult result = ReplaceByPieces({old.substr(0, std::min(off, old.size())), gap, record, after});
  if (!result) return result;
  ByteChange change;
  change.known = true;
  change.at = std::min(off, old.size());
  change.before = std::string(old.substr(change.at, dropAfter ? std::string_view::npos : off + kRecordSize - change.at));
  change.after = gap;
  change.after.append(record);
  change.sizeBefore = old.size();
  if (dropAfter || bytes_.size() < off + kRecordSize) {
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
  change.sizeAfter = bytes_.size();
  Changed(std::move(change));
  return {};
}

FileResult DataFile::Write(std::int64_t n, const EntryRecord& r, const EntrySeen* seen) {
  if (n < 1) return {"bad record number"};
  if (FileResult res = ReadyToChange(seen); !res) return res;
  return StoreRecord(static_cast<std::size_t>(n - 1) * kRecordSize, r, false);
}

FileResult DataFile::Append(const EntryRecord& r, std::int64_t* at) {
  if (FileResult res = ReadyToChange(nullptr); !res) return res;
  // After the last entry counted, so a file that ends in a partial record never has a listed
  // entry overwritten; a partial record too short to count is replaced.
  const std::int64_t n = EntryCount() + 1;
  FileResult result = StoreRecord(static_cast<std::size_t>(n - 1) * kRecordSize, r, true);
  if (result && at) *at = n;
  return result;
}

FileResult DataFile::ReplaceBytes(std::string bytes) {
  const std::uint64_t read = version_;
  if (FileResult r = RefreshBeforeWrite(); !r) return r;
  if (version_ != read) return {kFileChanged};
  return Commit(std::move(bytes));
}

FileResult DataFile::EditBytes(const ByteEdit& edit) {
  const std::uint64_t read = version_;
  if (FileResult r = RefreshBeforeWrite(); !r) return r;
  if (version_ != read) return {kFileChanged};
  const std::string_view old(bytes_);
  if (edit.at > old.size() || old.size() - edit.at < edit.found.size() || old.substr(edit.at, edit.found.size()) != edit.found)
    return {kFileChanged};
  const std::size_t at = static_cast<std::size_t>(edit.at);
  const std::size_t rest = at + edit.found.size();
  if (FileResult r = ReplaceByPieces({old.substr(0, at), edit.put, old.substr(rest)}); !r) return r;
  ByteChange change;
  change.known = true;
  change.at = edit.at;
  change.before = std::string(edit.found);
  change.after = std::string(edit.put);
  change.sizeBefore = bytes_.size();
  const std::size_t size = bytes_.size() - edit.found.size() + edit.put.size();
  if (bytes_.capacity() < size) {
    // Room for a few more entries, as an add makes it: growing in place would double the bytes.
    std::string grown;
    grown.reserve(size + kGrowthRecords * kRecordSize);
    grown = bytes_;
    bytes_ = std::move(grown);
  }
  bytes_.replace(at, edit.found.size(), edit.put);
  change.sizeAfter = bytes_.size();
  Changed(std::move(change));
  return {};
}

// ---- reading and editing records in place -------------------------------------------------------

const std::uint8_t* DataFile::RecordData(std::int64_t n, RecordBytes& scratch) const {
  const std::uint64_t off = n >= 1 ? static_cast<std::uint64_t>(n - 1) * kRecordSize : bytes_.size();
  if (off + kRecordSize <= bytes_.size()) return reinterpret_cast<const std::uint8_t*>(bytes_.data()) + off;
  static const RecordBytes kEmpty = EncodeRecord(EntryRecord{});
  scratch = kEmpty;
  if (off < bytes_.size()) std::memcpy(scratch.data(), bytes_.data() + off, bytes_.size() - off);
  return scratch.data();
}

FileResult DataFile::Erase(std::int64_t n, const EntrySeen* seen) {
  if (FileResult r = ReadyToChange(seen); !r) return r;
  if (n < 1 || n > EntryCount()) return {"bad record number"};
  const std::size_t at = static_cast<std::size_t>(n - 1) * kRecordSize;
  const std::string_view old(bytes_);
  // The new file is written from the bytes on either side of the record; the record then leaves
  // the bytes in memory, with no second copy of the file.
  FileResult result;
  if (EntryCount() == 1) result = ReplaceByPieces({});
  else result = ReplaceByPieces({old.substr(0, at), at + kRecordSize < old.size() ? old.substr(at + kRecordSize) : std::string_view()});
  if (!result) return result;
  ByteChange change;
  change.known = true;
  change.sizeBefore = bytes_.size();
  if (EntryCount() == 1) {
    change.before = bytes_;
    bytes_.clear();
  } else {
    change.at = at;
    change.before = bytes_.substr(at, kRecordSize);
    bytes_.erase(at, kRecordSize);
  }
  change.sizeAfter = bytes_.size();
  Changed(std::move(change));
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
  return ReplaceBytes(std::move(next));
}

FileResult DataFile::ReorderRecords(const std::vector<std::int64_t>& order, const GoOn& goOn) {
  // The order was worked out from the records as last read: it is written only over those.
  const std::uint64_t read = version_;
  if (FileResult r = RefreshBeforeWrite(); !r) return r;
  if (version_ != read) return {kFileChanged};
  if (!readOnly_.empty()) return {readOnly_};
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
  const FileResult r = Replace(
      [&]() -> std::string_view {
        piece.clear();
        for (; at < n && piece.size() < kPieceRecords * kRecordSize; ++at)
          piece.append(reinterpret_cast<const char*>(RecordData(order[at], scratch)), kRecordSize);
        if (!piece.empty()) return piece;
        if (restGiven || bytes_.size() <= whole) return {};
        restGiven = true;
        return std::string_view(bytes_).substr(whole);
      },
      goOn);
  if (!r) return r;

  // The same order in memory: a trailing partial record among them completed first, as Read
  // completes it (which no order given back can undo).
  ByteChange change;
  change.known = bytes_.size() >= whole;
  change.sizeBefore = change.sizeAfter = std::max(bytes_.size(), whole);
  if (change.known) change.order = order;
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
  Changed(std::move(change));
  return {};
}

void DataFile::Changed(ByteChange change) {
  ++generation_;
  last_ = std::move(change);
}

}  // namespace balanz::core
