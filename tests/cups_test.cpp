// Print queues against a spooler of the test's own: a private cupsd in a temporary folder that
// listens on a local socket there only, started and stopped by the test. The system's spooler and
// its files are never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/printers.h"
#include "reports/report.h"
#include "tests/support/rig.h"

#if BALANZ_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace balanz {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

#if BALANZ_HAVE_CUPS

constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kPdfBackend = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* kPdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* kPdfConf = "/etc/cups/cups-pdf.conf";

/* Waits until the condition holds or the time is up; true when it held. */
template <typename F>
bool WaitFor(F condition, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

bool Accepts(const std::string& socketPath) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  socketPath.copy(a.sun_path, sizeof a.sun_path - 1);
  const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

/* A cupsd of the test's own. The PDF backend reads its settings from one fixed system path, so the
 * daemon runs in a mount namespace of its own in which the test's settings stand at that path;
 * where no namespace can be made, the queues print into a file instead. */
class PrivateCups {
 public:
  PrivateCups() {
    const fs::path d = tmp_.path();
    fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
    for (const char* sub : {"root", "spool", "spool/tmp", "cache", "state", "log", "out", "run"}) {
      fs::create_directories(d / sub);
      fs::permissions(d / sub, fs::perms::all);
    }
    socket_ = (d / "run" / "cups.sock").string();
    auto at = [&](const char* sub) { return (d / sub).string(); };
    std::string files = "ServerRoot " + at("root") + "\nRequestRoot " + at("spool") + "\nTempDir " + at("spool/tmp") +
                        "\nCacheDir " + at("cache") + "\nStateDir " + at("state") + "\nPrintcap " + at("state/printcap") +
                        "\nAccessLog " + at("log/access_log") + "\nErrorLog " + at("log/error_log") +
                        "\nPageLog " + at("log/page_log") +
                        "\nServerBin /usr/lib/cups\nDataDir /usr/share/cups\nFileDevice Yes\n";
    if (::getuid() == 0) files += "User lp\nGroup lp\nSystemGroup root\n";
    WriteText(d / "root" / "cups-files.conf", files);
    // Anyone on the test's own socket may do anything; nothing else listens.
    WriteText(d / "root" / "cupsd.conf",
              "Listen " + socket_ +
                  "\nLogLevel info\nBrowsing No\nBrowseLocalProtocols none\nDefaultAuthType None\nWebInterface No\n"
                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                  "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
    WriteText(d / "root" / "cups-pdf.conf", "Out " + at("out") + "\nAnonDirName " + at("out") + "\nSpool " +
                                                at("spool/pdf") + "\nGSTmp " + at("spool/tmp") + "\nLog " + at("log") +
                                                "\nGrp root\n");
    Start();
  }

  ~PrivateCups() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, std::chrono::seconds(10))) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }

  bool Running() const { return running_; }
  const std::string& Socket() const { return socket_; }
  const fs::path& Folder() const { return tmp_.path(); }
  /* Whether the queues print through the PDF backend (else into a file of the folder). */
  bool PdfBackend() const { return pdf_; }
  std::string ErrorLog() const {
    std::ifstream in(tmp_.path() / "log" / "error_log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  void Start() {
    const fs::path d = tmp_.path();
    const std::string conf = (d / "root" / "cupsd.conf").string(), files = (d / "root" / "cups-files.conf").string();
    const std::string pdfConf = (d / "root" / "cups-pdf.conf").string();
    const bool tryPdf = ::getuid() == 0 && fs::exists(kPdfBackend) && fs::exists(kPdfPpd) && fs::exists(kPdfConf);
    std::vector<const char*> argv = {kCupsd, "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
    const char* envp[] = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C", nullptr};
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to the exec.
      char made = 'f';
      if (tryPdf && ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
          ::mount(pdfConf.c_str(), kPdfConf, nullptr, MS_BIND, nullptr) == 0)
        made = 'm';
      (void)!::write(report[1], &made, 1);
      ::execve(kCupsd, const_cast<char* const*>(argv.data()), const_cast<char* const*>(envp));
      ::_exit(127);
    }
    ::close(report[1]);
    char made = 'f';
    if (pid_ > 0 && ::read(report[0], &made, 1) != 1) made = 'f';
    ::close(report[0]);
    pdf_ = made == 'm';
    running_ = pid_ > 0 && WaitFor([&] { return Accepts(socket_); }, std::chrono::seconds(20));
  }

  test::TempDir tmp_;
  std::string socket_;
  pid_t pid_ = -1;
  bool running_ = false, pdf_ = false;
};

/* libcups in this test process talks to the private spooler only, and no user or system
 * default from outside the test folder can pick a queue. */
void UseSpooler(const fs::path& folder, const std::string& socket) {
  fs::create_directories(folder / "client");
  ::setenv("HOME", (folder / "client").c_str(), 1);
  ::setenv("CUPS_SERVERROOT", (folder / "client").c_str(), 1);
  ::unsetenv("LPDEST");
  ::unsetenv("PRINTER");
  cupsSetServer(socket.c_str());
}

std::string PrinterUri(const std::string& queue) { return "ipp://localhost/printers/" + queue; }

/* Sends an administrative request about a queue; empty text when the spooler agreed. */
std::string Admin(ipp_op_t op, const std::string& queue, const std::string& deviceUri = "", const char* ppd = nullptr) {
  ipp_t* request = ippNewRequest(op);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(queue).c_str());
  if (!deviceUri.empty()) {
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  }
  ippDelete(cupsDoFileRequest(CUPS_HTTP_DEFAULT, request, "/admin/", ppd));
  return cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE ? "" : cupsLastErrorString();
}

struct JobState {
  int state = 0;
  int sheets = -1;
};

JobState JobAttributes(int job) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  JobState s;
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) s.state = ippGetInteger(a, 0);
  if (ipp_attribute_t* a = ippFindAttribute(response, "job-media-sheets-completed", IPP_TAG_INTEGER))
    s.sheets = ippGetInteger(a, 0);
  ippDelete(response);
  return s;
}

/* Each test with a private spooler of its own, libcups pointed at it. */
class Cups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kCupsd)) GTEST_SKIP() << "cupsd is not installed";
    cups_ = std::make_unique<PrivateCups>();
    ASSERT_TRUE(cups_->Running()) << cups_->ErrorLog();
    UseSpooler(cups_->Folder(), cups_->Socket());
  }
  std::unique_ptr<PrivateCups> cups_;
};

TEST(NoSpooler, QueuesAreNotReady) {
  test::TempDir tmp;
  UseSpooler(tmp.path(), (tmp.path() / "nobody-listens.sock").string());
  for (const char* target : {static_cast<const char*>(nullptr), "lp:office"}) {
    auto p = console::MakePrinter(target);
    EXPECT_FALSE(p->PrinterReady(1));
    EXPECT_EQ(p->PrinterWrite("lost\r\n", 1), 0);
    EXPECT_EQ(p->EndJob(), "");  // nothing was accepted, so nothing was lost
  }
}

TEST_F(Cups, QueuesThatExistAndAcceptAreReady) {
  EXPECT_FALSE(console::MakePrinter(nullptr)->PrinterReady(1));  // no queue at all: no default

  const std::string device = "file://" + (cups_->Folder() / "out" / "raw.prn").string();
  ASSERT_EQ(Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, "desk", device), "");
  ASSERT_EQ(Admin(IPP_OP_CUPS_SET_DEFAULT, "desk"), "");
  EXPECT_TRUE(console::MakePrinter(nullptr)->PrinterReady(1));
  EXPECT_TRUE(console::MakePrinter("lp:desk")->PrinterReady(1));
  EXPECT_FALSE(console::MakePrinter("lp:elsewhere")->PrinterReady(1));

  ASSERT_EQ(Admin(IPP_OP_CUPS_REJECT_JOBS, "desk"), "");
  EXPECT_FALSE(console::MakePrinter("lp:desk")->PrinterReady(1));
}

TEST_F(Cups, RegisterOfSixtyEntriesPrintsTwoPages) {
  const fs::path out = cups_->Folder() / "out";
  const std::string device = cups_->PdfBackend() ? "cups-pdf:/" : "file://" + (out / "register.ps").string();
  ASSERT_EQ(Admin(IPP_OP_CUPS_ADD_MODIFY_PRINTER, "balanz-pdf", device, kPdfPpd), "") << cups_->ErrorLog();

  test::TestRig rig;
  std::vector<core::EntryRecord> records;
  for (int i = 1; i <= 60; ++i)
    records.push_back(i % 10 ? test::Check(100 + i, "Payee " + std::to_string(i), "03-01-1994", 1000 * i)
                             : test::Deposit("03-02-1994", 50000, "Pay"));
  rig.WriteRecords(records);
  core::DataFile data;
  ASSERT_TRUE(data.Open(rig.paths.data));
  std::unique_ptr<console::Printer> printer = console::MakePrinter("lp:balanz-pdf");
  App app(Platform{rig.con, rig.clock, *printer, rig.fs}, rig.paths);
  app.data = std::move(data);
  rig.Keys("<Enter>");
  reports::PrintRegister(app, 12345);
  EXPECT_EQ(rig.screen().TextDump().find("Attention!"), std::string::npos) << rig.screen().TextDump();

  const int job = dynamic_cast<console::QueuePrinter&>(*printer).LastJobId();
  ASSERT_GT(job, 0);
  JobState s;
  ASSERT_TRUE(WaitFor([&] { return (s = JobAttributes(job)).state >= IPP_JSTATE_CANCELED; }, std::chrono::seconds(90)))
      << cups_->ErrorLog();
  EXPECT_EQ(s.state, IPP_JSTATE_COMPLETED) << cups_->ErrorLog();
  EXPECT_EQ(s.sheets, 2) << cups_->ErrorLog();
  // The printout itself landed in the test's folder.
  bool printed = false;
  for (const auto& e : fs::recursive_directory_iterator(out)) printed |= e.is_regular_file() && e.file_size() > 0;
  EXPECT_TRUE(printed) << (cups_->PdfBackend() ? "the PDF backend wrote nothing" : "the file queue wrote nothing");
}

#else

TEST(Cups, NeedsTheSpoolersLibrary) { GTEST_SKIP() << "built without the spooler's library"; }

#endif

}  // namespace
}  // namespace balanz
