// Printer targets chosen by the BALANZ_PRINTER environment variable: a print queue, a printer
// device or a file. None of them ever runs a program or a shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace balanz::console {

/* What a BALANZ_PRINTER value names. */
struct PrinterTarget {
  enum class Kind { Queue, Device, File };
  Kind kind = Kind::Queue;
  std::string name;  // the queue (empty: the default queue) or the path
};

/* unset or empty: the default queue; "lp:NAME": the queue NAME; a character device, or a path
 * under /dev/ that does not exist (yet): a device; any other path: a file, whatever folder it
 * is in. */
PrinterTarget ParsePrinterTarget(const char* value);

/* The printer for a BALANZ_PRINTER value; the files in notPrinters (the program's own) are never
 * written as one. */
std::unique_ptr<Printer> MakePrinter(const char* target, std::vector<std::filesystem::path> notPrinters = {});

/* A printer that takes bytes: PrinterWrite tries each piece at most twice and reports how many
 * characters went through before one was refused twice. */
class StreamPrinter : public Printer {
 public:
  int PrinterWrite(std::string_view text, int port) override;

 protected:
  /* Writes as much of the text as the target takes now; 0 when it took nothing. */
  virtual std::size_t WriteSome(std::string_view text) = 0;
};

/* A regular file (or a FIFO), appended to; ready when it opens for appending on a file system with
 * room. A symbolic link is followed, as by any program writing a file. Anything else (a block
 * device, a folder) and any of the files in notPrinters is never ready. A FIFO is ready while a
 * program has it open for reading; a write it takes nothing of for a second, or after its reader
 * went away, is refused. */
class FilePrinter : public StreamPrinter {
 public:
  explicit FilePrinter(std::string path, std::vector<std::filesystem::path> notPrinters = {})
      : path_(std::move(path)), notPrinters_(std::move(notPrinters)) {}
  ~FilePrinter() override;
  bool PrinterReady(int port) override;
  int PrinterWrite(std::string_view text, int port) override;
  /* Empty when every text reached the file, else why a part of it did not. */
  std::string EndJob() override;

 protected:
  std::size_t WriteSome(std::string_view text) override;

 private:
  void Close();
  /* Why the open file may not be printed to; empty when it may. */
  std::string Refusal() const;
  std::string path_;
  std::vector<std::filesystem::path> notPrinters_;
  int fd_ = -1;
  bool pipe_ = false;  // the open file is a FIFO
  std::string lastFailure_;  // why the last write took nothing
  std::string error_;        // the first failure of the job that lost text
};

/* The device under a device printer. */
class DevicePort {
 public:
  virtual ~DevicePort() = default;
  /* Opens the device unless it is open; false when it cannot be opened now. */
  virtual bool Open() = 0;
  virtual void Close() = 0;
  /* The status lines of the port where the driver reports them; nullopt where it has no status. */
  virtual std::optional<std::uint8_t> Status() = 0;
  /* Writes as much of the text as the device takes within its short time-out; 0 for none. */
  virtual std::size_t Write(std::string_view text) = 0;
};

/* Status lines as Linux reports them for a parallel or USB printer: ready when the printer is
 * selected, signals no fault and has paper. Busy and acknowledge are not looked at. */
bool StatusReady(std::uint8_t status);

/* A printer device written directly. Its readiness comes from the device's status; only a device
 * that has no status is probed by sending a blank and a backspace, which print nothing. */
class DevicePrinter : public StreamPrinter {
 public:
  explicit DevicePrinter(std::unique_ptr<DevicePort> port) : port_(std::move(port)) {}
  bool PrinterReady(int port) override;
  std::string EndJob() override;

 protected:
  std::size_t WriteSome(std::string_view text) override;

 private:
  std::unique_ptr<DevicePort> port_;
};

/* The device at a path, opened when first needed and without blocking; its status from
 * LPGETSTATUS; a write that waits longer than a short time-out is given up. Only a character
 * device opens: a block device (a disk) or a file under /dev/ is never written as a printer. */
std::unique_ptr<DevicePort> MakeDevicePort(std::string path);

/* A print queue of the system's spooler. The report's texts are gathered into one job, submitted
 * by EndJob; the queue is ready when it exists and accepts jobs. Without spooler support in the
 * build it is never ready. */
class QueuePrinter : public Printer {
 public:
  /* An empty name stands for the default queue, looked up at the first ready test of a job. */
  explicit QueuePrinter(std::string name) : name_(std::move(name)) {}
  bool PrinterReady(int port) override;
  int PrinterWrite(std::string_view text, int port) override;
  std::string EndJob() override;

  /* The job number of the last job submitted; 0 before any. */
  int LastJobId() const { return lastJob_; }

 private:
  std::string name_;
  std::string queue_;  // the queue of the job being gathered; empty until a ready test found it
  std::string text_;   // the job so far, as UTF-8
  bool noLibrary_ = false;  // the last ready test found the spooler's library missing
  int lastJob_ = 0;
};

/* Code page 437 printer text as UTF-8, as a spooler's text filter reads it; the control
 * characters carriage return, line feed and form feed stay as they are. */
std::string PrinterTextToUtf8(std::string_view cp437);

}  // namespace balanz::console
