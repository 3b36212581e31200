// Printer targets: choosing one from BALANZ_PRINTER, the ready test of devices and files, and the
// write rule that stops at a character refused twice.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>

#include <filesystem>
#include <fstream>

#include "console/printers.h"
#include "tests/support/rig.h"

namespace balanz::console {
namespace {

namespace fs = std::filesystem;

TEST(PrinterTarget, ChosenByTheVariable) {
  test::TempDir tmp;
  const std::string file = (tmp.path() / "report.txt").string();
  struct Case { const char* value; PrinterTarget::Kind kind; std::string name; };
  const Case cases[] = {
      {nullptr, PrinterTarget::Kind::Queue, ""},
      {"", PrinterTarget::Kind::Queue, ""},
      {"lp:", PrinterTarget::Kind::Queue, ""},
      {"lp:Office_Laser", PrinterTarget::Kind::Queue, "Office_Laser"},
      {"lp:a;rm -rf x", PrinterTarget::Kind::Queue, "a;rm -rf x"},  // a name, never a command
      {"/dev/null", PrinterTarget::Kind::Device, "/dev/null"},
      {"/dev/usb/lp7", PrinterTarget::Kind::Device, "/dev/usb/lp7"},  // unplugged: still a device
      {file.c_str(), PrinterTarget::Kind::File, file},
      {"relative/out.prn", PrinterTarget::Kind::File, "relative/out.prn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const PrinterTarget t = ParsePrinterTarget(c.value);
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.name, c.name);
  }
}

/* A device that takes `capacity` bytes, `chunk` at a time, and then refuses everything. */
class FakePort : public DevicePort {
 public:
  bool Open() override {
    ++opens;
    return openable;
  }
  void Close() override { ++closes; }
  std::optional<std::uint8_t> Status() override { return status; }
  std::size_t Write(std::string_view text) override {
    ++writes;
    const std::size_t n = std::min({text.size(), chunk, capacity - std::min(capacity, written.size())});
    written.append(text.substr(0, n));
    return n;
  }

  bool openable = true;
  std::optional<std::uint8_t> status;
  std::size_t capacity = std::string::npos, chunk = std::string::npos;
  std::string written;
  int opens = 0, closes = 0, writes = 0;
};

struct DeviceRig {
  DeviceRig() : port(new FakePort), printer(std::unique_ptr<DevicePort>(port)) {}
  FakePort* port;
  DevicePrinter printer;
};

TEST(DevicePrinter, ReadyFromTheStatusLinesWithoutPrintingAnything) {
  constexpr std::uint8_t kSelectedNoFault = LP_PSELECD | LP_PERRORP;
  struct Case { std::uint8_t status; bool ready; };
  constexpr Case kCases[] = {
      {kSelectedNoFault, true},
      {kSelectedNoFault | LP_PBUSY | LP_PACK, true},  // busy and acknowledge are not looked at
      {kSelectedNoFault | LP_POUTPA, false},          // out of paper
      {LP_PSELECD, false},                            // fault
      {LP_PERRORP, false},                            // off line
      {0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    DeviceRig d;
    d.port->status = c.status;
    EXPECT_EQ(d.printer.PrinterReady(1), c.ready);
    EXPECT_EQ(d.port->written, "");
  }
}

TEST(DevicePrinter, OnlyADeviceWithoutStatusIsProbed) {
  DeviceRig d;
  EXPECT_TRUE(d.printer.PrinterReady(1));
  EXPECT_EQ(d.port->written, " \b");

  DeviceRig refusing;
  refusing.port->capacity = 1;  // takes the blank, refuses the backspace
  EXPECT_FALSE(refusing.printer.PrinterReady(1));

  DeviceRig missing;
  missing.port->openable = false;
  EXPECT_FALSE(missing.printer.PrinterReady(1));
  EXPECT_EQ(missing.printer.PrinterWrite("text", 1), 0);
  EXPECT_EQ(missing.port->writes, 0);
}

TEST(DevicePrinter, WriteStopsAtTheFirstCharacterRefusedTwice) {
  const std::string line(40, 'x');
  DeviceRig d;
  d.port->status = LP_PSELECD | LP_PERRORP;
  d.port->capacity = 10;
  EXPECT_EQ(d.printer.PrinterWrite(line, 1), 10);
  EXPECT_EQ(d.port->written, std::string(10, 'x'));
  EXPECT_EQ(d.port->writes, 3);  // the 10 characters, then the 11th tried twice

  DeviceRig slow;
  slow.port->chunk = 3;  // a device that takes a few characters at a time takes them all
  EXPECT_EQ(slow.printer.PrinterWrite(line, 1), -1);
  EXPECT_EQ(slow.port->written, line);

  EXPECT_EQ(slow.printer.EndJob(), "");
  EXPECT_EQ(slow.port->closes, 1);
}

TEST(DevicePrinter, RealCharacterDevices) {
  // /dev/null has no printer status: probed, it takes everything. /dev/full refuses every byte.
  auto null = MakePrinter("/dev/null");
  EXPECT_TRUE(null->PrinterReady(1));
  EXPECT_EQ(null->PrinterWrite("line\r\n", 1), -1);
  EXPECT_EQ(null->EndJob(), "");

  auto full = MakePrinter("/dev/full");
  EXPECT_FALSE(full->PrinterReady(1));
  EXPECT_EQ(full->PrinterWrite("line\r\n", 1), 0);

  // An unplugged device is not ready, and no file takes its place.
  auto absent = MakePrinter("/dev/usb/balanz-absent-lp");
  EXPECT_FALSE(absent->PrinterReady(1));
  EXPECT_FALSE(fs::exists("/dev/usb/balanz-absent-lp"));
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FilePrinter, AppendsWithoutTheProbe) {
  test::TempDir tmp;
  const fs::path out = tmp.path() / "register.prn";
  std::ofstream(out, std::ios::binary) << "earlier\r\n";
  auto p = MakePrinter(out.c_str());
  ASSERT_TRUE(p->PrinterReady(1));
  EXPECT_EQ(p->PrinterWrite("one\r\n", 1), -1);
  ASSERT_TRUE(p->PrinterReady(1));
  EXPECT_EQ(p->PrinterWrite("\f", 1), -1);
  EXPECT_EQ(p->EndJob(), "");
  EXPECT_EQ(Slurp(out), "earlier\r\none\r\n\f");

  // A second job goes after the first.
  ASSERT_TRUE(p->PrinterReady(1));
  p->PrinterWrite("two\r\n", 1);
  EXPECT_EQ(p->EndJob(), "");
  EXPECT_EQ(Slurp(out), "earlier\r\none\r\n\ftwo\r\n");
}

TEST(FilePrinter, OnlyFilesThatTakeAppendedTextArePrinters) {
  test::TempDir tmp;
  const fs::path data = tmp.path() / "balanz.dat", settings = tmp.path() / "balanz.ini";
  std::ofstream(data, std::ios::binary) << std::string(88, 'r');
  std::ofstream(settings) << "memo limit=20\r\n";
  fs::create_directory(tmp.path() / "folder");
  fs::create_symlink(data, tmp.path() / "link-to-data");
  const fs::path disk = tmp.path() / "disk";
  const bool haveDisk = ::mknod(disk.c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0;  // an unused loop device
  // A regular file under /dev/ is a file like any other: appended to, never overwritten.
  const fs::path shm = fs::path("/dev/shm") / ("balanz-" + tmp.path().filename().string());
  const bool haveShm = fs::is_directory("/dev/shm") && (std::ofstream(shm) << "kept\n");

  struct Case { fs::path target; bool ready; };
  std::vector<Case> cases = {{data, false}, {settings, false}, {tmp.path() / "link-to-data", false},
                             {tmp.path() / "folder", false}};
  if (haveDisk) cases.push_back({disk, false});
  if (haveShm) cases.push_back({shm, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    auto p = MakePrinter(c.target.c_str(), {data, settings});
    EXPECT_EQ(p->PrinterReady(1), c.ready);
    if (!c.ready) {
      EXPECT_EQ(p->PrinterWrite("report\r\n", 1), 0);
    }
    p->EndJob();
  }
  EXPECT_EQ(Slurp(data), std::string(88, 'r'));
  EXPECT_EQ(Slurp(settings), "memo limit=20\r\n");
  if (haveShm) {
    auto p = MakePrinter(shm.c_str());
    ASSERT_TRUE(p->PrinterReady(1));
    p->PrinterWrite("report\r\n", 1);
    EXPECT_EQ(p->EndJob(), "");
    EXPECT_EQ(Slurp(shm), "kept\nreport\r\n");
    fs::remove(shm);
  }
  // A device port never opens what is not a character device.
  if (haveDisk) {
    EXPECT_FALSE(MakeDevicePort(disk.string())->Open());
  }
  EXPECT_FALSE(MakeDevicePort(data.string())->Open());
}

TEST(FilePrinter, APipeIsPrintedToWhileItIsReadAndNeverHoldsTheProgram) {
  test::TempDir tmp;
  const fs::path fifo = tmp.path() / "printer.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto p = MakePrinter(fifo.c_str());
  EXPECT_FALSE(p->PrinterReady(1));  // nobody reads it

  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(p->PrinterReady(1));
  EXPECT_EQ(p->PrinterWrite("one\r\n", 1), -1);
  char buf[16] = {};
  EXPECT_EQ(::read(reader, buf, sizeof buf), 5);
  EXPECT_EQ(std::string(buf, 5), "one\r\n");

  // A reader that takes nothing: the write is given up once the pipe is full, not waited on.
  const auto started = std::chrono::steady_clock::now();
  const std::string big(1 << 20, 'x');
  const int accepted = p->PrinterWrite(big, 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_GE(accepted, 0);
  EXPECT_LT(accepted, static_cast<int>(big.size()));
  EXPECT_NE(p->EndJob(), "");

  // A reader that went away: an error, and this process is still here to see it.
  ASSERT_TRUE(p->PrinterReady(1));
  ::close(reader);
  EXPECT_EQ(p->PrinterWrite("lost\r\n", 1), 0);
  EXPECT_NE(p->EndJob(), "");
}

TEST(FilePrinter, NotReadyUntilItCanBeOpened) {
  test::TempDir tmp;
  const fs::path out = tmp.path() / "later" / "register.prn";
  FilePrinter p(out.string());
  EXPECT_FALSE(p.PrinterReady(1));
  EXPECT_EQ(p.PrinterWrite("lost\r\n", 1), 0);
  fs::create_directory(tmp.path() / "later");
  EXPECT_TRUE(p.PrinterReady(1));  // a retry after the folder appeared
  EXPECT_EQ(p.PrinterWrite("kept\r\n", 1), -1);
  EXPECT_EQ(p.EndJob(), "the file cannot be opened");  // the first text was lost
  EXPECT_EQ(Slurp(out), "kept\r\n");

  FilePrinter folder(tmp.path().string());
  EXPECT_FALSE(folder.PrinterReady(1));
}

TEST(FilePrinter, AFileThatStopsGrowingKeepsWhatItTookAndSaysSo) {
  test::TempDir tmp;
  const fs::path out = tmp.path() / "register.prn";
  // A file size limit of 10 bytes: the 11th character of a 40-character line is refused.
  rlimit old{};
  ::getrlimit(RLIMIT_FSIZE, &old);
  const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FilePrinter p(out.string());
  ASSERT_TRUE(p.PrinterReady(1));
  const int accepted = p.PrinterWrite(std::string(40, 'x'), 1);
  const std::string error = p.EndJob();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(accepted, 10);
  EXPECT_EQ(Slurp(out), std::string(10, 'x'));
  EXPECT_NE(error, "");
}

TEST(PrinterText, CodePage437BecomesUtf8ForTheSpooler) {
  EXPECT_EQ(PrinterTextToUtf8("Caf\x82 \xB3\r\n\f"), "Caf\u00e9 \u2502\r\n\f");
}

}  // namespace
}  // namespace balanz::console
