// Export, import and reconcile over real files in a temporary folder: the readers in the dialects
// banks send, duplicates, all-or-nothing, the lock and the adding limit, and the writers' texts.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "core/atomic_file.h"
#include "core/datafile.h"
#include "core/record.h"
#include "encoding/dates.h"
#include "exchange/bank.h"
#include "exchange/commands.h"
#include "exchange/export.h"
#include "exchange/fields.h"
#include "exchange/plan.h"
#include "exchange/reconcile.h"
#include "exchange/text.h"
#include "tests/support/bank_files.h"
#include "tests/support/rig.h"

// The OFX library keeps some of what it parses after its context is freed; that is its own, not
// this program's, so the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libofx.so\nleak:libosp.so\n"; }

namespace balanz::exchange {
namespace {

const bool kPrivateRuntime = test::UsePrivateRuntimeFolder();

using core::EntryRecord;

using test::Entry;
EntryRecord Check(int n, std::string_view payee, int date, std::int32_t cents, std::string_view memo = "") {
  return Entry(static_cast<std::int16_t>(n), payee, memo, date, cents);
}
EntryRecord Deposit(int date, std::int32_t cents, std::string_view memo = "") {
  return Entry(-1, core::kDepositMarker, memo, date, cents);
}
EntryRecord Atm(int date, std::int32_t cents, std::string_view memo = "") {
  return Entry(0, core::kATMMarker, memo, date, cents);
}

int Day(int y, int m, int d) { return *DayFromDate(y, m, d); }

class Exchange : public ::testing::Test {
 protected:
  test::TempDir tmp;
  std::filesystem::path book = tmp.path() / "CHECKBK.DAT";
  std::ostringstream out, err;

  void WriteBook(const std::vector<EntryRecord>& records) {
    core::DataFile f;
    ASSERT_TRUE(f.Open(book));
    ASSERT_TRUE(f.ReplaceBytes(test::RecordsBytes(records)));
  }
  std::vector<EntryRecord> ReadBookRecords() {
    core::DataFile f;
    EXPECT_TRUE(f.Open(book));
    std::vector<EntryRecord> v;
    for (std::int64_t n = 1; n <= f.EntryCount(); ++n) v.push_back(f.Read(n));
    return v;
  }
  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const auto p = tmp.path() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  int Import(const std::filesystem::path& file, ImportOptions o = {}) {
    o.file = file;
    out.str("");
    err.str("");
    return static_cast<int>(RunImport(book, o, out, err));
  }
  std::string Export(Format f) {
    std::ostringstream o, e;
    EXPECT_EQ(RunExport(book, {f, {}}, o, e), Status::Done) << e.str();
    return o.str();
  }
};

const std::string kOfx1 = std::string(test::kOfxSgmlHeader) + R"(<OFX>
<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240131120000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>
<STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>123456789<ACCTID>0001<ACCTTYPE>CHECKING</BANKACCTFROM>
<BANKTRANLIST><DTSTART>20240101<DTEND>20240131
<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20240105<TRNAMT>-120.50<FITID>A1<CHECKNUM>1001<NAME>Acme &amp; Sons<MEMO>rent</STMTTRN>
<STMTTRN><TRNTYPE>ATM<DTPOSTED>20240110120000[-5:EST]<TRNAMT>-40.00<FITID>A2<NAME>ATM 5th Ave</STMTTRN>
<STMTTRN><TRNTYPE>DEP<DTPOSTED>20240115<TRNAMT>1500.00<FITID>A3<NAME>Payroll</STMTTRN>
<STMTTRN><TRNTYPE>SRVCHG<DTPOSTED>20240131<TRNAMT>-5.00<FITID>A4<NAME>Monthly fee</STMTTRN>
<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240120<TRNAMT>-19.99<FITID>A5<NAME>Streaming Co<MEMO>POS purchase</STMTTRN>
</BANKTRANLIST>
<LEDGERBAL><BALAMT>1314.51<DTASOF>20240131</LEDGERBAL>
</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
)";

const std::string kOfx2 = R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<?OFX OFXHEADER="200" VERSION="220" SECURITY="NONE" OLDFILEUID="NONE" NEWFILEUID="NONE"?>
<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS><DTSERVER>20240201</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>2</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>
<STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>1</BANKID><ACCTID>2</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>
<BANKTRANLIST><DTSTART>20240201</DTSTART><DTEND>20240229</DTEND>
<STMTTRN><TRNTYPE>CHECK</TRNTYPE><DTPOSTED>20240203</DTPOSTED><TRNAMT>-75.00</TRNAMT><FITID>B1</FITID><CHECKNUM>1002</CHECKNUM><NAME>Café Müller</NAME></STMTTRN>
<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20240215</DTPOSTED><TRNAMT>1500.00</TRNAMT><FITID>B2</FITID><NAME>Payroll</NAME></STMTTRN>
</BANKTRANLIST><LEDGERBAL><BALAMT>2739.51</BALAMT><DTASOF>20240229</DTASOF></LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
)";

const std::string kQfx = std::string(test::kOfxSgmlHeader) + R"(<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240301<LANGUAGE>ENG<INTU.BID>3000</SONRS></SIGNONMSGSRSV1>
<BANKMSGSRSV1><STMTTRNRS><TRNUID>0<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD
<BANKACCTFROM><BANKID>9<ACCTID>8<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240301<DTEND>20240302
<STMTTRN><TRNTYPE>FEE<DTPOSTED>20240302<TRNAMT>-2.50<FITID>C1<NAME>Wire fee</STMTTRN>
</BANKTRANLIST><LEDGERBAL><BALAMT>100.00<DTASOF>20240302</LEDGERBAL></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>
)";

TEST_F(Exchange, ReadsTheDialectsBanksSend) {
  struct Case {
    const char* name;
    std::string text;
    ImportOptions options;
    std::vector<EntryRecord> want;
  };
  ImportOptions euro;
  euro.csv.decimalMark = ',';
  euro.csv.dateOrder = "dmy";
  euro.csv.dateColumn = "datum";
  euro.csv.payeeColumn = "Buchungstext";
  euro.csv.amountColumn = "3";
  const ImportOptions plain;
  const std::vector<Case> cases = {
      {"bank.ofx", kOfx1, plain,
       {Check(1001, "Acme & Sons", Day(2024, 1, 5), 12050, "rent"), Atm(Day(2024, 1, 10), 4000, "ATM 5th Ave"),
        Deposit(Day(2024, 1, 15), 150000, "Payroll"),
        Entry(0, core::kServiceChargeMarker, "Monthly fee", Day(2024, 1, 31), 500),
        Entry(0, core::kETFMarker, "Streaming Co - POS purchase", Day(2024, 1, 20), 1999)}},
      {"bank2.ofx", kOfx2, plain,
       {Check(1002, "Caf\x82 M\x81ller", Day(2024, 2, 3), 7500), Deposit(Day(2024, 2, 15), 150000, "Payroll")}},
      {"bank.qfx", kQfx, plain, {Entry(0, core::kServiceChargeMarker, "Wire fee", Day(2024, 3, 2), 250)}},
      {"old.qif",
       "!Type:Bank\nD12/31/99\nT-1,234.56\nN205\nPGas Co\nMNov bill\nLUtilities\n^\nD1/ 2'05\nT25.00\nPRefund\n^\n"
       "D03/04/24\nT-10.00\nNATM\n^\n",
       plain,
       {Check(205, "Gas Co", Day(1999, 12, 31), 123456, "Nov bill"), Deposit(Day(2005, 1, 2), 2500, "Refund"),
        Atm(Day(2024, 3, 4), 1000)}},
      {"debitcredit.csv",
       "Posted Date,Description,Debit,Credit,Check Number\r\n01/05/2024,\"Smith, J\",45.10,,311\r\n"
       "01/06/2024,Interest,,0.42,\r\n01/07/2024,\"Say \"\"hi\"\"\",3.00,,\r\n",
       plain,
       {Check(311, "Smith, J", Day(2024, 1, 5), 4510), Deposit(Day(2024, 1, 6), 42, "Interest"),
        Entry(0, core::kETFMarker, "Say \"hi\"", Day(2024, 1, 7), 300)}},
      {"euro.csv", "Datum;Buchungstext;Betrag\n05.01.2024;Miete;-1.250,00\n06.01.2024;Gutschrift;12,5\n", euro,
       {Entry(0, core::kETFMarker, "Miete", Day(2024, 1, 5), 125000), Deposit(Day(2024, 1, 6), 1250, "Gutschrift")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBook({});
    ASSERT_EQ(Import(Write(c.name, c.text), c.options), 0) << err.str();
    EXPECT_EQ(ReadBookRecords(), c.want);
  }
}

TEST_F(Exchange, OfxDatesAreTheDatesTheBankWroteInEveryTimeZone) {
  // Dates with and without a time of day and a zone; late and early times are where a day moves.
  std::string ofx = kOfx1;
  ofx.replace(ofx.find("20240115"), 8, "20240115235900");
  ofx.replace(ofx.find("20240131<TRNAMT>"), 8, "20240131000000.000[+9:JST]");
  const auto file = Write("zones.ofx", ofx);
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "Pacific/Pago_Pago", "America/New_York", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    const Statement st = ReadOfx(file.string(), ofx);
    ASSERT_EQ(st.transactions.size(), 5u);
    std::vector<int> days;
    for (const auto& t : st.transactions) days.push_back(t.date);
    EXPECT_EQ(days, (std::vector<int>{Day(2024, 1, 5), Day(2024, 1, 10), Day(2024, 1, 15), Day(2024, 1, 31),
                                      Day(2024, 1, 20)}));
    EXPECT_EQ(st.accounts.at(0).balanceDate, Day(2024, 1, 31));
  }
  if (before) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
}

TEST_F(Exchange, SameDownloadTwiceAddsNothingAndAnOverlapOnlyWhatIsNew) {
  WriteBook({Check(1001, "Acme", Day(2024, 1, 3), 12050)});  // entered by hand, two days early
  ASSERT_EQ(Import(Write("a.ofx", kOfx1)), 0) << err.str();
  EXPECT_NE(out.str().find("4 new, 1 already in the checkbook"), std::string::npos) << out.str();
  const auto once = ReadBookRecords();
  ASSERT_EQ(once.size(), 5u);
  EXPECT_EQ(once[0].PayedTo, core::Fit40("Acme"));  // the user's entry is kept as typed
  ASSERT_EQ(Import(Write("a.ofx", kOfx1)), 0);
  EXPECT_EQ(ReadBookRecords(), once);
  // An overlapping download: one old transaction, one new, and two equal ATM withdrawals of a day,
  // of which the checkbook knows one.
  const std::string overlap =
      "!Type:Bank\nD01/10/2024\nT-40.00\nNATM\n^\nD01/10/2024\nT-40.00\nNATM\n^\nD02/01/2024\nT-8.00\nPLunch\n^\n";
  ASSERT_EQ(Import(Write("b.qif", overlap)), 0) << err.str();
  EXPECT_NE(out.str().find("2 new, 1 already"), std::string::npos) << out.str();
  EXPECT_EQ(ReadBookRecords().size(), 7u);
}

TEST_F(Exchange, AnImportReplacesTheCheckbookThenItsStatesAndFlushesTheirFolderOnceBeforeItTellsOfIt) {
  WriteBook({Check(1001, "Acme", Day(2024, 1, 3), 12050)});
  const auto file = Write("a.ofx", kOfx1);
  std::vector<core::WriteStep> steps;
  bool toldBeforeFlush = false;
  core::SetWriteFaultHook([&](core::WriteStep s) {
    steps.push_back(s);
    if (s == core::WriteStep::SyncDir && out.str().find("Imported") != std::string::npos) toldBeforeFlush = true;
    return 0;
  });
  const int status = Import(file);
  core::SetWriteFaultHook(nullptr);
  ASSERT_EQ(status, 0) << err.str();
  using S = core::WriteStep;
  const std::vector<S> expected = {S::Create, S::Write, S::Sync, S::Rename,   // the checkbook
                                   S::Create, S::Write, S::Sync, S::Rename,   // its state file
                                   S::SyncDir};                               // their folder, once
  EXPECT_EQ(steps, expected);
  EXPECT_FALSE(toldBeforeFlush);
  EXPECT_NE(out.str().find("Imported 4 entries"), std::string::npos) << out.str();
  EXPECT_EQ(ReadBookRecords().size(), 5u);
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "CHECKBK.DAT.state"));
}

BankTransaction Tx(int date, std::int64_t cents, BankType type = BankType::Unknown, int check = 0) {
  BankTransaction t;
  t.date = static_cast<std::int16_t>(date);
  t.cents = cents;
  t.type = type;
  t.checkNumber = static_cast<std::int16_t>(check);
  return t;
}

TEST_F(Exchange, MatchesByKindAmountNearDateAndCheckNumber) {
  const std::vector<EntryRecord> book = {Check(10, "A", 100, 500), Atm(100, 500), Deposit(100, 500),
                                         Check(11, "B", 200, 700)};
  const std::vector<BankTransaction> st = {
      Tx(103, -500, BankType::Check, 10),  // check 10, three days later: a match
      Tx(100, -500, BankType::Check, 12),  // other check number: new
      Tx(96, -500, BankType::ATM),         // four days before the entry: new
      Tx(101, -500, BankType::ATM),        // the ATM entry
      Tx(101, -500, BankType::ATM),        // that entry is taken: new
      Tx(99, 500),                         // the deposit
      Tx(200, -700),                       // no check number: a transfer, not check 11
  };
  const auto m = MatchTransactions(book, st);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].transaction, 0u);
  EXPECT_EQ(m[0].record, 1);
  EXPECT_EQ(m[1].transaction, 3u);
  EXPECT_EQ(m[1].record, 2);
  EXPECT_EQ(m[2].transaction, 5u);
  EXPECT_EQ(m[2].record, 3);
}

TEST_F(Exchange, MatchWindowsFollowHowBanksPostEachKind) {
  struct Case {
    const char* what;
    EntryRecord entry;
    BankTransaction tx;
    bool matches;
  };
  const int d = Day(2024, 12, 5);
  const std::vector<Case> cases = {
      {"a check cleared ten days after it was written", Check(7, "A", d, 500), Tx(d + 10, -500, BankType::Check, 7), true},
      {"a check cashed after half a year", Check(7, "A", d, 500), Tx(d + 180, -500, BankType::Check, 7), true},
      {"a check number used again a year later", Check(7, "A", d, 500), Tx(d + 181, -500, BankType::Check, 7), false},
      {"an ATM withdrawal the bank sends as a debit", Atm(d, 500), Tx(d + 2, -500), true},
      {"a card payment posted ten days late", Entry(0, core::kETFMarker, "", d, 500), Tx(d + 10, -500, BankType::ATM), true},
      {"a withdrawal posted eleven days late", Atm(d, 500), Tx(d + 11, -500), false},
      {"a withdrawal entered four days after the bank's date", Atm(d, 500), Tx(d - 4, -500), false},
      {"a deposit posted five days later", Deposit(d, 500), Tx(d + 5, 500), true},
      {"a deposit posted six days later", Deposit(d, 500), Tx(d + 6, 500), false},
      {"a deposit is no withdrawal", Deposit(d, 500), Tx(d, -500), false},
      {"a check is no other withdrawal", Check(7, "A", d, 500), Tx(d, -500), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<EntryRecord> book = {c.entry};
    const std::vector<BankTransaction> st = {c.tx};
    EXPECT_EQ(MatchTransactions(book, st).size(), c.matches ? 1u : 0u);
  }
}

TEST_F(Exchange, MatchingManyEqualAmountsTakesEachEntryOnce) {
  // 200,000 equal entries against 100,000 equal transactions: each transaction its own entry, in
  // date order; quadratic matching would not end within the test's time.
  std::vector<EntryRecord> book;
  for (int i = 0; i < 200000; ++i) book.push_back(Atm(1000 + i % 5, 2500));
  std::vector<BankTransaction> st(100000, Tx(1002, -2500));
  const auto m = MatchTransactions(book, st);
  ASSERT_EQ(m.size(), 100000u);
  std::vector<std::uint8_t> seen(book.size() + 1, 0);
  for (const auto& x : m) {
    ASSERT_FALSE(seen[static_cast<std::size_t>(x.record)]);
    seen[static_cast<std::size_t>(x.record)] = 1;
  }
}

TEST_F(Exchange, AFileWithAnyBadTransactionImportsNothing) {
  WriteBook({Deposit(Day(2024, 1, 1), 100)});
  const auto before = ReadBookRecords();
  const std::vector<std::pair<std::string, std::string>> files = {
      {"bad.qif", "!Type:Bank\nD01/02/2024\nT-1.00\n^\nT-2.00\nPno date\n^\nD02/30/2024\nT-3.00\n^\n"
                  "D01/03/2024\nT-21474836.48\n^\nD01/01/2070\nT1\n^\n"},
      {"bad.csv", "Date,Description,Amount\n01/02/2024,ok,-1.00\n,no date,-2.00\n01/03/2024,x,abc\n"},
      {"bad.ofx", std::string(kOfx1).replace(kOfx1.find("<DTPOSTED>20240105"), 18, "<DTPOSTED>20990105")},
      {"nothing.ofx", "OFXHEADER:100\n\n<OFX></OFX>\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Import(Write(name, text)), 1);
    EXPECT_NE(err.str().find("nothing imported"), std::string::npos) << err.str();
    EXPECT_EQ(ReadBookRecords(), before);
  }
  Import(Write("bad.qif", files[0].second));
  for (const char* want : {"line 5: no date", "line 8: date \"02/30/2024\"", "line 11: the amount -21474836.48",
                           "line 14: date \"01/01/2070\""})
    EXPECT_NE(err.str().find(want), std::string::npos) << want << "\n" << err.str();
}

TEST_F(Exchange, RefusesWhileTheRegisterHoldsTheCheckbookAndPastTheAddingLimit) {
  WriteBook({Deposit(1, 100)});
  {
    core::DataFile open;  // the register, as it holds the file
    ASSERT_TRUE(open.Open(book));
    EXPECT_EQ(Import(Write("a.ofx", kOfx1)), 1);
    EXPECT_NE(err.str().find("in use"), std::string::npos) << err.str();
    ImportOptions dry;
    dry.dryRun = true;
    EXPECT_EQ(Import(Write("a.ofx", kOfx1), dry), 0);  // a dry run only reads
  }
  EXPECT_EQ(ReadBookRecords().size(), 1u);
  WriteBook(std::vector<EntryRecord>(1997, Deposit(1, 100)));
  EXPECT_EQ(Import(Write("a.ofx", kOfx1)), 1);
  EXPECT_NE(err.str().find("only 3 of the 5 new entries would fit"), std::string::npos) << err.str();
  ImportOptions dry;
  dry.dryRun = true;
  EXPECT_EQ(Import(Write("a.ofx", kOfx1), dry), 1);  // the dry run ends as the import would
  EXPECT_NE(out.str().find("an import would be refused, 3 of the 5 new entries fit"), std::string::npos) << out.str();
  EXPECT_EQ(ReadBookRecords().size(), 1997u);
}

TEST_F(Exchange, DryRunListsWhatWouldBeAddedAndWhatMatched) {
  WriteBook({Deposit(Day(2024, 1, 15), 150000)});
  ImportOptions o;
  o.dryRun = true;
  ASSERT_EQ(Import(Write("a.ofx", kOfx1), o), 0);
  const std::string s = out.str();
  EXPECT_NE(s.find("Would add:\n  01-05-2024  check 1001          -120.50  Acme & Sons\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Already in the checkbook:\n  01-15-2024  deposit             1500.00  Payroll  = entry 1\n"),
            std::string::npos)
      << s;
  EXPECT_EQ(ReadBookRecords().size(), 1u);
}

TEST(RecordText, FitsTextsAsTheFormsStoreThem) {
  TextChanges c;
  EXPECT_EQ(ToRecordText("  Caf\xC3\xA9   au\tlait ", c), "Caf\x82 au lait");
  EXPECT_EQ(c.cut + c.replaced, 0);
  EXPECT_EQ(ToRecordText("Caf\xE9", c), "Caf\x82");  // Latin-1 bytes
  EXPECT_EQ(ToRecordText("\x1b[31mred\xE2\x82\xAC", c), "[31mred?");
  EXPECT_EQ(c.replaced, 1);
  EXPECT_EQ(c.lacking, 1);  // the euro sign; the escape is a control character, not counted
  // The PC set's glyphs at control codes are not stored: a record holds no control code.
  EXPECT_EQ(ToRecordText("\xC2\xB6 \xE2\x80\xA2 \xE2\x86\x91 \xE2\x8C\x82", c), "? ? ? ?");
  EXPECT_EQ(ToRecordText(std::string(45, 'x'), c), std::string(39, 'x'));
  EXPECT_EQ(c.cut, 1);
}

TEST(Amounts, ReadExactlyToTheCent) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"1,234.56", 123456}, {"-0.01", -1}, {"(12.00)", -1200}, {"$5", 500}, {"5.1", 510}, {"12.340", 1234},
      {"12.345", std::nullopt}, {"", std::nullopt}, {"1.2.3", std::nullopt}, {"0.07", 7}, {"19.99-", -1999}};
  for (const auto& [text, want] : cases) EXPECT_EQ(ParseCents(text), want) << text;
  EXPECT_EQ(ParseCents("-1.234,56", ','), -123456);
}

TEST_F(Exchange, CsvExportIsExactAndInert) {
  WriteBook({Deposit(Day(1994, 3, 7), -100000, "=HYPERLINK(\"x\")"), Check(101, "@Sam, \"Jr\"", Day(1994, 3, 8), 1999),
             Atm(Day(1994, 3, 9), 2147483647)});
  EXPECT_EQ(Export(Format::Csv),
            "entry,date,kind,check number,payee,memo,amount,balance,status\r\n"
            "1,1994-03-07,deposit,,,\"'=HYPERLINK(\"\"x\"\")\",1000.00,1000.00,\r\n"
            "2,1994-03-08,check,101,\"'@Sam, \"\"Jr\"\"\",,-19.99,980.01,\r\n"
            "3,1994-03-09,ATM,,,,-21474836.47,-21473856.46,\r\n");
}

TEST_F(Exchange, AnExportImportedIntoAnEmptyCheckbookGivesTheSameRecords) {
  const std::vector<EntryRecord> records = {
      Check(101, "Caf\x82 \x9c\xab & <Sons>", Day(1900, 2, 29), 1, "memo ^ with caret"),
      Deposit(Day(2065, 11, 17), 99999999), Atm(Day(1999, 12, 31), 2000, "cash"),
      Entry(0, core::kServiceChargeMarker, "", Day(2000, 2, 29), 300),
      Entry(0, core::kETFMarker, "Rent for the flat on Main Street, 4th", Day(2024, 1, 1), 150000),
      Deposit(Day(2024, 1, 2), 100, "=1+1 \"quoted\", and more"), Check(32767, "", Day(2024, 1, 3), 5, "-x")};
  for (Format f : {Format::Qif, Format::Csv, Format::Ofx}) {
    SCOPED_TRACE(static_cast<int>(f));
    WriteBook(records);
    const std::string text = Export(f);
    WriteBook({});
    ASSERT_EQ(Import(Write("round", text), {.file = {}, .format = f, .dryRun = false, .account = {}, .csv = {}}), 0)
        << err.str();
    EXPECT_EQ(ReadBookRecords(), records);
  }
}

TEST_F(Exchange, ExportToAFileReplacesItPrivately) {
  WriteBook({Deposit(1, 100)});
  const auto target = Write("out.qif", "old");
  std::ostringstream o, e;
  ASSERT_EQ(RunExport(book, {Format::Qif, target}, o, e), Status::Done) << e.str();
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "!Type:Bank\nD01/01/1980\nT1.00\nNDEP\n^\n");
  const auto fresh = tmp.path() / "new.csv";
  ASSERT_EQ(RunExport(book, {Format::Csv, fresh}, o, e), Status::Done);
  EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
  EXPECT_EQ(RunExport(book, {Format::Csv, tmp.path() / "no" / "such.csv"}, o, e), Status::Failed);
  // Never over the checkbook itself, by whatever name.
  const auto before = ReadBookRecords();
  EXPECT_EQ(RunExport(book, {Format::Csv, tmp.path() / "." / book.filename()}, o, e), Status::Failed);
  EXPECT_EQ(ReadBookRecords(), before);
  // A record whose date no calendar holds is reported rather than written as some other day.
  WriteBook({Deposit(1, 100), Deposit(-32000, 100)});
  std::ostringstream o2, e2;
  EXPECT_EQ(RunExport(book, {Format::Journal, {}}, o2, e2), Status::Failed);
  EXPECT_EQ(o2.str(), "");
  EXPECT_NE(e2.str().find("entry 2 has no date"), std::string::npos) << e2.str();
}

TEST(OfxExport, IdsAreStableAndCountIdenticalEntriesInTheirOrder) {
  auto ids = [](const std::vector<EntryRecord>& book) {
    const std::string ofx = ExportOfx(book, Day(2000, 1, 1));
    std::vector<std::string> out;
    for (std::size_t at = 0; (at = ofx.find("<FITID>", at)) != std::string::npos; at += 7)
      out.push_back(ofx.substr(at + 7, ofx.find("</FITID>", at) - at - 7));
    return out;
  };
  const EntryRecord a = Atm(Day(1999, 3, 1), 2000), b = Check(101, "Rent", Day(1999, 3, 2), 50000);
  const std::vector<std::string> first = ids({a, b, a, a});
  ASSERT_EQ(first.size(), 4u);
  EXPECT_EQ(first[0].substr(0, 16), first[2].substr(0, 16)) << "identical entries share their hash";
  EXPECT_EQ(first[0].substr(16), "-1");
  EXPECT_EQ(first[2].substr(16), "-2");
  EXPECT_EQ(first[3].substr(16), "-3");
  EXPECT_EQ(first[1].substr(16), "-1");
  EXPECT_NE(first[0], first[1]);
  // Another entry put in between changes no id of the others.
  const std::vector<std::string> again = ids({a, Deposit(Day(1999, 3, 3), 100), b, a, a});
  EXPECT_EQ((std::vector<std::string>{again[0], again[2], again[3], again[4]}), first);
}

TEST_F(Exchange, ALargeExportIsWrittenWholeInEveryFormatToAFileAndToTheOutput) {
  // Enough entries for the text to go out in many pieces, the last one partial.
  std::vector<EntryRecord> records;
  for (int i = 0; i < 6001; ++i)
    records.push_back(i % 3 ? Check(100 + i, "Payee " + std::to_string(i % 17), Day(1994, 1 + i % 12, 1 + i % 28), 100 + i, "m")
                            : Deposit(Day(1995, 1 + i % 12, 2), 5000 + i));
  WriteBook(records);
  auto today = [] {
    const std::time_t now = std::time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    return Day(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  };
  // The whole text of a format; OFX is dated today, and either side of midnight is taken.
  auto whole = [&](Format format, const std::string& got, int dayBefore) {
    switch (format) {
      case Format::Qif: return got == ExportQif(records);
      case Format::Ofx: return got == ExportOfx(records, dayBefore) || got == ExportOfx(records, today());
      case Format::Journal: return got == ExportJournal(records);
      default: return got == ExportCsv(records);
    }
  };
  for (const Format format : {Format::Csv, Format::Qif, Format::Ofx, Format::Journal}) {
    const int day = today();
    const std::string toOutput = Export(format);
    ASSERT_GT(toOutput.size(), 3u * 65536) << "fewer pieces than the test needs";
    EXPECT_TRUE(whole(format, toOutput, day)) << static_cast<int>(format);
    const auto target = tmp.path() / "large.out";
    std::ostringstream o, e;
    ASSERT_EQ(RunExport(book, {format, target}, o, e), Status::Done) << e.str();
    std::ifstream in(target, std::ios::binary);
    EXPECT_TRUE(whole(format, std::string(std::istreambuf_iterator<char>(in), {}), day)) << static_cast<int>(format);
  }
}

TEST_F(Exchange, ReconcileTiesTheStatementToTheRegister) {
  // Entries before the statement were settled earlier; check 1003 has not reached the bank.
  WriteBook({Deposit(Day(2023, 12, 1), 100000), Check(999, "Old", Day(2023, 12, 5), 100000),
             Check(1001, "Acme", Day(2024, 1, 5), 12050), Atm(Day(2024, 1, 10), 4000),
             Deposit(Day(2024, 1, 15), 150000), Entry(0, core::kServiceChargeMarker, "", Day(2024, 1, 31), 500),
             Entry(0, core::kETFMarker, "", Day(2024, 1, 20), 1999), Check(1003, "Later", Day(2024, 1, 30), 2500),
             Deposit(Day(2024, 2, 10), 777)});
  ReconcileOptions o;
  o.statement = Write("a.ofx", kOfx1);
  std::ostringstream so, se;
  EXPECT_EQ(RunReconcile(book, o, so, se), Status::Done) << se.str();
  std::string s = so.str();
  EXPECT_NE(s.find("Statement ending balance on 01-31-2024:       1314.51"), std::string::npos) << s;
  EXPECT_NE(s.find("Register balance on 01-31-2024:               1289.51"), std::string::npos) << s;
  EXPECT_NE(s.find("statement): 1, sum -25.00\n  01-30-2024  check 1003"), std::string::npos) << s;
  EXPECT_NE(s.find("register: 0, sum 0.00"), std::string::npos) << s;
  EXPECT_NE(s.find("Difference:                                         0.00\nReconciled."), std::string::npos) << s;

  // A statement without a balance of its own, that lacks the ATM withdrawal and is 24.99 short.
  o.statement = Write("s.csv", "Date,Amount,Description,Check\n01/05/2024,-120.50,Acme,1001\n01/15/2024,1500,Pay,\n"
                               "01/16/2024,-3.00,Fee,\n");
  o.balance = "1351.51";
  o.date = "01-16-2024";
  std::ostringstream so2, se2;
  EXPECT_EQ(RunReconcile(book, o, so2, se2), Status::Failed) << se2.str();
  s = so2.str();
  EXPECT_NE(s.find("statement): 1, sum -40.00\n  01-10-2024  ATM"), std::string::npos) << s;
  EXPECT_NE(s.find("register: 1, sum -3.00\n  01-16-2024  ETF                   -3.00  Fee\n"), std::string::npos) << s;
  EXPECT_NE(s.find("Difference:                                       -27.99\nNot reconciled."), std::string::npos) << s;
  o.date = "2024-01-16";
  EXPECT_EQ(RunReconcile(book, o, so2, se2), Status::Usage);
  o.date.reset();
  EXPECT_EQ(RunReconcile(book, o, so2, se2), Status::Usage);
}

TEST(Reconcile, SettlesOnlyTheStatementsDaysAndListsWhatEachSideLacks) {
  // Statement of days 100 to 110: the entry of day 90 was settled before, the one of day 120 comes
  // after; check 7 has not reached the bank and the bank's fee is not in the register.
  const std::vector<EntryRecord> book = {Deposit(90, 10000), Check(7, "A", 101, 2500), Atm(102, 4000),
                                         Deposit(105, 50000), Atm(120, 100)};
  Statement st;
  st.firstDay = 100;
  st.transactions = {Tx(102, -4000, BankType::ATM), Tx(105, 50000), Tx(110, -300, BankType::ServiceCharge),
                     Tx(111, -100)};
  const Reconciliation r = Reconcile(book, st, 10000 - 4000 + 50000 - 300, 110, core::EntryStates{});
  EXPECT_EQ(r.registerBalance, 10000 - 2500 - 4000 + 50000);
  EXPECT_EQ(r.outstanding, (std::vector<std::size_t>{1}));
  EXPECT_EQ(r.outstandingSum, -2500);
  EXPECT_EQ(r.missing, (std::vector<std::size_t>{2}));
  EXPECT_EQ(r.missingSum, -300);
  EXPECT_EQ(r.difference, -300);
  EXPECT_FALSE(r.Reconciled());

  // A fee charged and given back, neither in the register: the balances agree, yet the statement
  // holds what the register lacks.
  st.transactions = {Tx(102, -4000, BankType::ATM), Tx(105, 50000), Tx(106, -499), Tx(107, 499)};
  const Reconciliation refunded = Reconcile(book, st, 10000 - 4000 + 50000, 110, core::EntryStates{});
  EXPECT_EQ(refunded.missing, (std::vector<std::size_t>{2, 3}));
  EXPECT_EQ(refunded.difference, 0);
  EXPECT_FALSE(refunded.Reconciled());
}

TEST_F(Exchange, TheSummaryCountsTheCharactersThePcSetLacks) {
  // Windows-1252 euro signs and a UTF-8 snowman: three characters stored as "?".
  WriteBook({});
  ASSERT_EQ(Import(Write("a.qif", "!Type:Bank\nD01/05/2024\nT-1.00\nP\x80\x80 shop\n^\n")), 0) << err.str();
  EXPECT_NE(out.str().find("  1 text with characters replaced (2 characters the PC character set lacks, stored as ?)\n"),
            std::string::npos) << out.str();
  ASSERT_EQ(Import(Write("b.csv", "Date,Amount,Payee\n01/06/2024,-2.00,\xE2\x98\x83\n")), 0) << err.str();
  EXPECT_NE(out.str().find("(1 character the PC character set lacks"), std::string::npos) << out.str();
  EXPECT_EQ(ReadBookRecords().back().Memo, core::Fit40("?"));
}

TEST_F(Exchange, ReportsTextFromFilesWithoutControlSequences) {
  EXPECT_EQ(Import(Write("evil.csv", "Date,Amount\n\x1b]0;owned\x07,1\n")), 1);
  EXPECT_EQ(err.str().find('\x1b'), std::string::npos);
  EXPECT_NE(err.str().find("date \"\\x1b]0;owned\\x07\""), std::string::npos) << err.str();
}

}  // namespace
}  // namespace balanz::exchange

namespace balanz::exchange {
namespace {

TEST(Dates, BankDatesInEveryForm) {
  for (const char* text : {"12/31/99", "1/ 2'05", "2024-02-29", "20240229", "29.02.2024"}) {
    const char* order = text[2] == '.' ? "dmy" : text[4] == '-' ? "ymd" : "mdy";
    EXPECT_TRUE(ParseDate(text, order).has_value()) << text;
  }
  // An ISO date reads the same whatever order the file's other dates were given in.
  for (const char* order : {"mdy", "dmy", "ymd"}) EXPECT_EQ(ParseDate("2024-03-04", order), Day(2024, 3, 4)) << order;
  for (const char* text : {"02/30/2024", "13/01/2024", "01/01/2066", "1/1", "01/01/2024x", "", "2024-13-01"})
    EXPECT_FALSE(ParseDate(text, "mdy").has_value()) << text;
}

}  // namespace
}  // namespace balanz::exchange
