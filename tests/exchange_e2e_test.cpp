// The export, import and reconcile commands of the built program: their exit statuses and reports
// without a terminal, the files they leave, the register's lock, and the OFX library kept out of
// the register's start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bank_files.h"
#include "tests/support/captured.h"
#include "tests/support/pty_harness.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

const bool kPrivateRuntime = test::UsePrivateRuntimeFolder();

namespace fs = std::filesystem;

using test::Captured;
using test::RunCaptured;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const char* kDownload = "!Type:Bank\nD01/02/24\nT-12.50\nN101\nPGrocer\n^\nD01/03/24\nT100\nPPay\n^\n";

TEST(ExchangeCommands, ExitStatusesReportsAndFiles) {
  test::TempDir dir;
  const fs::path program = dir.path() / "balanz", book = dir.path() / "balanz.dat";
  fs::copy_file(BALANZ_BINARY, program);
  std::ofstream(dir.path() / "a.qif") << kDownload;
  std::ofstream(dir.path() / "nobalance.csv") << "Date,Amount\n01/02/2024,-12.50\n";
  std::ofstream(dir.path() / "pay.csv") << "Date,Amount\n01/03/2024,100.00\n";
  // The pay, and a fee the bank charged and gave back: the register lacks both, which sum to 0.00.
  std::ofstream(dir.path() / "refund.csv") << "Date,Amount\n01/03/2024,100.00\n01/03/2024,-4.99\n01/03/2024,4.99\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;  // expected in standard output
    const char* err;  // expected in standard error; empty when nothing is
    bool bookAfter;   // whether the checkbook exists afterwards
  };
  // Without a checkbook: usage errors are told as usual; a command that needs the checkbook says
  // it is missing and what makes it, and makes none.
  const std::string notYet = "balanz: there is no checkbook at " + book.string() +
                             " yet (the register makes it when it first starts)";
  const std::string notYetLine = notYet + "\n", notYetImported = notYet + "; nothing imported\n",
                    notYetMarked = notYet + "; nothing marked\n";
  const std::vector<Case> missing = {
      {{"export"}, 1, "", notYetLine.c_str(), false},
      {{"import", "a.qif", "--dry-run"}, 1, "", notYetLine.c_str(), false},
      {{"import", "a.qif"}, 1, "", notYetImported.c_str(), false},
      {{"reconcile", "a.qif", "--balance", "87.50", "--date", "01-03-2024"}, 1, "", notYetLine.c_str(), false},
      {{"reconcile", "a.qif", "--balance", "87.50", "--date", "01-03-2024", "--mark"}, 1, "", notYetMarked.c_str(),
       false},
  };
  const std::vector<Case> cases = {
      {{"export"}, 0, "entry,date,kind,check number,payee,memo,amount,balance,status\r\n", "", true},
      {{"export", "--format", "xml"}, 2, "", "--format takes csv, qif, ofx or journal, not xml\n", true},
      {{"export", "--output"}, 2, "", "--output needs a value: FILE\n", true},
      {{"export", "extra"}, 2, "", "extra was not expected here\n", true},
      {{"import"}, 2, "", "import needs FILE: the bank statement\nTry 'balanz --help' for more information.\n", true},
      {{"import", "a.qif", "--bogus"}, 2, "", "--bogus is not an option here", true},
      {{"import", "a.qif", "--date-order", "dym"}, 2, "", "--date-order takes mdy, dmy or ymd, not dym", true},
      {{"import", "--help"}, 0, "balanz [CHECKBOOK] import FILE [--format ofx|qfx|qif|csv]", "", true},
      {{"import", "missing.qif"}, 1, "", "cannot read missing.qif", true},
      {{"import", "a.qif", "--dry-run"}, 0, "Would add:\n  01-02-2024  check 101", "", true},
      {{"import", "a.qif"}, 0, "2 new, 0 already in the checkbook\nImported 2 entries", "", true},
      {{"import", "a.qif"}, 0, "0 new, 2 already in the checkbook\nImported 0 entries", "", true},
      {{"export", "--format", "journal"}, 0, "2024-01-02 * (101) Grocer\n", "", true},  // imported: cleared
      {{"reconcile", "a.qif", "--balance", "87.50", "--date", "01-03-2024"}, 0, "Reconciled.", "", true},
      {{"reconcile", "a.qif", "--balance", "80", "--date", "01-03-2024"}, 1, "Not reconciled.", "", true},
      // Before any statement is reconciled the older entries count as settled, and the report says so.
      {{"reconcile", "pay.csv", "--balance", "87.50", "--date", "01-03-2024"}, 0,
       "Outstanding (in the register, not on the statement): 0, sum 0.00\n"
       "Taken as settled (before the statement's days; none reconciled yet): 1, sum -12.50\n", "", true},
      // Transactions missing from the register keep a statement from reconciling, whatever their sum.
      {{"reconcile", "refund.csv", "--balance", "87.50", "--date", "01-03-2024", "--mark"}, 1,
       "missing from the register: 2, sum 0.00\n"
       "  01-03-2024  ETF                   -4.99\n"
       "  01-03-2024  deposit                4.99\n"
       "Difference:                                         0.00\n"
       "Not reconciled: 2 transactions on the statement are missing from the register.\nNothing marked.\n", "", true},
      {{"reconcile", "nobalance.csv"}, 2, "", "no ending balance", true},
  };
  auto run = [&](const Case& c) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    const Captured r = RunCaptured(program, c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    if (!*c.err) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      // One line of complaint; a usage error found by the parser adds the hint to --help.
      const std::size_t end = r.err.find('\n');
      EXPECT_EQ(r.err.rfind("balanz", 0), 0u) << r.err;
      const std::string rest = r.err.substr(end + 1);
      EXPECT_TRUE(rest.empty() || rest == "Try 'balanz --help' for more information.\n") << r.err;
    }
    EXPECT_EQ(fs::exists(book), c.bookAfter);
  };
  for (const auto& c : missing) run(c);
  std::ofstream(book).flush();
  for (const auto& c : cases) run(c);

  // A state file that cannot be read: every command that reads the states refuses, names the line,
  // and leaves the file as it was.
  const fs::path state = dir.path() / "balanz.dat.state";
  const std::string broken = "balanz-state 1\nentries 2\nwhat\n";
  std::ofstream(state) << broken;
  const std::string because = ": the state file " + state.string() + " cannot be read at line 3: an unknown line";
  const std::string told = because + "\n", notImported = because + "; nothing imported\n",
                    notMarked = because + "; nothing marked\n";
  const std::vector<Case> unreadable = {
      {{"export"}, 1, "", told.c_str(), true},
      {{"import", "a.qif", "--dry-run"}, 1, "", told.c_str(), true},
      {{"import", "a.qif"}, 1, "", notImported.c_str(), true},
      {{"reconcile", "a.qif", "--balance", "87.50", "--date", "01-03-2024", "--mark"}, 1, "", notMarked.c_str(), true},
  };
  for (const auto& c : unreadable) run(c);
  std::ifstream in(state);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), broken);
}

// A statement large enough that the OFX library is still reading it well after it made its copy.
std::string LargeOfx(int transactions) {
  std::string s = std::string(test::kOfxSgmlHeader) +
                  "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD"
                  "<BANKACCTFROM><BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST>"
                  "<DTSTART>20240101<DTEND>20240131\n";
  for (int n = 0; n < transactions; ++n)
    s += "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-1.00<FITID>" + std::to_string(n) +
         "<NAME>Shop<MEMO>card payment</STMTTRN>\n";
  return s + "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}

// Whether any file lies in a folder below `base` whose name starts with "import-".
bool WorkingCopyExists(const fs::path& base) {
  std::error_code ec;
  for (const auto& folder : fs::directory_iterator(base, ec))
    if (folder.path().filename().string().rfind("import-", 0) == 0 && !fs::is_empty(folder.path(), ec)) return true;
  return false;
}

bool NoImportFolder(const fs::path& base) {
  std::error_code ec;
  for (const auto& folder : fs::directory_iterator(base, ec))
    if (folder.path().filename().string().rfind("import-", 0) == 0) return false;
  return true;
}

TEST(ExchangeCommands, NoCopyOfTheStatementOutlivesTheImportWhateverEndsIt) {
  test::TempDir dir, shared;
  const fs::path program = dir.path() / "balanz", base = dir.path() / "runtime" / "balanz";
  fs::copy_file(BALANZ_BINARY, program);
  std::ofstream(dir.path() / "balanz.dat").flush();
  fs::create_directory(dir.path() / "runtime");
  fs::permissions(dir.path() / "runtime", fs::perms::owner_all);
  // An import of the file with the runtime folder and the shared temporary folder of the test.
  auto start = [&](const char* file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(dir.path().c_str()) != 0) _exit(127);
      const struct rlimit noCore {0, 0};  // SIGQUIT leaves no core file behind
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::setenv("XDG_RUNTIME_DIR", (dir.path() / "runtime").c_str(), 1);
      ::setenv("TMPDIR", shared.path().c_str(), 1);
      ::execl(program.c_str(), "balanz", "import", file, "--dry-run", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  int transactions = 20000;
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGKILL}) {
    SCOPED_TRACE(sig);
    std::ofstream(dir.path() / "big.ofx") << LargeOfx(transactions);
    const pid_t pid = start("big.ofx");
    ASSERT_GE(pid, 0);
    // Waits for the library's copy, then ends the import with the signal.
    int status = 0;
    bool ended = false;
    while (!WorkingCopyExists(base)) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ended) {
      ::kill(pid, sig);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    if (!WIFSIGNALED(status)) {  // it ended before the signal came: again with a larger file
      transactions *= 2;
      ASSERT_LT(transactions, 1000000) << "the import always ended before it could be interrupted";
      continue;
    }
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(fs::is_empty(shared.path())) << "a copy was left in the shared temporary folder";
    if (sig == SIGKILL) {
      // What a killed import could not remove goes at the next one.
      EXPECT_FALSE(NoImportFolder(base));
      std::ofstream(dir.path() / "small.ofx") << LargeOfx(1);
      const pid_t next = start("small.ofx");
      ASSERT_EQ(::waitpid(next, &status, 0), next);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(NoImportFolder(base)) << "a copy outlived the import";
  }
  EXPECT_EQ(fs::status(base).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

// The id of a process that has ended.
pid_t EndedPid() {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// In place, private folders as imports leave them: one of an import that was killed, holding a
// copy, a folder, and links to what lies outside; one of a process that runs (this test).
struct LeftImportFolders {
  explicit LeftImportFolders(const fs::path& place, const fs::path& outside)
      : ended(place / ("import-" + std::to_string(EndedPid()) + "-Kx3bQ1")),
        running(place / ("import-" + std::to_string(::getpid()) + "-Lv8aZ2")) {
    fs::create_directories(ended / "pieces");
    fs::permissions(place, fs::perms::owner_all);
    fs::create_directories(running);
    fs::create_directories(outside / "folder");
    std::ofstream(outside / "kept.ofx") << "kept";
    std::ofstream(outside / "folder" / "kept.ofx") << "kept";
    std::ofstream(ended / "statement.ofx") << "the user's bank data";
    std::ofstream(ended / "pieces" / "1.ofx") << "the user's bank data";
    fs::create_symlink(outside / "kept.ofx", ended / "link");
    fs::create_directory_symlink(outside / "folder", ended / "pieces" / "folder-link");
    std::ofstream(running / "statement.ofx") << "an import's own copy";
  }
  // The killed import's folder is gone, and nothing else.
  void ExpectOnlyTheEndedOneGone(const fs::path& outside) const {
    EXPECT_FALSE(fs::exists(fs::symlink_status(ended))) << ended;
    EXPECT_TRUE(fs::exists(running / "statement.ofx")) << "a running import's folder was removed";
    EXPECT_TRUE(fs::exists(outside / "kept.ofx")) << "a link was followed";
    EXPECT_TRUE(fs::exists(outside / "folder" / "kept.ofx")) << "a link was followed";
  }
  fs::path ended, running;
};

TEST(ExchangeCommands, WhatAKilledImportLeftGoesAtTheNextStartOfTheRegisterOrOfACommand) {
  test::TempDir outside;
  {
    // Every command, with the runtime folder of this test.
    SCOPED_TRACE("a command");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    const fs::path place = fs::path(runtime) / "balanz";
    const LeftImportFolders left(place, outside.path() / "command");
    // Only folders named as imports name them, and only folders: a link of that name stays as it is.
    const fs::path notAnImport = place / "import-x-abc", link = place / ("import-" + std::to_string(EndedPid()) + "-link");
    fs::create_directory(notAnImport);
    fs::create_directory_symlink(outside.path() / "command" / "folder", link);
    test::TempDir dir;
    std::ofstream(dir.path() / "balanz.dat").flush();
    const Captured r = RunCaptured(BALANZ_BINARY, {(dir.path() / "balanz.dat").string(), "export", "--output",
                                                   (dir.path() / "out.csv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    left.ExpectOnlyTheEndedOneGone(outside.path() / "command");
    EXPECT_TRUE(fs::exists(notAnImport));
    EXPECT_TRUE(fs::is_symlink(link));
    fs::remove_all(place);
  }
#ifdef BALANZ_HAVE_VTERM
  // The register's start, where the harness gives the program a home of its own and no runtime
  // folder: the cache folder below it.
  SCOPED_TRACE("the register");
  pty::PtyHarness h;
  std::ofstream(h.Folder() / "balanz.dat").flush();
  const LeftImportFolders left(h.Folder() / ".cache" / "balanz", outside.path() / "register");
  h.Start();
  ASSERT_TRUE(h.WaitForText(1, 34, " BALANZ! 3.1 ")) << h.Term().Dump();
  EXPECT_TRUE(h.WaitFor([&] { return !fs::exists(fs::symlink_status(left.ended)); }))
      << "the folder stayed after the first frame";
  left.ExpectOnlyTheEndedOneGone(outside.path() / "register");
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
#endif
}

TEST(ExchangeCommands, ImportRefusesWhileTheRegisterIsOpenAndTheRegisterNeverLoadsTheOfxLibrary) {
#ifndef BALANZ_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed";
#else
  // The program file does not name the OFX library among the libraries it needs.
  const Captured ldd = RunCaptured("/usr/bin/ldd", {BALANZ_BINARY});
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  EXPECT_EQ(ldd.out.find("libofx"), std::string::npos) << ldd.out;

  pty::PtyHarness h;
  std::ofstream(h.Folder() / "a.qif") << kDownload;
  const fs::path program = h.Program(), book = h.Folder() / "balanz.dat";
  std::ofstream(book).flush();
  ASSERT_EQ(RunCaptured(program, {"import", "a.qif"}).status, 0);
  const std::string before = ReadAll(book);
  h.Start();
  ASSERT_TRUE(h.WaitForText(1, 34, " BALANZ! 3.1 ")) << h.Term().Dump();
  const std::string maps = ReadAll("/proc/" + std::to_string(h.Pid()) + "/maps");
  EXPECT_NE(maps.find("libc"), std::string::npos);
  EXPECT_EQ(maps.find("libofx"), std::string::npos) << "the register loaded the OFX library";

  std::ofstream(h.Folder() / "b.ofx")
      << test::kOfxSgmlHeader
      << "<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0"
         "<SEVERITY>INFO</STATUS><DTSERVER>20240131<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1><BANKMSGSRSV1>"
         "<STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD<BANKACCTFROM>"
         "<BANKID>1<ACCTID>2<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20240131"
         "<STMTTRN><TRNTYPE>ATM<DTPOSTED>20240105<TRNAMT>-20.00<FITID>1</STMTTRN></BANKTRANLIST>"
         "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  const Captured refused = RunCaptured(program, {"import", "b.ofx"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("in use"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("nothing imported"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadAll(book), before);
  // Reading commands work beside the open register.
  const Captured dry = RunCaptured(program, {"import", "b.ofx", "--dry-run"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_NE(dry.out.find("1 new, 0 already"), std::string::npos) << dry.out;
  const Captured exported = RunCaptured(program, {"export", "--format", "qif", "--output", "out.qif"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  EXPECT_NE(ReadAll(h.Folder() / "out.qif").find("PGrocer\n"), std::string::npos);

  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_EQ(RunCaptured(program, {"import", "b.ofx"}).status, 0);
  EXPECT_EQ(ReadAll(book).size(), before.size() + 88);
#endif
}

}  // namespace
}  // namespace balanz
