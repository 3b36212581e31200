#include "console/printers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/screen.h"

namespace balanz::console {

PrinterTarget ParsePrinterTarget(const char* value) {
  const std::string_view v = value ? value : "";
  if (v.empty()) return {PrinterTarget::Kind::Queue, ""};
  if (v.substr(0, 3) == "lp:") return {PrinterTarget::Kind::Queue, std::string(v.substr(3))};
  const std::string path(v);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    return {S_ISCHR(st.st_mode) ? PrinterTarget::Kind::Device : PrinterTarget::Kind::File, path};
  // A device that is not plugged in yet must not become a file of that name.
  if (v.substr(0, 5) == "/dev/") return {PrinterTarget::Kind::Device, path};
  return {PrinterTarget::Kind::File, path};
}

std::unique_ptr<Printer> MakePrinter(const char* target, std::vector<std::filesystem::path> notPrinters) {
  PrinterTarget t = ParsePrinterTarget(target);
  switch (t.kind) {
    case PrinterTarget::Kind::Device: return std::make_unique<DevicePrinter>(MakeDevicePort(std::move(t.name)));
    case PrinterTarget::Kind::File: return std::make_unique<FilePrinter>(std::move(t.name), std::move(notPrinters));
    case PrinterTarget::Kind::Queue: break;
  }
  return std::make_unique<QueuePrinter>(std::move(t.name));
}

int StreamPrinter::PrinterWrite(std::string_view text, int) {
  std::size_t done = 0;
  int refusals = 0;
  while (done < text.size()) {
    const std::size_t n = WriteSome(text.substr(done));
    if (n > 0) {
      done += n;
      refusals = 0;
    } else if (++refusals == 2) {
      return static_cast<int>(done);
    }
  }
  return -1;
}

FilePrinter::~FilePrinter() { Close(); }

void FilePrinter::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool FilePrinter::PrinterReady(int) {
  if (fd_ < 0) {
    // Non-blocking open: a named pipe nobody reads from is "not ready", not a hang.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) return false;
    if (std::string why = Refusal(); !why.empty()) {
      lastFailure_ = std::move(why);
      Close();
      return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  // A full disk takes nothing: better the Abort or Retry prompt than lines lost without a word.
  struct statvfs vfs {};
  if (::fstatvfs(fd_, &vfs) == 0 && vfs.f_bavail == 0 && vfs.f_blocks > 0) return false;
  return true;
}

std::string FilePrinter::Refusal() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::strerror(errno);
  // Appending to a regular file or a pipe adds to it; writing to a disk or a folder would not.
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return "the printer file is not a regular file";
  for (const std::filesystem::path& p : notPrinters_) {
    struct stat own {};
    if (::stat(p.c_str(), &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino)
      return "the printer file is one of the program's own files";
  }
  return {};
}

std::size_t FilePrinter::WriteSome(std::string_view text) {
  if (fd_ < 0 && !PrinterReady(1)) {
    lastFailure_ = "the file cannot be opened";
    return 0;
  }
  for (;;) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n > 0) return static_cast<std::size_t>(n);
    if (n < 0 && errno == EINTR) continue;
    lastFailure_ = n < 0 ? std::strerror(errno) : "nothing was written";
    Close();
    return 0;
  }
}

int FilePrinter::PrinterWrite(std::string_view text, int port) {
  lastFailure_.clear();
  const int accepted = StreamPrinter::PrinterWrite(text, port);
  // Only a piece refused twice is lost; a write that failed once and then went through is not.
  if (accepted >= 0 && error_.empty()) error_ = lastFailure_;
  return accepted;
}

std::string FilePrinter::EndJob() {
  const bool ok = fd_ < 0 || ::fsync(fd_) == 0 || errno == EINVAL;
  if (!ok && error_.empty()) error_ = std::strerror(errno);
  Close();
  std::string err;
  err.swap(error_);
  return err;
}

std::string PrinterTextToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const unsigned char b : cp437) {
    if (b < 128) out += static_cast<char>(b);
    else AppendUtf8(out, Cp437ToUnicode(b));
  }
  return out;
}

}  // namespace balanz::console
