// The checkbook among other programs: another program appends to the data file, truncates it,
// changes an entry in place or renames a new file over it while the register is open. Every change
// the user then makes is applied to the file as it is, or refused with a box, and nothing another
// program wrote is lost.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/datafile.h"
#include "register/balance.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

using core::EntryRecord;
using test::TestRig;
using Records = std::vector<EntryRecord>;

Records Start() {
  return {test::Deposit("03-05-1994", 100000, "Salary"), test::Check(101, "Acme", "03-02-1994", 2500, "Rent"),
          test::ATM("03-03-1994", 4000)};
}

std::string Encode(const Records& records) {
  std::string bytes;
  for (const EntryRecord& r : records) {
    const core::RecordBytes b = core::EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

/* What another program does to the file; the records it leaves there. */
struct OutsideChange {
  const char* name;
  std::function<Records(const std::filesystem::path&)> apply;
  bool keepsLastEntry;  // the entry the register selects at the start is still there, unchanged
};

const std::vector<OutsideChange>& Changes() {
  static const std::vector<OutsideChange> changes = {
      {"append",
       [](const std::filesystem::path& p) {
         Records r = Start();
         const Records added = {test::Check(102, "Sync", "03-01-1994", 700), test::ETF("03-04-1994", 900)};
         std::ofstream(p, std::ios::binary | std::ios::app) << Encode(added);
         r.insert(r.end(), added.begin(), added.end());
         return r;
       },
       true},
      {"truncate",
       [](const std::filesystem::path& p) {
         Records r = Start();
         r.pop_back();
         std::filesystem::resize_file(p, 2 * core::kRecordSize);
         return r;
       },
       false},
      {"change in place",
       [](const std::filesystem::path& p) {
         Records r = Start();
         r[2].Memo = core::Fit40("Changed elsewhere");
         std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(2 * core::kRecordSize);
         f << Encode({r[2]});
         return r;
       },
       false},
      {"replace by rename",
       [](const std::filesystem::path& p) {
         Records r = Start();
         r.push_back(test::Deposit("03-06-1994", 5000, "From backup"));
         const std::filesystem::path tmp = p.parent_path() / "restored";
         std::ofstream(tmp, std::ios::binary) << Encode(r);
         std::filesystem::rename(tmp, p);
         return r;
       },
       true},
  };
  return changes;
}

/* One change the user makes: the keys before the outside change and after it. */
struct UserChange {
  const char* name;
  const char* before;
  const char* after;
};

constexpr UserChange kUserChanges[] = {
    {"add", "<F2>", "<Enter>Pay<Enter>12.50<Enter>"},
    {"edit", "<Enter>", "<Enter>Changed<Enter><Enter>"},
    {"delete", "<Del>", "y"},
    {"sort", "/<Right><Right><Right><Right>s", "y"},
};

/* The file after the user's change on a file nobody else touched. */
Records Undisturbed(const UserChange& op) {
  TestRig rig;
  rig.WriteRecords(Start());
  rig.Keys(std::string(op.before) + op.after);
  EXPECT_EQ(rig.Run(), 0);
  return rig.Records();
}

bool SortedByDate(const Records& r) {
  return std::is_sorted(r.begin(), r.end(), [](const EntryRecord& a, const EntryRecord& b) { return a.EntryDate < b.EntryDate; });
}

TEST(OutsideChanges, EveryUserChangeIsAppliedToTheFileAsItIsNowOrRefused) {
  for (const UserChange& op : kUserChanges) {
    const Records alone = Undisturbed(op);
    for (const OutsideChange& change : Changes()) {
      SCOPED_TRACE(std::string(op.name) + " after an outside " + change.name);
      TestRig rig;
      rig.WriteRecords(Start());
      Records outside;
      rig.Keys(op.before);
      rig.Then([&] { outside = change.apply(rig.paths.data); });
      rig.Keys(op.after);
      rig.Keys("x<Idle>");  // a key that closes a refusal's box and does nothing on the register
      std::int64_t shownBalance = 0;
      bool secondOpenRefused = false;
      rig.Then([&] {
        shownBalance = rig.live->reg.AccountBalance;
        core::DataFile other;  // the lock covers the file now at the path
        secondOpenRefused = !other.Open(rig.paths.data);
      });
      ASSERT_EQ(rig.Run(), 0);

      // An edit or a delete of an entry that is gone or changed leaves the file as the other
      // program left it.
      Records expected = outside;
      const std::string name = op.name;
      if (name == "add") expected.push_back(alone.back());
      if (name == "edit" && change.keepsLastEntry) expected[2] = alone[2];
      if (name == "delete" && change.keepsLastEntry) expected.erase(expected.begin() + 2);
      const Records got = rig.Records();
      if (name == "sort") {
        EXPECT_TRUE(SortedByDate(got));
        EXPECT_TRUE(std::is_permutation(got.begin(), got.end(), expected.begin(), expected.end()));
      } else {
        EXPECT_EQ(got, expected);
      }
      EXPECT_TRUE(secondOpenRefused);

      // The register counts what the file holds, others' entries included.
      std::int64_t fileBalance = 0;
      for (const EntryRecord& r : got) fileBalance += core::BalanceEffect(r);
      EXPECT_EQ(shownBalance, fileBalance);
    }
  }
}

TEST(OutsideChanges, AnEditOfAnEntryChangedElsewhereIsRefusedWithABox) {
  TestRig rig;
  rig.WriteRecords(Start());
  rig.Keys("<Enter>");
  rig.Then([&] { Changes()[2].apply(rig.paths.data); });
  rig.Keys("<Enter>Mine<Enter><Enter><Snap:box><Esc><Idle><Snap:after>");
  ASSERT_EQ(rig.Run(), 0);
  const std::string box = rig.Snap("box").TextDump();
  EXPECT_NE(box.find("The entry was not saved."), std::string::npos) << box;
  EXPECT_NE(box.find("Another program changed"), std::string::npos) << box;
  // Afterwards the register shows the entry as the other program left it.
  EXPECT_NE(rig.Snap("after").TextDump().find("Changed elsewhere"), std::string::npos) << test::ScreenDump(rig.Snap("after"));
  EXPECT_EQ(rig.Records()[2].Memo, core::Fit40("Changed elsewhere"));
}

TEST(OutsideChanges, TotalsAndTheReportCountWhatWasAddedWhileAMenuOrPromptStoodOpen) {
  const std::string added = Encode({test::Check(102, "Sync", "04-02-1994", 700)});
  {
    SCOPED_TRACE("totals by month from the menu");
    TestRig rig;
    rig.WriteRecords(Start());
    rig.Keys("/<Right><Right>");
    rig.Then([&] { std::ofstream(rig.paths.data, std::ios::binary | std::ios::app) << added; });
    rig.Keys("<Enter><Snap:totals><Esc><Idle><Snap:after>");
    ASSERT_EQ(rig.Run(), 0);
    EXPECT_NE(rig.Snap("totals").TextDump().find("April"), std::string::npos) << test::ScreenDump(rig.Snap("totals"));
    EXPECT_NE(rig.Snap("after").TextDump().find("Sync"), std::string::npos) << test::ScreenDump(rig.Snap("after"));
  }
  {
    SCOPED_TRACE("the report, after its start prompt");
    TestRig rig;
    rig.WriteRecords(Start());
    rig.Keys("/<Right><Right><Right><Home><Enter>");
    rig.Then([&] { std::ofstream(rig.paths.data, std::ios::binary | std::ios::app) << added; });
    rig.Keys("<Enter><Idle><Snap:after>");
    ASSERT_EQ(rig.Run(), 0);
    const std::string& out = rig.printer.output;
    EXPECT_NE(out.find("Sync"), std::string::npos) << out;
    // $1000.00 - $25.00 - $40.00 - $7.00
    EXPECT_NE(out.find("Total Number of Entries: 4\r\n        Account Balance: $928.00\r\n"), std::string::npos) << out;
    EXPECT_NE(rig.Snap("after").TextDump().find("Sync"), std::string::npos) << test::ScreenDump(rig.Snap("after"));
    EXPECT_NE(rig.Snap("after").TextDump().find("$928.00"), std::string::npos) << test::ScreenDump(rig.Snap("after"));
  }
}

TEST(OutsideChanges, AFileAnotherCopyHoldsIsNeverWritten) {
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  std::ofstream(path, std::ios::binary) << Encode(Start());
  core::DataFile first;
  ASSERT_TRUE(first.Open(path));
  // A new file renamed over the path, opened by a second copy before the first looks again.
  std::ofstream(dir.path() / "new", std::ios::binary) << Encode({test::ATM("03-09-1994", 100)});
  std::filesystem::rename(dir.path() / "new", path);
  core::DataFile second;
  ASSERT_TRUE(second.Open(path));

  const core::FileResult r = first.Append(test::ATM("03-10-1994", 200));
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("another copy"), std::string::npos) << r.error;
  EXPECT_EQ(std::filesystem::file_size(path), core::kRecordSize);

  second.Close();  // once it is free, the first copy takes it over and appends to it
  ASSERT_TRUE(first.Append(test::ATM("03-10-1994", 200)));
  EXPECT_EQ(std::filesystem::file_size(path), 2 * core::kRecordSize);
  EXPECT_EQ(first.Read(1).Amount, 100);
}

}  // namespace
}  // namespace balanz
