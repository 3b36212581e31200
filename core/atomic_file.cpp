#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace balanz::core {
namespace {

WriteFaultHook& Hook() {
  static WriteFaultHook hook;
  return hook;
}

int Fault(WriteStep step) { return Hook() ? Hook()(step) : 0; }

std::string ErrorText(int err) { return std::strerror(err); }

/* Temporary copies are hidden files named after the file: ".balanz.dat.XXXXXX". */
std::string TempPrefix(const std::filesystem::path& path) {
  std::string p(1, '.');
  p += path.filename().string();
  p += '.';
  return p;
}

}  // namespace

void SetWriteFaultHook(WriteFaultHook hook) { Hook() = std::move(hook); }

FileResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 unsigned newMode, int* lockedFd) {
  bool given = false;
  return ReplaceFileAtomically(
      path, [&] { return std::exchange(given, true) ? std::string_view() : bytes; }, {}, newMode, lockedFd);
}

FileResult ReplaceFileAtomically(const std::filesystem::path& path, const PieceSource& next, const GoOn& goOn,
                                 unsigned newMode, int* lockedFd) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  std::string tmpl = (dir / TempPrefix(path)).string();
  tmpl += "XXXXXX";

  struct stat old {};
  const bool hadOld = ::stat(path.c_str(), &old) == 0;
  const mode_t mode = hadOld ? (old.st_mode & 07777) : static_cast<mode_t>(newMode);

  if (int e = Fault(WriteStep::Create)) return {ErrorText(e)};
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return {ErrorText(errno)};
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return FileResult{ErrorText(err)};
  };
  if (::fchmod(fd, mode) != 0) return fail(errno);
  if (hadOld && ::geteuid() == 0) (void)::fchown(fd, old.st_uid, old.st_gid);

  if (int e = Fault(WriteStep::Write)) return fail(e);
  for (std::string_view piece = next(); !piece.empty(); piece = next()) {
    if (goOn && !goOn()) return fail(ECANCELED);
    while (!piece.empty()) {
      ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail(errno);
      }
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (int e = Fault(WriteStep::Sync)) return fail(e);
  if (::fsync(fd) != 0) return fail(errno);
  if (lockedFd && ::flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
  if (goOn && !goOn()) return fail(ECANCELED);

  if (int e = Fault(WriteStep::Rename)) return fail(e);
  if (::rename(tmpl.c_str(), path.c_str()) != 0) return fail(errno);

  // The new content is in place; flushing the folder makes the rename itself durable.
  if (int e = Fault(WriteStep::SyncDir); e == 0) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  if (lockedFd) {
    *lockedFd = fd;
  } else {
    ::close(fd);
  }
  return {};
}

void RemoveStaleCopies(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  const std::string prefix = TempPrefix(path);
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 && it->is_regular_file(ec))
      std::filesystem::remove(it->path(), ec);
  }
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& out) {
  // Plain reads: a folder, a device or an unreadable file is a failure to report, never a throw.
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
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
