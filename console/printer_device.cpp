// Printer devices written directly: parallel ports (/dev/lp0), USB printers (/dev/usb/lp0) and
// any other character device.
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "console/printers.h"

namespace balanz::console {

bool StatusReady(std::uint8_t status) {
  // LP_PERRORP is the fault line, low when the printer signals an error.
  constexpr std::uint8_t kLines = LP_PERRORP | LP_PSELECD | LP_POUTPA;
  return (status & kLines) == (LP_PERRORP | LP_PSELECD);
}

bool DevicePrinter::PrinterReady(int) {
  if (!port_->Open()) return false;
  if (const auto status = port_->Status()) return StatusReady(*status);
  // No status to read: a blank and a backspace are sent, which print nothing, and the device is
  // ready when it takes both.
  return port_->Write(" ") == 1 && port_->Write("\b") == 1;
}

std::size_t DevicePrinter::WriteSome(std::string_view text) {
  if (!port_->Open()) return 0;
  return port_->Write(text);
}

std::string DevicePrinter::EndJob() {
  port_->Close();
  return {};
}

namespace {

/* How long one piece of text may wait for a busy device before it counts as refused. */
constexpr auto kDeviceTimeout = std::chrono::seconds(1);

class LinuxDevicePort : public DevicePort {
 public:
  explicit LinuxDevicePort(std::string path) : path_(std::move(path)) {}
  ~LinuxDevicePort() override { Close(); }

  bool Open() override {
    if (fd_ >= 0) return true;
    // O_NONBLOCK: the parallel port driver then opens a printer that is off line or out of paper,
    // so that its status can be read, and writes never hang on a busy printer.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    // Only a character device is a printer port: a disk (a typing slip such as /dev/sda) or a file
    // that appeared under the name since is never written as one.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISCHR(st.st_mode)) {
      Close();
      return false;
    }
    int status = 0;
    hasStatus_ = ::ioctl(fd_, LPGETSTATUS, &status) == 0;
    return true;
  }

  void Close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  std::optional<std::uint8_t> Status() override {
    if (!hasStatus_) return std::nullopt;
    int status = 0;
    // A driver that once had a status and now fails to give one has lost its printer.
    if (fd_ < 0 || ::ioctl(fd_, LPGETSTATUS, &status) != 0) return std::uint8_t{0};
    return static_cast<std::uint8_t>(status);
  }

  std::size_t Write(std::string_view text) override {
    if (fd_ < 0 || text.empty()) return 0;
    const auto deadline = std::chrono::steady_clock::now() + kDeviceTimeout;
    for (;;) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (std::chrono::steady_clock::now() >= deadline) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      // Unplugged or failing: open it afresh at the next ready test.
      Close();
      return 0;
    }
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool hasStatus_ = false;
};

}  // namespace

std::unique_ptr<DevicePort> MakeDevicePort(std::string path) {
  return std::make_unique<LinuxDevicePort>(std::move(path));
}

}  // namespace balanz::console
