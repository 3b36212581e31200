// Bank files read field by field: one table of field rules crossed over QIF, CSV and OFX, then the
// checks of each format's structure, the accounts a file holds, and the text encodings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "exchange/bank.h"
#include "exchange/commands.h"
#include "exchange/fields.h"
#include "exchange/statement_file.h"
#include "exchange/text.h"
#include "tests/support/bank_files.h"
#include "tests/support/rig.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libofx.so\nleak:libosp.so\n"; }

namespace balanz::exchange {
namespace {

int Day(int y, int m, int d) { return *DayFromDate(y, m, d); }

const std::string kOfxHead = std::string(test::kOfxSgmlHeader) +
                             "<OFX>\n<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240131"
                             "<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n";
std::string OfxStatement(const std::string& account, const std::string& transactions, const char* type = "CHECKING") {
  return "<STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>9"
         "<ACCTID>" + account + "<ACCTTYPE>" + type + "</BANKACCTFROM>\n<BANKTRANLIST><DTSTART>20240101<DTEND>20240131\n" +
         transactions + "</BANKTRANLIST><LEDGERBAL><BALAMT>100.00<DTASOF>20240131</LEDGERBAL></STMTRS></STMTTRNRS>\n";
}
std::string Ofx(const std::string& statements) {
  return kOfxHead + "<BANKMSGSRSV1>" + statements + "</BANKMSGSRSV1></OFX>\n";
}
std::string OfxTransaction(int n, const std::string& fields) {
  return "<STMTTRN><TRNTYPE>DEBIT" + fields + "<FITID>T" + std::to_string(n) + "</STMTTRN>\n";
}

class BankFiles : public ::testing::Test {
 protected:
  test::TempDir tmp;
  std::string savedRuntime;
  void SetUp() override {
    // The OFX library's working copies go below the test's own folder.
    if (const char* r = std::getenv("XDG_RUNTIME_DIR")) savedRuntime = r;
    ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
  }
  void TearDown() override {
    if (savedRuntime.empty()) ::unsetenv("XDG_RUNTIME_DIR");
    else ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  }
  // The statement as a command reads it; problems as "where: what" lines.
  Statement Read(const std::string& name, const std::string& text, std::string& problems, CsvOptions csv = {},
                 const std::string& account = "") {
    const auto path = tmp.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    Statement st;
    Format used;
    std::ostringstream err;
    ReadStatement({path, Format::Auto, csv, account}, st, used, "", err);
    problems = err.str();
    return st;
  }
};

// A field rule: the fields of one transaction and what they must give, the same in every format.
struct FieldCase {
  const char* what;
  std::optional<std::string> date, ofxDate;  // as QIF and CSV write it, as OFX writes it
  std::string amount, number;
  std::optional<std::int64_t> cents;  // nothing: refused, with `problem` in the message
  int check = 0, day = 0;
  const char* problem = "";
};

std::string QifOf(const FieldCase& c) {
  std::string s = "!Type:Bank\n";
  if (c.date) s += "D" + *c.date + "\n";
  s += "T" + c.amount + "\n";
  if (!c.number.empty()) s += "N" + c.number + "\n";
  return s + "PShop\n^\n";
}
std::string CsvOf(const FieldCase& c) {
  return "Date,Amount,Check Number,Description\n" + c.date.value_or("") + ",\"" + c.amount + "\"," + c.number + ",Shop\n";
}
std::string OfxOf(const FieldCase& c) {
  std::string fields;
  if (c.ofxDate) fields += "<DTPOSTED>" + *c.ofxDate;
  fields += "<TRNAMT>" + c.amount;
  if (!c.number.empty()) fields += "<CHECKNUM>" + c.number;
  return Ofx(OfxStatement("1", OfxTransaction(1, fields)));
}

TEST_F(BankFiles, EveryFormatReadsEachFieldByTheSameRule) {
  const int jan5 = Day(2024, 1, 5);
  const std::vector<FieldCase> cases = {
      {"grouped thousands", "01/05/2024", "20240105", "-1,234.56", "", -123456, 0, jan5},
      {"blank thousands", "01/05/2024", "20240105", "1 000", "", 100000, 0, jan5},
      {"trailing minus", "01/05/2024", "20240105", "5-", "", -500, 0, jan5},
      {"parentheses", "01/05/2024", "20240105", "(12.00)", "", -1200, 0, jan5},
      {"zeros past the cents", "01/05/2024", "20240105", "-12.340", "", -1234, 0, jan5},
      {"groups not of three", "01/05/2024", "20240105", "1,2,3", "", {}, 0, 0, "amount \"1,2,3\" cannot be read"},
      {"two signs", "01/05/2024", "20240105", "(-1)", "", {}, 0, 0, "amount \"(-1)\""},
      {"letters after digits", "01/05/2024", "20240105", "12abc", "", {}, 0, 0, "amount \"12abc\""},
      {"hexadecimal", "01/05/2024", "20240105", "0x1A", "", {}, 0, 0, "amount \"0x1A\""},
      {"two decimal marks", "01/05/2024", "20240105", "1.2.3", "", {}, 0, 0, "amount \"1.2.3\""},
      {"less than a cent", "01/05/2024", "20240105", "0.005", "", {}, 0, 0, "amount \"0.005\""},
      {"no number at all", "01/05/2024", "20240105", "abc", "", {}, 0, 0, "amount \"abc\""},
      {"more than a record holds", "01/05/2024", "20240105", "-21474836.48", "", {}, 0, 0, "larger than a record holds"},
      {"no date", std::nullopt, std::nullopt, "-1.00", "", {}, 0, 0, "no date"},
      {"an empty date", "", "", "-1.00", "", {}, 0, 0, "no date"},
      {"February 30", "02/30/2026", "20260230", "-1.00", "", {}, 0, 0, "is no date"},
      {"month 13", "13/01/2026", "20261301", "-1.00", "", {}, 0, 0, "is no date"},
      {"after the last day", "01/01/2070", "20700101", "-1.00", "", {}, 0, 0, "is no date"},
      {"check number with leading zeros", "01/05/2024", "20240105", "-1.00", "0000123", -100, 123, jan5},
      {"check number too large", "01/05/2024", "20240105", "-1.00", "40000", {}, 0, 0, "check number 40000 is larger"},
      {"a deposit keeps no check number", "01/05/2024", "20240105", "1.00", "40000", 100, 0, jan5},
  };
  for (const FieldCase& c : cases) {
    for (const char* format : {"qif", "csv", "ofx"}) {
      SCOPED_TRACE(std::string(c.what) + " in " + format);
      const std::string f = format;
      std::string problems;
      const Statement st = Read(std::string("case.") + format, f == "qif" ? QifOf(c) : f == "csv" ? CsvOf(c) : OfxOf(c), problems);
      if (!c.cents) {
        EXPECT_TRUE(st.transactions.empty());
        EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        continue;
      }
      ASSERT_EQ(problems, "");
      ASSERT_EQ(st.transactions.size(), 1u);
      EXPECT_EQ(st.transactions[0].cents, *c.cents);
      EXPECT_EQ(st.transactions[0].checkNumber, c.check);
      EXPECT_EQ(st.transactions[0].date, c.day);
    }
  }
}

TEST(FieldRules, DatesAsWrittenAndTheDecimalCommaWhereTheFileUsesIt) {
  // OFX: the calendar date as written, whatever the time and zone; a time or zone that is no time
  // or zone makes no date.
  for (const char* text : {"20240105", "202401052000", "20240105200000[-8:PST]", "20240105235959.999[+13:NZDT]",
                           "20240105000000[0]", "20240105120000.5[-3.5:NST]"})
    EXPECT_EQ(ParseOfxDate(text), Day(2024, 1, 5)) << text;
  for (const char* text : {"2024010", "20240105250000", "20240105126000", "20240105120000[", "20240105120000[-8:]",
                           "x20240105", "20240105120000.1234", "202401051"})
    EXPECT_EQ(ParseOfxDate(text), std::nullopt) << text;
  for (const char* text : {"-1/-1/-1", "/1/1/2024", "1//1/2024", "1/1/2024/"})
    EXPECT_EQ(ParseDate(text, "mdy"), std::nullopt) << text;
  // A decimal comma when asked for; "-4,99" is no amount with a decimal point.
  EXPECT_EQ(ParseCents("-4,99"), std::nullopt);
  EXPECT_EQ(ParseCents("-4,99", ','), -499);
  EXPECT_EQ(ParseCents("1.234.567,8", ','), 123456780);
  EXPECT_EQ(ParseCents("1.23,4", ','), std::nullopt);
}


TEST_F(BankFiles, AnOfxLedgerBalanceIsReadByTheRuleOfItsAmounts) {
  // A comma is the decimal mark of an OFX amount without a point, in the balance as in the
  // transactions: "1,234" is no amount to the cent, never 1234.00.
  struct Case {
    const char* balance;
    std::optional<std::int64_t> cents;  // nothing: refused
  };
  const Case kCases[] = {{"1314.51", 131451}, {"-1314,51", -131451}, {"1,314.51", 131451}, {"1,234", std::nullopt},
                         {"1.234,56", std::nullopt}, {"12,5", 1250}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.balance);
    std::string text = Ofx(OfxStatement("1", OfxTransaction(1, "<DTPOSTED>20240105<TRNAMT>-1.00")));
    text.replace(text.find("<BALAMT>100.00"), 14, std::string("<BALAMT>") + c.balance);
    std::string problems;
    const Statement st = Read("balance.ofx", text, problems);
    if (c.cents) {
      EXPECT_EQ(problems, "");
      EXPECT_EQ(st.endingBalance, c.cents);
    } else {
      EXPECT_NE(problems.find(std::string("the ledger balance \"") + c.balance + "\" cannot be read"), std::string::npos)
          << problems;
    }
  }
}


std::string HundredTransactions() {
  std::string list;
  for (int n = 1; n <= 100; ++n)
    list += OfxTransaction(n, "<DTPOSTED>20240105<TRNAMT>-" + std::to_string(n) + ".00");
  return list;
}

TEST_F(BankFiles, ALargeOfxFileIsCheckedByTheLibraryPieceByPiece) {
  std::string list;
  for (int n = 1; n <= 2500; ++n) list += OfxTransaction(n, "<DTPOSTED>20240105<TRNAMT>-1.00<NAME>Shop " + std::to_string(n));
  std::string problems;
  const Statement st = Read("large.ofx", Ofx(OfxStatement("1", list)), problems);
  EXPECT_EQ(problems, "");
  ASSERT_EQ(st.transactions.size(), 2500u);
  EXPECT_EQ(st.transactions[2499].payee, "Shop 2500");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / "balanz"));  // no working copy left
}

TEST_F(BankFiles, WithoutARuntimeOrCacheFolderTheWorkingCopyGoesToAPrivateTemporaryFolder) {
  // Names that cannot be folders: the runtime and the cache folder are a plain file here.
  const auto file = tmp.path() / "not-a-folder";
  std::ofstream(file) << "x";
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"XDG_CACHE_HOME", "TMPDIR"}) {
    const char* v = std::getenv(name);
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  ::setenv("XDG_RUNTIME_DIR", file.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", file.c_str(), 1);
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  std::string problems;
  const Statement st = Read("a.ofx", Ofx(OfxStatement("1", OfxTransaction(1, "<DTPOSTED>20240105<TRNAMT>-1.00"))), problems);
  for (const Saved& s : saved) {
    if (s.value) ::setenv(s.name, s.value->c_str(), 1);
    else ::unsetenv(s.name);
  }
  EXPECT_EQ(problems, "");
  EXPECT_EQ(st.transactions.size(), 1u);
  const auto folder = tmp.path() / ("balanz-" + std::to_string(::geteuid()));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
}

TEST_F(BankFiles, AnOfxFileThatIsDamagedOrIncompleteIsRefusedWhole) {
  const std::string whole = Ofx(OfxStatement("1", HundredTransactions()));
  std::string problems;
  ASSERT_EQ(Read("whole.ofx", whole, problems).transactions.size(), 100u) << problems;
  std::string deep = kOfxHead;
  for (int i = 0; i < 200000; ++i) deep += "<A>";
  std::string unclosed;
  for (int i = 0; i < 8000; ++i) unclosed += "<STMTTRN>";
  unclosed = Ofx(OfxStatement("1", unclosed));
  // Transactions and lists where they do not belong: in the balance, outside any statement.
  const std::string extra = OfxTransaction(101, "<DTPOSTED>20240110<TRNAMT>-4.99");
  std::string inBalance = whole;
  inBalance.insert(inBalance.find("</LEDGERBAL>"), extra);
  std::string listInBalance = whole;
  listInBalance.insert(listInBalance.find("</LEDGERBAL>"), "<BANKTRANLIST>" + extra + "</BANKTRANLIST>");
  std::string statementInList = whole;
  const std::string second = OfxStatement("2", extra);
  statementInList.insert(statementInList.find("</BANKTRANLIST>"), second.substr(second.find("<STMTRS>")));
  std::string garbage = whole;
  garbage.insert(garbage.find("<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20240105<TRNAMT>-51.00"), "@@ <<>> garbage\n");
  std::string badAmount = whole;
  badAmount.replace(badAmount.find("-40.00"), 6, "abc");
  const std::string cutInAmount = whole.substr(0, whole.find("-60.00") + 2);
  std::string longName = whole;  // a value the library would take minutes over
  longName.insert(longName.find("<TRNAMT>-20.00"), "<NAME>" + std::string(4'000'000, '&'));
  // A transaction whose amounts are in another currency than the account's.
  std::string foreign = whole;
  foreign.insert(foreign.find("<TRNAMT>-20.00"), "<CURRENCY><CURRATE>1.08<CURSYM>EUR</CURRENCY>");
  std::string twoAmounts = whole;
  twoAmounts.insert(twoAmounts.find("<TRNAMT>-30.00"), "<TRNAMT>-3");
  const std::vector<std::pair<std::string, const char*>> files = {
      {cutInAmount, "transaction 60 is cut off"},
      {whole.substr(0, whole.find("<STMTTRN>", whole.size() * 3 / 10) + 5), "the file ends inside a tag"},
      {whole.substr(0, whole.find("</BANKTRANLIST>")), "the file ends before </OFX>"},
      {whole.substr(0, whole.find("</OFX>")), "the file ends before </OFX>"},
      {std::string(whole).erase(whole.find("</BANKTRANLIST>"), 15), "</STMTRS> where <BANKTRANLIST> is open"},
      {garbage, "text outside any element"},
      {twoAmounts, "transaction 30 holds <TRNAMT> twice"},
      {foreign, "transaction 20: its amounts are in EUR, not in the account's USD"},
      {longName, "<NAME> holds 4000000 characters; no OFX value holds more than 1024"},
      {badAmount, "transaction 40 (id T40): amount \"abc\" cannot be read"},
      {deep, "nested deeper than 32 levels"},
      {unclosed, "line 15: <STMTTRN> inside <STMTTRN>: a transaction belongs directly inside <BANKTRANLIST>"},
      {inBalance, "line 115: <STMTTRN> inside <LEDGERBAL>: a transaction belongs directly inside <BANKTRANLIST>"},
      {kOfxHead + "<BANKMSGSRSV1>" + extra + "</BANKMSGSRSV1></OFX>\n", "<STMTTRN> inside <BANKMSGSRSV1>"},
      {listInBalance, "<BANKTRANLIST> inside <LEDGERBAL>: a transaction list belongs directly inside a statement"},
      {statementInList, "<STMTRS> inside <BANKTRANLIST>: a statement cannot hold another statement"},
      {"OFXHEADER:100\n\n<OFX></OFX>\n", "no bank statement"},
      {kOfxHead + "<INVSTMTMSGSRSV1><INVSTMTTRNRS><INVSTMTRS>", "an investment statement"},
  };
  for (const auto& [text, want] : files) {
    SCOPED_TRACE(want);
    const Statement st = Read("damaged.ofx", text, problems);
    EXPECT_NE(problems.find(want), std::string::npos) << problems;
  }
  // An element the reader does not know, empty and last in its aggregate, is an empty element;
  // an empty transaction list is still an aggregate that must be closed.
  std::string emptyElement = whole;
  emptyElement.insert(emptyElement.find("</SONRS>"), "<INTU.BID>51123<INTU.USERID>\n");
  EXPECT_EQ(Read("empty.ofx", emptyElement, problems).transactions.size(), 100u);
  EXPECT_EQ(problems, "");
  // Amounts in the account's own currency, or only converted from another, are the account's.
  std::string ownCurrency = whole;
  ownCurrency.insert(ownCurrency.find("<TRNAMT>-20.00"), "<CURRENCY><CURRATE>1<CURSYM>usd</CURRENCY>");
  ownCurrency.insert(ownCurrency.find("<TRNAMT>-30.00"), "<ORIGCURRENCY><CURRATE>1.08<CURSYM>EUR</ORIGCURRENCY>");
  EXPECT_EQ(Read("own.ofx", ownCurrency, problems).transactions.size(), 100u);
  EXPECT_EQ(problems, "");
  std::string emptyList = Ofx(OfxStatement("1", ""));
  emptyList.erase(emptyList.find("</BANKTRANLIST>"), 15);
  Read("nolist.ofx", emptyList, problems);
  EXPECT_NE(problems.find("</STMTRS> where <BANKTRANLIST> is open"), std::string::npos) << problems;
}

TEST_F(BankFiles, QifAndCsvRecordsThatAreIncompleteOrOutOfShapeAreRefused) {
  std::string problems;
  Read("cut.qif", "!Type:Bank\nD01/05/2024\nT-1.00\n^\nD01/06/2024\nT-12", problems);
  EXPECT_NE(problems.find("line 5: the transaction has no closing \"^\""), std::string::npos) << problems;
  // A "^" missing between two transactions: one record with two dates, or two amounts.
  for (const char* fields : {"D01/05/2024\nT-1.00\nPA\nD01/06/2024\nT-2.00\nPB\n^\n",
                             "D01/05/2024\nU-1.00\nT-1.00\nT-2.00\nPB\n^\n"}) {
    Read("joined.qif", std::string("!Type:Bank\n") + fields, problems);
    EXPECT_NE(problems.find("line 5: a second"), std::string::npos) << problems;
    EXPECT_NE(problems.find("in the transaction of line 2: a \"^\" is missing between two transactions"),
              std::string::npos) << problems;
  }
  // An unquoted amount with a thousands separator splits the row: a field more than the header.
  Read("split.csv", "Date,Description,Debit,Credit\n01/05/2024,Rent,1,234.56,\n01/06/2024,Pay,,5.00\n", problems);
  EXPECT_NE(problems.find("line 2: 5 fields where the header has 4"), std::string::npos) << problems;
  EXPECT_EQ(problems.find("line 3"), std::string::npos) << problems;
  Read("cut.csv", "Date,Description,Amount\n01/05/2024,\"Smith, J\",-1.00\n01/06/2024,\"Acme, Inc", problems);
  EXPECT_NE(problems.find("line 3: a quoted field is not closed: the file is cut off"), std::string::npos) << problems;
}

TEST_F(BankFiles, CsvWithoutAHeaderOrWithLinesAboveIt) {
  const std::string rows = "01/05/2024,Rent,-500.00\n01/06/2024,Pay,1200.00\n";
  CsvOptions byNumber;
  byNumber.dateColumn = "1";
  byNumber.payeeColumn = "2";
  byNumber.amountColumn = "3";
  CsvOptions told = byNumber;
  told.noHeader = true;
  CsvOptions skip;
  skip.skip = 3;
  const std::string preamble = "Account: 1234\nFrom 01/01/2024 to 01/31/2024\n\nDate,Description,Amount\n" + rows;
  for (const auto& [text, options] : {std::pair{rows, byNumber}, std::pair{rows, told}, std::pair{preamble, skip}}) {
    std::string problems;
    const Statement st = Read("rows.csv", text, problems, options);
    EXPECT_EQ(problems, "");
    ASSERT_EQ(st.transactions.size(), 2u);
    EXPECT_EQ(st.transactions[0].cents, -50000);
    EXPECT_EQ(st.transactions[1].payee, "Pay");
  }
  std::string problems;
  Read("rows.csv", preamble, problems);  // without --skip the first line is no header
  EXPECT_NE(problems.find("line 1: no date column"), std::string::npos) << problems;
  CsvOptions named = told;
  named.dateColumn = "Date";
  Read("rows.csv", rows, problems, named);
  EXPECT_NE(problems.find("the date column \"Date\" is not a column number"), std::string::npos) << problems;
}

TEST_F(BankFiles, AFileOfSeveralAccountsIsReadForTheOneNamed) {
  const std::string checking = OfxStatement("111", OfxTransaction(1, "<DTPOSTED>20240105<TRNAMT>-1.00") +
                                                      OfxTransaction(2, "<DTPOSTED>20240106<TRNAMT>-2.00"));
  const std::string savings = OfxStatement("222", OfxTransaction(3, "<DTPOSTED>20240105<TRNAMT>5.00"), "SAVINGS");
  const std::string card =
      "<CREDITCARDMSGSRSV1><CCSTMTTRNRS><TRNUID>2<STATUS><CODE>0<SEVERITY>INFO</STATUS><CCSTMTRS><CURDEF>USD"
      "<CCACCTFROM><ACCTID>4111</CCACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20240131" +
      OfxTransaction(4, "<DTPOSTED>20240107<TRNAMT>-9.00") +
      "</BANKTRANLIST><LEDGERBAL><BALAMT>-9.00<DTASOF>20240131</LEDGERBAL></CCSTMTRS></CCSTMTTRNRS></CREDITCARDMSGSRSV1>";
  const std::string two = Ofx(checking + savings);
  // The list of accounts as one "!Account" header per account, or one header before all of them;
  // the last account record without its "^".
  const std::string qifAccounts = "!Clear:AutoSwitch\n!Account\nNChecking\nTBank\n^\n!Type:Bank\nD01/05/2024\nT-1.00\n^\n"
                                  "!Account\nNSavings\nTBank\n!Type:Bank\nD01/05/2024\nT5.00\n^\nD01/06/2024\nT6.00\n^\n";
  const std::string qifLists[] = {"!Option:AutoSwitch\n!Account\nNChecking\nTBank\n^\n!Account\nNSavings\nTBank\n^\n",
                                  "!Option:AutoSwitch\n!Account\nNChecking\nTBank\n^\nNSavings\nTBank\n^\n"};
  std::string problems;
  Read("two.ofx", two, problems);
  EXPECT_NE(problems.find("the file holds 2 accounts; name one with --account: 111 (checking, 2 transactions), "
                          "222 (savings, 1 transaction)"), std::string::npos) << problems;
  Statement st = Read("two.ofx", two, problems, {}, "222");
  EXPECT_EQ(problems, "");
  ASSERT_EQ(st.transactions.size(), 1u);
  EXPECT_EQ(st.transactions[0].cents, 500);
  EXPECT_EQ(st.endingBalance, 10000);
  Read("two.ofx", two, problems, {}, "333");
  EXPECT_NE(problems.find("the file holds no account 333; it holds 111"), std::string::npos) << problems;
  Read("card.ofx", kOfxHead + card + "</OFX>\n", problems);
  EXPECT_NE(problems.find("account 4111 is a credit card's; this register keeps a checking account"), std::string::npos)
      << problems;
  for (const std::string& list : qifLists) {
    const std::string qif = list + qifAccounts;
    Read("auto.qif", qif, problems);
    EXPECT_NE(problems.find("accounts: the file holds 2 accounts; name one with --account: Checking (bank, 1 "
                            "transaction), Savings (bank, 2 transactions)\n"), std::string::npos) << problems;
    EXPECT_EQ(std::count(problems.begin(), problems.end(), '\n'), 1) << problems;
    st = Read("auto.qif", qif, problems, {}, "Checking");
    EXPECT_EQ(problems, "");
    ASSERT_EQ(st.transactions.size(), 1u);
    EXPECT_EQ(st.transactions[0].cents, -100);
    st = Read("auto.qif", qif, problems, {}, "Savings");
    EXPECT_EQ(problems, "");
    EXPECT_EQ(st.transactions.size(), 2u);
  }
  Read("card.qif", "!Type:CCard\nD01/05/2024\nT-1.00\n^\n", problems);
  EXPECT_NE(problems.find("is a credit card's"), std::string::npos) << problems;
  // A whole file's export: lists, and an investment account beside the bank account.
  const std::string whole = "!Type:Cat\nNFood\nE\n^\n!Type:Security\nNAcme\nSACME\n^\n!Account\nNChecking\nTBank\n^\n"
                            "!Type:Bank\nD01/05/2024\nT-1.00\n^\n!Account\nNBroker\nTInvst\n^\n!Type:Invst\n"
                            "D01/06/2024\nNBuy\nYAcme\nT100.00\n^\n";
  Read("whole.qif", whole, problems);
  EXPECT_NE(problems.find("Checking (bank, 1 transaction), Broker (investment, 0 transactions)"), std::string::npos)
      << problems;
  st = Read("whole.qif", whole, problems, {}, "Checking");
  EXPECT_EQ(problems, "");
  EXPECT_EQ(st.transactions.size(), 1u);
  Read("whole.qif", whole, problems, {}, "Broker");
  EXPECT_NE(problems.find("account Broker is an investment account; this register keeps a checking account"),
            std::string::npos) << problems;
  Read("invest.qif", "!Type:Invst\nD01/06/2024\nNBuy\nT100.00\n^\n", problems);
  EXPECT_NE(problems.find("a QIF list of type \"invst\" holds no bank transactions"), std::string::npos) << problems;
}

TEST_F(BankFiles, TextsAreUtf8WhenTheyAreAndWindows1252WhenNot) {
  {
    // OFX character entities; an "&" that starts none stays.
    std::string problems;
    const Statement st = Read("entities.ofx", Ofx(OfxStatement("1", OfxTransaction(1, "<DTPOSTED>20240105<TRNAMT>-1.00"
                                                                                  "<NAME>Caf&#233; &amp; &#x2013; &bogus; & &&x; &#x41zz;"))),
                              problems);
    ASSERT_EQ(st.transactions.size(), 1u) << problems;
    EXPECT_EQ(st.transactions[0].payee, "Caf\xC3\xA9 & \xE2\x80\x93 &bogus; & &&x; &#x41zz;");
  }
  // "Caf\xE9 \x96 \x80 \x92" in Windows-1252; the same text in UTF-8.
  const std::string utf8 = "Caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC \xE2\x80\x99";
  for (const std::string& payee : {std::string("Caf\xE9 \x96 \x80 \x92"), utf8}) {
    std::string problems;
    Statement st = Read("a.qif", "!Type:Bank\nD01/05/2024\nT-1.00\nP" + payee + "\n^\n", problems);
    ASSERT_EQ(st.transactions.size(), 1u) << problems;
    EXPECT_EQ(st.transactions[0].payee, utf8);
    st = Read("a.csv", "Date,Amount,Payee\n01/05/2024,-1.00," + payee + "\n", problems);
    ASSERT_EQ(st.transactions.size(), 1u) << problems;
    EXPECT_EQ(st.transactions[0].payee, utf8);
  }
  CsvOptions latin;
  latin.encoding = "windows-1252";
  std::string problems;
  const Statement st = Read("a.csv", "Date,Amount,Payee\n01/05/2024,-1.00,\xC3\xA9\n", problems, latin);
  ASSERT_EQ(st.transactions.size(), 1u) << problems;
  EXPECT_EQ(st.transactions[0].payee, "\xC3\x83\xC2\xA9");
}

TEST_F(BankFiles, EachTransactionIdIsOneTransactionAndAReferenceNumberNamesACheck) {
  const std::string twins = OfxTransaction(1, "<DTPOSTED>20240105<TRNAMT>-4.50") +
                            OfxTransaction(2, "<DTPOSTED>20240105<TRNAMT>-4.50");
  std::string problems;
  Statement st = Read("twins.ofx", Ofx(OfxStatement("1", twins)), problems);
  EXPECT_EQ(problems, "");
  ASSERT_EQ(st.transactions.size(), 2u);
  EXPECT_EQ(st.transactions[0].id, "T1");
  EXPECT_EQ(st.transactions[1].id, "T2");
  EXPECT_EQ(st.transactions[1].account, "1");
  Read("again.ofx", Ofx(OfxStatement("1", twins + OfxTransaction(2, "<DTPOSTED>20240106<TRNAMT>-1.00"))), problems);
  EXPECT_NE(problems.find("transaction 3 (id T2): the same transaction id as transaction 2 (id T2)"), std::string::npos)
      << problems;
  const std::string check =
      "<STMTTRN><TRNTYPE>CHECK<DTPOSTED>20240105<TRNAMT>-30.00<FITID>C1<REFNUM>0001001<NAME>Check</STMTTRN>\n";
  st = Read("ref.ofx", Ofx(OfxStatement("1", check)), problems);
  ASSERT_EQ(st.transactions.size(), 1u) << problems;
  EXPECT_EQ(st.transactions[0].checkNumber, 1001);
}

}  // namespace
}  // namespace balanz::exchange
