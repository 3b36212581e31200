// The printed register report: its exact bytes, the page breaks, the start-number prompt and the
// Abort or Retry prompt of a printer that is not ready.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/printers.h"
#include "shell/ui.h"
#include "reports/report.h"
#include "tests/support/rig.h"
#include "tests/support/screen_tests.h"

namespace balanz {
namespace {

using test::Bytes;
using test::Check;
using test::Deposit;

const std::string kHeader = " Check #      Date                     Payed To                       Amount    ";
const std::string kRule(80, '=');
const std::string kTitleLine = std::string(29, ' ') + "Balanz! Register Report";

/* The program's state over the rig's files, with the printer of the test's choice. */
struct ReportRig {
  explicit ReportRig(const std::vector<core::EntryRecord>& records, console::Printer* printer = nullptr) {
    rig.WriteRecords(records);
    core::DataFile data;
    if (!data.Open(rig.paths.data)) throw std::runtime_error("cannot open the test data file");
    app = std::make_unique<App>(Platform{rig.con, rig.clock, printer ? *printer : rig.printer, rig.fs}, rig.paths);
    app->data = std::move(data);
    rig.screen().PrintAt("the register as it was", 12, 30, 7);
    RefreshClock(*app);  // the title-bar clock stands as it does on the Register screen
  }
  /* Runs the report after queueing the keys; the screen must come back as it was. */
  void Print(const std::string& keys, std::int64_t balance = 0) {
    rig.Keys(keys);
    const console::Screen before = rig.screen();
    reports::PrintRegister(*app, balance);
    test::ExpectSameScreen(before, rig.screen(), "after the report");
    EXPECT_FALSE(rig.screen().Cursor().visible);
  }
  test::TestRig rig;
  std::unique_ptr<App> app;
};

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

/* The summary that follows the last entry line, with the rig clock's date and time. */
std::string Summary(std::int64_t first, std::int64_t count, const std::string& balance,
                    const std::string& time = "13:00:00") {
  return Crlf({"", "", "         Starting Entry: " + std::to_string(first),
               "Total Number of Entries: " + std::to_string(count), "        Account Balance: " + balance,
               "                   Date: 03-14-1994", "                   Time: " + time}) +
         "\f";
}

TEST(Report, OneEntryToAFileByteForByte) {
  test::TempDir out;
  const auto path = out.path() / "register.prn";
  console::FilePrinter file(path.string());
  ReportRig r({Check(101, "Acme", "03-14-1994", 25000)}, &file);
  r.Print("<Enter>", -102345669);
  const std::string entry = " 101       03-14-1994   " + core::Fit40("Acme") + std::string(9, ' ') + "$250.00";
  ASSERT_EQ(entry.size(), 80u);
  std::ifstream in(path, std::ios::binary);
  const std::string printed{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // No probe characters anywhere: a file tells its readiness by opening.
  EXPECT_EQ(printed, Crlf({kTitleLine, "", kHeader, kRule, entry}) + Summary(1, 1, "-$1023456.69"));
}

TEST(Report, EntryLines) {
  struct Case { core::EntryRecord record; std::string line; };
  const Case cases[] = {
      {Deposit("03-01-1994", 100000, "Pay"),
       std::string(11, ' ') + "03-01-1994   " + core::Fit40("** Deposit **") + std::string(8, ' ') + "$1000.00"},
      {Check(32767, "Z", "12-31-1999", 5), " 32767     12-31-1999   " + core::Fit40("Z") + std::string(11, ' ') + "$0.05"},
      // A control character stored in a payee cannot move the paper or reach the printer.
      {Check(7, "A\fB\x1b" "C", "01-01-1980", 100),
       " 7         01-01-1980   " + core::Fit40("A B C") + std::string(11, ' ') + "$1.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(reports::ReportEntryLine(c.record), c.line);
}

TEST(Report, FiftyEntriesAPage) {
  std::vector<core::EntryRecord> records;
  for (int i = 1; i <= 100; ++i) records.push_back(Check(i, "Payee " + std::to_string(i), "03-01-1994", i));
  ReportRig r(records);
  r.Print("<Enter>", 123456);
  std::vector<std::string> page1 = {kTitleLine, "", kHeader, kRule}, page2 = {kHeader, kRule};
  for (int i = 0; i < 50; ++i) page1.push_back(reports::ReportEntryLine(records[static_cast<std::size_t>(i)]));
  for (int i = 50; i < 100; ++i) page2.push_back(reports::ReportEntryLine(records[static_cast<std::size_t>(i)]));
  EXPECT_EQ(r.rig.printer.output,
            Crlf(page1) + "\f\r\n" + Crlf(page2) + "\f\r\n" + Summary(1, 100, "$1234.56"));
  EXPECT_EQ(r.rig.printer.jobs, 1);

  // From entry 51: 50 entries, one page break, the summary on the new page.
  ReportRig from51(records);
  from51.Print("<Bksp>51<Enter>");
  EXPECT_EQ(from51.rig.printer.output,
            Crlf({kTitleLine, "", kHeader, kRule}) + Crlf(std::vector<std::string>(page2.begin() + 2, page2.end())) +
                "\f\r\n" + Summary(51, 50, "$0.00"));
}

TEST(Report, StartNumberPrompt) {
  std::vector<core::EntryRecord> records(37, Check(1, "Acme", "03-01-1994", 1));
  struct Case { const char* keys; std::int64_t start; const char* shown; };
  constexpr Case kCases[] = {
      {"<Snap:shown><Enter>", 1, "1   "},
      {"<Bksp>38<Snap:shown>7<Enter>", 37, "3   "},  // 38 > 37 is refused
      {"<Bksp>0<Enter><Snap:shown>5<Enter>", 5, "0   "},  // Enter ignored at 0
      {"<Bksp><Enter>4<Snap:shown><Enter>", 4, "4   "},
      {"<Bksp>00005<Snap:shown><Enter>", 5, "0005"},  // the last four characters of a longer text
      {"x<Up><Snap:shown><Esc>", 0, "1   "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    ReportRig r(records);
    r.rig.Keys(c.keys);
    const console::Screen before = r.rig.screen();
    EXPECT_EQ(reports::AskStartEntry(*r.app), c.start);
    const console::Screen& s = r.rig.Snap("shown");
    EXPECT_EQ(Bytes(s, 12, 53, 4), c.shown);
    EXPECT_EQ(test::Attrs(s, 12, 53, 4), "....");
    EXPECT_EQ(s.Cursor().col, 53 + static_cast<int>(std::string(c.shown).find_last_not_of(' ') + 1));
    EXPECT_TRUE(s.Cursor().visible);
    test::ExpectSameScreen(before, r.rig.screen(), "after the prompt");
  }
  ReportRig r(records);
  r.rig.Keys("<Snap:box><Esc>");
  reports::AskStartEntry(*r.app);
  const console::Screen& box = r.rig.Snap("box");
  EXPECT_EQ(Bytes(box, 11, 24, 35), "\xDA" + std::string(33, '\xC4') + "\xBF");
  EXPECT_EQ(Bytes(box, 12, 24, 29), "\xB3 Entry Number To Begin With ");
  EXPECT_EQ(Bytes(box, 12, 57, 2), " \xB3");
  EXPECT_EQ(Bytes(box, 13, 24, 35), "\xC0" + std::string(33, '\xC4') + "\xD9");
  EXPECT_EQ(test::Attrs(box, 12, 24, 29), std::string(29, 'R'));

  // Esc: nothing is printed, no printer is asked.
  ReportRig cancelled(records);
  cancelled.Print("<Esc>");
  EXPECT_EQ(cancelled.rig.printer.output, "");
  EXPECT_EQ(cancelled.rig.printer.readyChecks, 0);
}

TEST(Report, RetryUntilThePrinterIsReady) {
  const core::EntryRecord entry = Check(101, "Acme", "03-14-1994", 25000);
  ReportRig r({entry});
  r.rig.printer.ready = false;
  r.rig.Keys("<Enter><Snap:prompt>x");
  r.rig.Then([&] { r.rig.printer.ready = true; });
  r.rig.Keys("r<Snap:waiting>");
  r.Print("");
  const console::Screen& prompt = r.rig.Snap("prompt");
  EXPECT_EQ(Bytes(prompt, 11, 22, 40), "\xDA" + std::string(38, '\xC4') + "\xBF");
  EXPECT_EQ(Bytes(prompt, 12, 22, 40), "\xB3 Printer Error, Abort or Retry (A/R)? \xB3");
  EXPECT_EQ(Bytes(prompt, 13, 22, 40), "\xC0" + std::string(38, '\xC4') + "\xD9");
  EXPECT_EQ(test::Attrs(prompt, 12, 22, 40), std::string(40, 'R'));
  EXPECT_EQ(Bytes(r.rig.Snap("waiting"), 12, 22, 40), "\xB3 Attempting to Locate Printer........ \xB3");
  // The whole report went out after the retry; the wait took its three seconds.
  EXPECT_EQ(r.rig.printer.output, Crlf({kTitleLine, "", kHeader, kRule, reports::ReportEntryLine(entry)}) +
                                       Summary(1, 1, "$0.00", "13:00:03"));
}

TEST(Report, AbortLeavesThePrintoutIncomplete) {
  std::vector<core::EntryRecord> records(10, Check(5, "Acme", "03-14-1994", 100));
  ReportRig complete(records);
  complete.Print("<Enter>");
  for (const char* answer : {"a", "A", "<Esc>"}) {
    SCOPED_TRACE(answer);
    ReportRig r(records);
    r.rig.printer.offlineAfter = 300;  // off line in the middle of an entry line
    r.Print(std::string("<Enter><Snap:prompt>") + answer);
    EXPECT_EQ(r.rig.printer.output, complete.rig.printer.output.substr(0, 300));
    EXPECT_EQ(Bytes(r.rig.Snap("prompt"), 12, 22, 40), "\xB3 Printer Error, Abort or Retry (A/R)? \xB3");
    EXPECT_EQ(r.rig.printer.jobs, 1);  // what was sent is printed
  }
  // A key typed during the wait answers the next prompt.
  ReportRig typed(records);
  typed.rig.printer.ready = false;
  typed.Print("<Enter>ra");
  EXPECT_EQ(typed.rig.printer.readyChecks, 2);
  EXPECT_EQ(typed.rig.clock.CurrentTime(), "13:00:00");
}

TEST(Report, EndingTheProgramAtThePromptStillEndsTheJob) {
  ReportRig r(std::vector<core::EntryRecord>(10, Check(5, "Acme", "03-14-1994", 100)));
  r.rig.printer.offlineAfter = 300;
  r.rig.Keys("<Enter>");
  r.rig.Then([] { throw console::QuitRequest{}; });  // a hang-up while the A/R prompt waits
  EXPECT_THROW(reports::PrintRegister(*r.app, 0), console::QuitRequest);
  EXPECT_EQ(r.rig.printer.jobs, 1);
  EXPECT_EQ(r.rig.printer.output.size(), 300u);
}

/* A printer that keeps what the screen showed when the last text arrived. */
struct WatchingPrinter : console::FakePrinter {
  int PrinterWrite(std::string_view text, int port) override {
    if (screen) lastScreen = *screen;
    return FakePrinter::PrinterWrite(text, port);
  }
  const console::Screen* screen = nullptr;
  console::Screen lastScreen;
};

TEST(Report, ProgressBoxWhilePrinting) {
  WatchingPrinter watch;
  ReportRig r(std::vector<core::EntryRecord>(3, Deposit("03-14-1994", 100)), &watch);
  watch.screen = &r.rig.screen();
  r.Print("<Enter>");
  const console::Screen& s = watch.lastScreen;  // at the final form feed
  EXPECT_EQ(Bytes(s, 12, 28, 26), "\xB3 Printing Register..... \xB3");
  EXPECT_EQ(Bytes(s, 13, 30, 22), std::string(22, '\xB2'));
  EXPECT_EQ(test::Attrs(s, 13, 28, 26), std::string(26, 'R'));
}

TEST(Report, FromTheReportsMenuWithTheRegisterBalance) {
  test::TestRig rig;
  rig.WriteRecords({Deposit("03-01-1994", 100000, "Pay"), Check(101, "Acme", "03-14-1994", 25000)});
  rig.Keys("<Idle><Snap:before>/<Right><Right><Right><Home><Enter><Enter><Snap:after>");
  EXPECT_EQ(rig.Run(), 0);
  test::ExpectSameScreen(rig.Snap("before"), rig.Snap("after"), "after the report");
  const std::string& out = rig.printer.output;
  EXPECT_NE(out.find("Total Number of Entries: 2\r\n        Account Balance: $750.00\r\n"), std::string::npos) << out;
}

TEST(Report, APrintoutThatDidNotGetThroughIsReported) {
  ReportRig r({Check(101, "Acme", "03-14-1994", 25000)});
  r.rig.printer.endJobError = "Printer is not accepting jobs";
  r.rig.Keys("<Enter><Snap:failure>x");
  reports::PrintRegister(*r.app, 0);
  const std::string box = r.rig.Snap("failure").TextDump();
  EXPECT_NE(box.find("Attention!"), std::string::npos) << box;
  EXPECT_NE(box.find("not accepting"), std::string::npos) << box;
}

}  // namespace
}  // namespace balanz
