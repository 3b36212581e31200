// Other programs read what export writes: the plain-text accounting tools come to the register's
// balance to the cent from the journal and (with a rules file) from the CSV, and the OFX library's
// own dump tool reads every transaction and the ledger balance of the OFX file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/datafile.h"
#include "core/state.h"
#include "exchange/commands.h"
#include "tests/support/rig.h"

namespace balanz::exchange {
namespace {

using core::EntryRecord;

using test::Entry;

// Output and exit status of a command; the program is skipped when it is not installed.
struct Ran {
  int status = -1;
  std::string out;
};
/* The tools read the UTF-8 the export writes only in a UTF-8 locale, whatever the caller's is. */
Ran RunTool(const std::string& command) {
  Ran r;
  FILE* p = ::popen(("LC_ALL=C.UTF-8 " + command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  r.status = ::pclose(p);
  return r;
}
bool Have(const char* program) { return RunTool(std::string("command -v ") + program).status == 0; }
std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

class Peers : public ::testing::Test {
 protected:
  test::TempDir tmp;
  std::filesystem::path book = tmp.path() / "CHECKBK.DAT";
  // Every kind, texts that would trip a reader (a comment mark, a status mark, a formula, quotes,
  // PC characters), a deposit stored negative, amounts to the cent. Balance: 1235.56.
  const std::vector<EntryRecord> records = {
      Entry(-1, core::kDepositMarker, "Opening; \"balance\"", 5180, 250000),
      Entry(101, "*Star; Co  (x)", "=1+1", 5181, 12345),
      Entry(0, core::kATMMarker, "", 5182, 6000),
      Entry(102, "Caf\x82 \x9c", "@ memo", 5190, 1),
      Entry(-1, core::kDepositMarker, "stored negative", 5200, -1),
      Entry(0, core::kServiceChargeMarker, "fee", 5210, 599),
      Entry(0, core::kETFMarker, "-rent", 5220, 107500),
  };
  const std::string balance = "1235.56";

  void SetUp() override { WriteRecords(records); }
  void WriteRecords(const std::vector<EntryRecord>& r) {
    core::DataFile f;
    ASSERT_TRUE(f.Open(book));
    ASSERT_TRUE(f.ReplaceBytes(test::RecordsBytes(r)));
  }
  std::filesystem::path Export(Format format, const char* name) {
    const auto path = tmp.path() / name;
    std::ostringstream out, err;
    EXPECT_EQ(RunExport(book, {format, path}, out, err), Status::Done) << err.str();
    return path;
  }
  /* A rules file by which the accounting tool reads the CSV export: its columns, then any rules
   * of the test's own. */
  std::filesystem::path CsvRules(const char* name, const std::string& fields, const std::string& more = "") {
    const auto rules = tmp.path() / name;
    std::ofstream(rules)
        << "skip 1\nfields " + fields +
               "\ndate-format %Y-%m-%d\ncurrency $\naccount1 Assets:Checking\ndescription %payee %memo\n" + more;
    return rules;
  }
};

TEST_F(Peers, AccountingToolsReadTheJournalToTheSameBalance) {
  const auto journal = Export(Format::Journal, "book.journal");
  if (Have("hledger")) {
    const Ran r = RunTool("hledger -f " + Quoted(journal) + " balance Assets:Checking --flat");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("$" + balance + "  Assets:Checking"), std::string::npos) << r.out;
    const Ran codes = RunTool("hledger -f " + Quoted(journal) + " register Expenses:Checks code:102");
    EXPECT_NE(codes.out.find("Caf\xC3\xA9 \xC2\xA3"), std::string::npos) << codes.out;
  } else {
    ADD_FAILURE() << "hledger is not installed";
  }
  if (Have("ledger")) {
    const Ran r = RunTool("ledger -f " + Quoted(journal) + " balance Assets:Checking");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("$" + balance + "  Assets:Checking"), std::string::npos) << r.out;
  } else {
    ADD_FAILURE() << "ledger is not installed";
  }
}

TEST_F(Peers, AccountingToolReadsTheCsvWithARulesFileAndItsRunningBalances) {
  if (!Have("hledger")) GTEST_FAIL() << "hledger is not installed";
  const auto csv = Export(Format::Csv, "book.csv");
  // The balance column becomes a balance assertion on every row: the tool checks each one.
  const auto rules = CsvRules("book.csv.rules", "entry, date, kind, code, payee, memo, amount, balance");
  const Ran r = RunTool("hledger -f " + Quoted(csv) + " --rules-file " + Quoted(rules) + " balance Assets:Checking");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("$" + balance + "  Assets:Checking"), std::string::npos) << r.out;
}

TEST_F(Peers, BothToolsAndTheCsvRulesReadWhatTheBankHasCleared) {
  // The deposit cleared, check 101 reconciled: $2500.00 - $123.45 cleared.
  core::EntryStates states;
  states.AddStatement({5200, 0});
  states.SetClearing(1, core::Clearing::Cleared);
  states.SetClearing(2, core::Clearing::Reconciled, 1);
  ASSERT_TRUE(states.Save(book, test::RecordsBytes(records)));
  const std::string cleared = "$2376.55  Assets:Checking";
  if (!Have("hledger") || !Have("ledger")) GTEST_FAIL() << "hledger and ledger are needed";
  const auto journal = Export(Format::Journal, "cleared.journal");
  const Ran h = RunTool("hledger -f " + Quoted(journal) + " balance --cleared Assets:Checking --flat");
  EXPECT_NE(h.out.find(cleared), std::string::npos) << h.out;
  const Ran l = RunTool("ledger -f " + Quoted(journal) + " balance --cleared Assets:Checking");
  EXPECT_NE(l.out.find(cleared), std::string::npos) << l.out;
  const Ran all = RunTool("ledger -f " + Quoted(journal) + " balance Assets:Checking");
  EXPECT_NE(all.out.find("$" + balance + "  Assets:Checking"), std::string::npos) << all.out;

  const auto csv = Export(Format::Csv, "cleared.csv");
  const auto rules = CsvRules("cleared.csv.rules", "entry, date, kind, code, payee, memo, amount, balance, bankstatus",
                              "if %bankstatus .\n  status *\n");
  const Ran c = RunTool("hledger -f " + Quoted(csv) + " --rules-file " + Quoted(rules) + " balance --cleared Assets:Checking");
  EXPECT_NE(c.out.find(cleared), std::string::npos) << c.out;

  const auto qif = Export(Format::Qif, "cleared.qif");
  std::ifstream in(qif);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("MOpening; \"balance\"\nC*\n^\n"), std::string::npos) << text;
  EXPECT_NE(text.find("M=1+1\nCX\n^\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("C*", text.find("M=1+1\nCX")), std::string::npos) << "no other entry is cleared";
}

TEST_F(Peers, OfxDumpReadsEveryTransactionAndTheLedgerBalance) {
  if (!Have("ofxdump")) GTEST_FAIL() << "ofxdump is not installed";
  const auto ofx = Export(Format::Ofx, "book.ofx");
  const Ran r = RunTool("ofxdump " + Quoted(ofx));
  EXPECT_EQ(r.out.find("LibOFX ERROR"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ledger balance: " + balance), std::string::npos) << r.out;
  std::size_t count = 0;
  for (std::size_t at = 0; (at = r.out.find("ofx_proc_transaction():", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, records.size());
  for (const char* want : {"Check number: 101", "Transaction type: ATM", "Transaction type: SRVCHG",
                           "Transaction type: DEP", "Total money amount: -0.01", "Total money amount: 0.01",
                           "Name of payee or transaction description: *Star; Co  (x)"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want;
}

TEST_F(Peers, BothToolsReadMemosAsTextAndTheStrictCheckPasses) {
  // Memos that a journal reader could take for dates, notes or tags; the balances must agree.
  WriteRecords({Entry(-1, core::kDepositMarker, "[1234] invoice", 5180, 10000),
                Entry(0, core::kETFMarker, "[12/31] rent; [=2030/01/01] due: soon", 5181, 4160),
                Entry(7, "Shop [3]", "Note: [2024-01-05] x ; y :a: 12:30", 5182, 100)});
  const auto journal = Export(Format::Journal, "memos.journal");
  if (!Have("hledger") || !Have("ledger")) GTEST_FAIL() << "hledger and ledger are needed";
  const Ran strict = RunTool("hledger -f " + Quoted(journal) + " check --strict");
  EXPECT_EQ(strict.status, 0) << strict.out;
  const Ran ledgerStrict = RunTool("ledger -f " + Quoted(journal) + " --strict --pedantic reg Assets:Checking");
  EXPECT_EQ(ledgerStrict.status, 0) << ledgerStrict.out;
  // Each entry keeps its own date in both, and both come to the same balance.
  for (const char* date : {"94-Mar-07", "94-Mar-08", "94-Mar-09"}) EXPECT_NE(ledgerStrict.out.find(date), std::string::npos) << ledgerStrict.out;
  const Ran l = RunTool("ledger -f " + Quoted(journal) + " balance Assets:Checking");
  const Ran h = RunTool("hledger -f " + Quoted(journal) + " balance Assets:Checking --flat");
  EXPECT_NE(l.out.find("$57.40  Assets:Checking"), std::string::npos) << l.out;
  EXPECT_NE(h.out.find("$57.40  Assets:Checking"), std::string::npos) << h.out;
  const Ran tags = RunTool("hledger -f " + Quoted(journal) + " tags");
  EXPECT_EQ(tags.status, 0);
  EXPECT_EQ(tags.out, "") << "no memo is read as a tag";
}

}  // namespace
}  // namespace balanz::exchange
