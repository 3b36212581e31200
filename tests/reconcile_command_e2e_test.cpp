// The built program's import and reconcile over three months of bank downloads: the bank's ids
// kept and matched first, each statement reconciled from the last one's balance with --mark, and
// a check written in November outstanding until it clears in January.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/record.h"
#include "encoding/dates.h"
#include "tests/support/bank_files.h"
#include "tests/support/captured.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

namespace fs = std::filesystem;

const bool kPrivateRuntime = test::UsePrivateRuntimeFolder();

/* One OFX download of account 111: the days it covers, its ledger balance, its transactions. */
std::string Ofx(const char* start, const char* end, const char* balance, const std::string& transactions) {
  return std::string(test::kOfxSgmlHeader) +
         "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>" + end +
         "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO"
         "</STATUS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>9<ACCTID>111<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
         "<BANKTRANLIST><DTSTART>" + start + "<DTEND>" + end + "\n" + transactions +
         "</BANKTRANLIST><LEDGERBAL><BALAMT>" + balance + "<DTASOF>" + end +
         "</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
}
std::string Tx(const char* type, const char* date, const char* amount, const char* id, const char* extra = "") {
  return std::string("<STMTTRN><TRNTYPE>") + type + "<DTPOSTED>" + date + "<TRNAMT>" + amount + "<FITID>" + id + extra +
         "<NAME>Bank text</STMTTRN>\n";
}

class Months : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path program = dir.path() / "balanz";
  void SetUp() override {
    fs::copy_file(BALANZ_BINARY, program);
    // Typed in the register: November's pay, the rent check 101 and the grocer's check 102.
    std::ofstream(dir.path() / "balanz.dat", std::ios::binary)
        << test::RecordsBytes({test::Deposit("11-01-2026", 100000, "Salary"),
                               test::Check(101, "Landlord", "11-05-2026", 10000, "Rent"),
                               test::Check(102, "Grocer", "11-10-2026", 5000)});
  }
  void Write(const char* name, const std::string& text) { std::ofstream(dir.path() / name) << text; }
  test::Captured Run(std::vector<std::string> args) { return test::RunCaptured(program, std::move(args)); }
};

TEST_F(Months, ACheckOutstandingInTwoStatementsClearsInTheThirdAndBankIdsTellAlikeWithdrawalsApart) {
  // November: the pay and check 102 cleared; check 101 not yet.
  Write("nov.ofx", Ofx("20261101", "20261130", "950.00",
                       Tx("CREDIT", "20261102", "1000.00", "N1") + Tx("CHECK", "20261112", "-50.00", "N2", "<CHECKNUM>102")));
  test::Captured r = Run({"reconcile", "nov.ofx", "--mark"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Outstanding (in the register, not on the statement): 1, sum -100.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Marked 2 entries reconciled in the statement of 11-30-2026."), std::string::npos) << r.out;

  // Two $20.00 withdrawals a day apart, in two downloads that overlap: the second download's new
  // one is added, the one seen before is known by its id.
  Write("dec1.ofx", Ofx("20261201", "20261203", "930.00", Tx("ATM", "20261203", "-20.00", "D1")));
  Write("dec2.ofx", Ofx("20261201", "20261204", "910.00", Tx("ATM", "20261203", "-20.00", "D1") +
                                                              Tx("ATM", "20261204", "-20.00", "D2")));
  r = Run({"import", "dec1.ofx"});
  EXPECT_NE(r.out.find("Imported 1 entry"), std::string::npos) << r.out << r.err;
  r = Run({"import", "dec2.ofx"});
  EXPECT_NE(r.out.find("Imported 1 entry; the checkbook holds 5."), std::string::npos) << r.out << r.err;
  r = Run({"import", "dec2.ofx"});
  EXPECT_NE(r.out.find("Imported 0 entries; the checkbook holds 5."), std::string::npos) << r.out << r.err;
  {
    // The download's ledger balance is what the Reconcile screen offers next.
    std::ifstream in(dir.path() / "balanz.dat.state");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("offered " + std::to_string(encoding::DayNumberFromText("12-04-2026")) + " 91000\n"),
              std::string::npos) << text;
  }

  // December, whose period starts on the first: the November check is still outstanding, and the
  // difference is counted from November's $950.00.
  Write("dec.ofx", Ofx("20261201", "20261231", "910.00",
                       Tx("ATM", "20261203", "-20.00", "D1") + Tx("ATM", "20261204", "-20.00", "D2")));
  r = Run({"reconcile", "dec.ofx", "--balance", "905.00", "--date", "12-31-2026", "--mark"});
  EXPECT_EQ(r.status, 1) << "a service charge of $5.00 is missing";
  EXPECT_NE(r.out.find("Difference:                                        -5.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Nothing marked."), std::string::npos) << r.out;
  r = Run({"reconcile", "dec.ofx", "--mark"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Opening balance on 11-30-2026:                 950.00"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("11-05-2026  check 101"), std::string::npos) << "outstanding whatever its age:\n" << r.out;

  // January: check 101 reaches the bank.
  Write("jan.ofx", Ofx("20270101", "20270131", "810.00", Tx("CHECK", "20270115", "-100.00", "J1", "<CHECKNUM>101")));
  r = Run({"reconcile", "jan.ofx"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Outstanding (in the register, not on the statement): 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Marked"), std::string::npos) << "without --mark nothing is kept";
  r = Run({"reconcile", "jan.ofx", "--mark"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = Run({"reconcile", "jan.ofx", "--mark"});
  EXPECT_EQ(r.status, 1) << "a statement already reconciled is refused";
  EXPECT_NE(r.err.find("must close after 01-31-2027"), std::string::npos) << r.err;

  // Every entry reconciled: the export says so for each.
  r = Run({"export"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1),
            "1,2026-11-01,deposit,,,Salary,1000.00,1000.00,reconciled\r\n"
            "2,2026-11-05,check,101,Landlord,Rent,-100.00,900.00,reconciled\r\n"
            "3,2026-11-10,check,102,Grocer,,-50.00,850.00,reconciled\r\n"
            "4,2026-12-03,ATM,,,Bank text,-20.00,830.00,reconciled\r\n"
            "5,2026-12-04,ATM,,,Bank text,-20.00,810.00,reconciled\r\n");
}

TEST_F(Months, MarkIsKeptOnlyUnderTheLockAndNeverMakesACheckbook) {
  Write("nov.ofx", Ofx("20261101", "20261130", "950.00",
                       Tx("CREDIT", "20261102", "1000.00", "N1") + Tx("CHECK", "20261112", "-50.00", "N2", "<CHECKNUM>102")));
  const fs::path book = dir.path() / "balanz.dat", state = dir.path() / "balanz.dat.state";
  {
    // The register (or another copy) holds the checkbook: nothing is marked.
    const int fd = ::open(book.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const test::Captured r = Run({"reconcile", "nov.ofx", "--mark"});
    ::close(fd);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing marked"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(state));
  }
  fs::remove(book);
  const test::Captured r = Run({"reconcile", "nov.ofx", "--mark"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(fs::exists(book)) << "a checkbook made by a reconcile";
  EXPECT_FALSE(fs::exists(state));
}

}  // namespace
}  // namespace balanz
