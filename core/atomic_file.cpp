#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace balanz::core {
namespace {

WriteFaultHook& Hook() {
  static WriteFaultHook hook;
  return hook;
}

int Fault(WriteStep step) { return Hook() ? Hook()(step) : 0; }

std::string ErrorText(int err) { return std::strerror(err); }

/* Temporary copies are hidden files named after the file with a marker no user file is likely to
 * carry: ".balanz.dat.new-" and six letters or digits. */
constexpr std::string_view kTempMarker = ".new-";
constexpr std::size_t kTempRandom = 6;

std::string TempPrefix(const std::filesystem::path& path) {
  std::string p(1, '.');
  p += path.filename().string();
  p += kTempMarker;
  return p;
}

bool IsTempName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

bool WriteAll(int fd, std::string_view bytes, off_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

/* The file written over where it is: the bytes from the first that differs, then the length, then
 * a flush. */
FileResult WriteInPlace(const std::filesystem::path& target, std::string_view bytes, int* lockedFd) {
  const bool own = !lockedFd || *lockedFd < 0;
  int fd = own ? ::open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : *lockedFd;
  if (fd < 0) return {ErrorText(errno)};
  auto done = [&](int err) {
    if (own && (err != 0 || !lockedFd)) ::close(fd);
    else if (own) *lockedFd = fd;
    return err ? FileResult{ErrorText(err)} : FileResult{};
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return done(errno);
  if (!S_ISREG(st.st_mode)) return done(EINVAL);
  if (own && lockedFd && ::flock(fd, LOCK_EX | LOCK_NB) != 0) return done(errno);
  // Only from the first byte that differs: an addition at the end leaves what was there untouched.
  std::size_t same = 0;
  char buf[65536];
  while (same < bytes.size()) {
    const ssize_t n = ::pread(fd, buf, std::min(sizeof buf, bytes.size() - same), static_cast<off_t>(same));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const auto k = static_cast<std::size_t>(n);
    const std::size_t d = static_cast<std::size_t>(std::mismatch(buf, buf + k, bytes.data() + same).first - buf);
    same += d;
    if (d < k) break;
  }
  if (int e = Fault(WriteStep::Write)) return done(e);
  if (!WriteAll(fd, bytes.substr(same), static_cast<off_t>(same))) return done(errno);
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return done(errno);
  if (int e = Fault(WriteStep::Sync)) return done(e);
  if (::fsync(fd) != 0) return done(errno);
  return done(0);
}

thread_local GroupedFolderFlush* tGrouped = nullptr;

void FlushFolderNow(const std::filesystem::path& dir) {
  if (Fault(WriteStep::SyncDir) != 0) return;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace

void FlushFolderOf(const std::filesystem::path& dir) {
  if (!tGrouped) return FlushFolderNow(dir);
  auto& folders = tGrouped->folders_;
  if (std::find(folders.begin(), folders.end(), dir) != folders.end()) return;
  try {
    folders.push_back(dir);
  } catch (const std::bad_alloc&) {
    FlushFolderNow(dir);  // no room to note it: flushed at once, as outside a group
  }
}

GroupedFolderFlush::GroupedFolderFlush() : outer_(tGrouped) { tGrouped = this; }

GroupedFolderFlush::~GroupedFolderFlush() {
  Flush();
  tGrouped = outer_;
}

void GroupedFolderFlush::Flush() {
  for (const std::filesystem::path& dir : folders_) FlushFolderNow(dir);
  folders_.clear();
}

void SetWriteFaultHook(WriteFaultHook hook) { Hook() = std::move(hook); }

std::string FileKindName(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISREG(mode)) return "a regular file";
  return "not a regular file";
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  std::filesystem::path p = path;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec)) || ec) return p;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) return p;
    p = to.is_absolute() ? to : FolderOf(p) / to;
  }
  return p;
}

std::string SharedFolderRisk(const std::filesystem::path& path) {
  const uid_t me = ::geteuid();
  std::filesystem::path p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {}, dir {};
    if (::lstat(p.c_str(), &st) != 0) return {};
    const bool shared = ::stat(FolderOf(p).c_str(), &dir) == 0 && (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool others = shared && st.st_uid != me && st.st_uid != dir.st_uid;
    if (!S_ISLNK(st.st_mode)) return others ? "it belongs to another user, in a folder that others can write" : "";
    if (others) return "it is a symbolic link of another user's, in a folder that others can write";
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(p, ec);
    if (ec) return {};
    p = to.is_absolute() ? to : FolderOf(p) / to;
  }
  return {};
}

FileResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 unsigned newMode, int* lockedFd, bool inPlace) {
  bool given = false;
  return ReplaceFileAtomically(
      path, [&] { return std::exchange(given, true) ? std::string_view() : bytes; }, {}, newMode, lockedFd, inPlace);
}

FileResult ReplaceFileAtomically(const std::filesystem::path& path, const PieceSource& next, const GoOn& goOn,
                                 unsigned newMode, int* lockedFd, bool inPlace) {
  if (std::string risk = SharedFolderRisk(path); !risk.empty()) {
    risk[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(risk[0])));
    return {risk + "."};
  }
  const std::filesystem::path target = FollowLinks(path);
  const std::filesystem::path dir = FolderOf(target);
  std::string tmpl = (dir / TempPrefix(target)).string();
  tmpl.append(kTempRandom, 'X');

  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  if (hadOld && !S_ISREG(old.st_mode)) return {"It is " + FileKindName(old.st_mode) + ", not a regular file."};
  if (hadOld && old.st_nlink > 1)
    return {"The file has other hard links, which a new copy would split from it."};
  const mode_t mode = hadOld ? (old.st_mode & 07777) : static_cast<mode_t>(newMode);

  int fd = -1;
  if (int e = Fault(WriteStep::Create)) {
    errno = e;
  } else {
    fd = ::mkstemp(tmpl.data());
  }
  if (fd < 0) {
    // A folder where no new file can be made, beside a file that can be written: in place.
    if (inPlace && hadOld && (errno == EACCES || errno == EPERM)) {
      std::string whole;
      for (std::string_view piece = next(); !piece.empty(); piece = next()) {
        if (goOn && !goOn()) return {ErrorText(ECANCELED)};
        whole.append(piece);
      }
      return WriteInPlace(target, whole, lockedFd);
    }
    return {ErrorText(errno)};
  }
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return FileResult{ErrorText(err)};
  };
  // Held until the copy is renamed or removed, so that a clean-up never takes a copy in progress.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (hadOld && ::geteuid() == 0) (void)!::fchown(fd, old.st_uid, old.st_gid);

  if (int e = Fault(WriteStep::Write)) return fail(e);
  off_t at = 0;
  try {
    for (std::string_view piece = next(); !piece.empty(); piece = next()) {
      if (goOn && !goOn()) return fail(ECANCELED);
      if (!WriteAll(fd, piece, at)) return fail(errno);
      at += static_cast<off_t>(piece.size());
    }
  } catch (...) {
    // A piece that could not be made (out of memory): the copy goes, the old file stays.
    (void)fail(ECANCELED);
    throw;
  }
  if (int e = Fault(WriteStep::Sync)) return fail(e);
  if (::fsync(fd) != 0) return fail(errno);
  if (goOn && !goOn()) return fail(ECANCELED);

  if (int e = Fault(WriteStep::Rename)) return fail(e);
  if (::rename(tmpl.c_str(), target.c_str()) != 0) return fail(errno);

  // The new content is in place; flushing the folder makes the rename itself durable.
  FlushFolderOf(dir);
  if (lockedFd) {
    *lockedFd = fd;
  } else {
    ::close(fd);
  }
  return {};
}

void RemoveStaleCopies(std::initializer_list<std::filesystem::path> paths) {
  // Each file's copies are named after it in the folder it really lies in; a folder is read once
  // for all the files in it.
  struct Target {
    std::filesystem::path dir;
    std::string prefix;
  };
  std::vector<Target> targets;
  for (const std::filesystem::path& path : paths) {
    const std::filesystem::path target = FollowLinks(path);
    targets.push_back({FolderOf(target), TempPrefix(target)});
  }
  for (std::size_t t = 0; t < targets.size(); ++t) {
    const std::filesystem::path& dir = targets[t].dir;
    bool scanned = false;
    for (std::size_t e = 0; e < t; ++e) scanned = scanned || targets[e].dir == dir;
    if (scanned) continue;
    DIR* folder = ::opendir(dir.c_str());
    if (!folder) continue;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string name = entry->d_name;
      bool ours = false;
      for (std::size_t e = t; e < targets.size() && !ours; ++e)
        ours = targets[e].dir == dir && IsTempName(name, targets[e].prefix);
      if (!ours) continue;
      const std::filesystem::path p = dir / name;
      const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {}, now {};
      // A copy whose writer still runs holds its lock; the file at the name must be the one locked.
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
          ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(p.c_str(), &now) == 0 && now.st_ino == st.st_ino &&
          now.st_dev == st.st_dev)
        ::unlink(p.c_str());
      ::close(fd);
    }
    ::closedir(folder);
  }
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* kind) {
  // Plain reads: a folder, a device or an unreadable file is a failure to report, never a throw.
  // Opening without blocking keeps a FIFO from holding the program until a writer appears.
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    if (kind) *kind = FileKindName(st.st_mode);
    ::close(fd);
    errno = err;
    return false;
  }
  // Straight into the string at the length the file has now, and on while it grows meanwhile.
  std::size_t have = 0;
  out.resize(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    if (have == out.size()) out.resize(out.size() + 65536);
    ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      out.clear();
      errno = err;
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  out.resize(have);
  ::close(fd);
  return true;
}

}  // namespace balanz::core
