// The register's index, filters and balance over a data file, without a screen, and the record
// edits of the data file they lead to.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/datafile.h"
#include "core/register.h"
#include "core/sort.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

using core::AmountChange;
using core::DataFile;
using core::EntryRecord;

std::string BytesOf(const std::vector<EntryRecord>& records) {
  std::string bytes;
  for (const EntryRecord& r : records) {
    const core::RecordBytes b = core::EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

EntryRecord WithAmount(EntryRecord r, std::int32_t amount) {
  r.Amount = amount;
  return r;
}

/* A data file in a folder of its own, holding exactly these bytes. */
struct FileOf {
  explicit FileOf(const std::string& bytes) {
    if (!core::ReplaceFileAtomically(dir.path() / "x.dat", bytes)) throw std::runtime_error("cannot write");
    if (!data.Open(dir.path() / "x.dat")) throw std::runtime_error("cannot open");
  }
  std::string OnDisk() const {
    std::string bytes;
    core::ReadWholeFile(dir.path() / "x.dat", bytes);
    return bytes;
  }
  test::TempDir dir;
  DataFile data;
};

constexpr std::int32_t kMostNegative = std::numeric_limits<std::int32_t>::min();

TEST(ComputeBalance, CountsTheMarkedEntriesAndNamesTheAmountsToRewrite) {
  const EntryRecord deposit = test::Deposit("03-01-1994", 100000), check = test::Check(120, "Acme", "03-02-1994", 2500),
                    atm = test::ATM("03-03-1994", 700);
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::int64_t> leftOut;  // records taken out of the balance
    std::int64_t balance;
    std::vector<AmountChange> rewrite;
  };
  const Case kCases[] = {
      {"every kind counted", BytesOf({deposit, check, atm}), {}, 100000 - 2500 - 700, {}},
      {"a record left out", BytesOf({deposit, check, atm}), {2}, 100000 - 700, {}},
      {"negative deposits by their magnitude, all named at once",
       BytesOf({WithAmount(deposit, -300), check, WithAmount(deposit, -5)}), {}, 300 - 2500 + 5, {{1, 300}, {3, 5}}},
      {"a negative deposit left out is neither counted nor rewritten",
       BytesOf({WithAmount(deposit, -300), check}), {1}, -2500, {}},
      {"the most negative deposit counts by its magnitude and stays",
       BytesOf({WithAmount(deposit, kMostNegative)}), {}, std::int64_t{1} << 31, {}},
      {"a negative withdrawal adds and stays", BytesOf({WithAmount(check, -40)}), {}, 40, {}},
      {"a mark beyond the end of the file counts for nothing", BytesOf({deposit}), {5}, 100000, {}},
      // 138 bytes: the partial second record is counted, its missing bytes as an empty record's.
      {"a trailing partial record", BytesOf({deposit, check}).substr(0, 138), {}, 100000, {}},
  };
  for (const Case& c : kCases) {
    FileOf f(c.bytes);
    core::Register reg;
    core::ListEveryEntry(reg, f.data.EntryCount());
    core::CountEveryEntry(reg, f.data.EntryCount());
    for (std::int64_t r : c.leftOut) reg.SetInBalance(r, false);
    const std::optional<std::vector<AmountChange>> rewrite = core::ComputeBalance(reg, f.data);
    ASSERT_TRUE(rewrite) << c.what;
    EXPECT_EQ(reg.AccountBalance, c.balance) << c.what;
    EXPECT_EQ(*rewrite, c.rewrite) << c.what;
  }
}

TEST(ComputeBalance, KeepsTheHighestCheckNumberAndChangesNothingWhenStopped) {
  FileOf f(BytesOf({test::Check(300, "A", "03-01-1994", 1), test::Check(12, "B", "03-01-1994", 1)}));
  core::Register reg;
  reg.MaxCheckNumber = 250;
  reg.AccountBalance = 77;
  EXPECT_FALSE(core::ComputeBalance(reg, f.data, [](std::int64_t, std::int64_t) { return false; }));
  EXPECT_EQ(reg.AccountBalance, 77);
  EXPECT_EQ(reg.MaxCheckNumber, 250);
  std::vector<std::int64_t> seen;
  ASSERT_TRUE(core::ComputeBalance(reg, f.data, [&](std::int64_t done, std::int64_t total) {
    seen.push_back(done);
    EXPECT_EQ(total, 2);
    return true;
  }));
  EXPECT_EQ(seen.back(), 2);  // the end is always reported
  EXPECT_EQ(reg.MaxCheckNumber, 300);
}

TEST(SetAmounts, RewritesEveryNegativeDepositInOneReplacement) {
  const EntryRecord deposit = test::Deposit("03-01-1994", 1);
  FileOf f(BytesOf({WithAmount(deposit, -300), test::Check(1, "A", "03-01-1994", 9), WithAmount(deposit, -5)}));
  core::Register reg;
  core::ListEveryEntry(reg, 3);
  core::CountEveryEntry(reg, 3);
  int replacements = 0;
  core::SetWriteFaultHook([&](core::WriteStep s) {
    replacements += s == core::WriteStep::Rename;
    return 0;
  });
  const auto rewrite = core::ComputeBalance(reg, f.data);
  const core::FileResult written = f.data.SetAmounts(*rewrite);
  core::SetWriteFaultHook(nullptr);
  ASSERT_TRUE(written);
  EXPECT_EQ(replacements, 1);
  const std::string expected =
      BytesOf({WithAmount(deposit, 300), test::Check(1, "A", "03-01-1994", 9), WithAmount(deposit, 5)});
  EXPECT_EQ(f.data.Bytes(), expected);
  EXPECT_EQ(f.OnDisk(), expected);
}

TEST(ListFiltered, ListsTheChosenKindsInFileOrderWithAPartialLastRecord) {
  const std::string whole = BytesOf({test::Deposit("03-01-1994", 1), test::Check(1, "A", "03-01-1994", 1),
                                     test::ATM("03-01-1994", 1), test::Deposit("03-01-1994", 1)});
  struct Case {
    const char* what;
    std::size_t length;
    core::Filters filters;
    std::vector<std::int64_t> listed;
  };
  core::Filters noDeposits, onlyDeposits, noChecks;
  noDeposits.ShowDeposits = false;
  onlyDeposits.ShowATMs = onlyDeposits.ShowCheckEntries = onlyDeposits.ShowServiceCharges = onlyDeposits.ShowETFs = false;
  noChecks.ShowCheckEntries = false;
  const Case kCases[] = {
      {"all four", whole.size(), noChecks, {1, 3, 4}},
      {"no deposits", whole.size(), noDeposits, {2, 3}},
      // 3 records and 50 bytes of a fourth: its payee is all there, so it is a deposit.
      {"a partial deposit listed by its payee", 3 * 88 + 50, onlyDeposits, {1, 4}},
      // 3 records and 30 bytes round down to 3 entries: the rest is never listed.
      {"bytes that round away", 3 * 88 + 30, noDeposits, {2, 3}},
  };
  for (const Case& c : kCases) {
    FileOf f(whole.substr(0, c.length));
    core::Register reg;
    reg.filters = c.filters;
    ASSERT_TRUE(core::ListFiltered(reg, f.data)) << c.what;
    EXPECT_EQ(reg.index, c.listed) << c.what;
  }
}

TEST(ListEveryEntry, ListsAllAndDropsTheMarksBeyondTheEnd) {
  core::Register reg;
  reg.filters.ShowATMs = false;
  reg.index = {2};
  reg.SetInBalance(2, false);
  reg.SetInBalance(9, false);
  core::ListEveryEntry(reg, 4);
  EXPECT_TRUE(reg.filters.AllOn());
  EXPECT_EQ(reg.index, (std::vector<std::int64_t>{1, 2, 3, 4}));
  EXPECT_FALSE(reg.InBalance(2));
  EXPECT_TRUE(reg.InBalance(9));
  EXPECT_EQ(reg.leftOut.size(), 4u);
}

/* A partial record completed as Read completes it: the missing bytes are an empty record's. */
std::string Completed(const std::string& partial) {
  const core::RecordBytes empty = core::EncodeRecord(EntryRecord{});
  return partial + std::string(reinterpret_cast<const char*>(empty.data()) + partial.size(), 88 - partial.size());
}

TEST(DataFileEdits, EraseAndReorderKeepEveryOtherByte) {
  const EntryRecord a = test::Check(1, "A", "03-01-1994", 1), b = test::Check(2, "B", "03-01-1994", 2),
                    c = test::Check(3, "C", "03-01-1994", 3);
  const std::string abc = BytesOf({a, b, c});
  const std::string shortRest = abc.substr(0, 30);  // a partial record that the count leaves out
  const std::string longRest = abc.substr(0, 60);   // one that the count takes in
  struct Case {
    const char* what;
    std::string before;
    std::function<core::FileResult(DataFile&)> edit;
    std::string after;
  };
  const Case kCases[] = {
      {"erase the middle", abc, [](DataFile& d) { return d.Erase(2); }, BytesOf({a, c})},
      {"erase the last, a short rest stays", abc + shortRest, [](DataFile& d) { return d.Erase(3); },
       BytesOf({a, b}) + shortRest},
      {"erase the only entry: an empty file", BytesOf({a}) + shortRest, [](DataFile& d) { return d.Erase(1); }, ""},
      {"erase a partial last entry", abc + longRest, [](DataFile& d) { return d.Erase(4); }, abc},
      {"reorder, a short rest stays", abc + shortRest, [](DataFile& d) { return d.ReorderRecords({3, 1, 2}); },
       BytesOf({c, a, b}) + shortRest},
      {"reorder completes a partial record it moves", abc + longRest,
       [](DataFile& d) { return d.ReorderRecords({4, 1, 2, 3}); }, Completed(longRest) + abc},
      {"reorder in two cycles and a record that stays", abc + BytesOf({a}),
       [](DataFile& d) { return d.ReorderRecords({2, 1, 3, 4}); }, BytesOf({b, a, c, a})},
      {"set an amount", abc, [](DataFile& d) { return d.SetAmounts({{2, -7}}); }, BytesOf({a, WithAmount(b, -7), c})},
  };
  for (const Case& k : kCases) {
    FileOf f(k.before);
    ASSERT_TRUE(k.edit(f.data)) << k.what;
    EXPECT_EQ(f.data.Bytes(), k.after) << k.what;
    EXPECT_EQ(f.OnDisk(), k.after) << k.what;
  }
}

TEST(DataFileEdits, ARefusedEditOrABadRecordChangesNothing) {
  const std::string ab = BytesOf({test::Check(2, "B", "03-01-1994", 2), test::Check(1, "A", "03-01-1994", 1)});
  const std::function<core::FileResult(DataFile&)> kEdits[] = {
      [](DataFile& d) { return d.Erase(1); },
      [](DataFile& d) { return d.SetAmounts({{1, 5}}); },
      [](DataFile& d) { return d.ReorderRecords({2, 1}); },
  };
  for (const auto& edit : kEdits) {
    FileOf f(ab);
    core::SetWriteFaultHook([](core::WriteStep s) { return s == core::WriteStep::Write ? ENOSPC : 0; });
    const core::FileResult r = edit(f.data);
    core::SetWriteFaultHook(nullptr);
    EXPECT_FALSE(r);
    EXPECT_EQ(f.data.Bytes(), ab);
    EXPECT_EQ(f.OnDisk(), ab);
  }
  FileOf f(ab);
  EXPECT_FALSE(f.data.Erase(0));
  EXPECT_FALSE(f.data.Erase(3));
  EXPECT_FALSE(f.data.SetAmounts({{3, 1}}));
  EXPECT_FALSE(f.data.ReorderRecords({1, 1}));
  EXPECT_FALSE(f.data.ReorderRecords({2, 3}));
  EXPECT_FALSE(f.data.ReorderRecords({1, 2, 3}));
  // Given up while the new file is written, or just before it takes the old one's place.
  for (int allowed : {0, 1}) {
    int asked = 0;
    EXPECT_FALSE(f.data.ReorderRecords({2, 1}, [&] { return asked++ < allowed; })) << allowed;
    EXPECT_EQ(asked, allowed + 1);
  }
  EXPECT_EQ(f.data.Bytes(), ab);
  EXPECT_EQ(f.OnDisk(), ab);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.path()), std::filesystem::directory_iterator()), 1)
      << "a temporary copy was left behind";
}

TEST(SortOrderByDate, SortsAPartialLastRecordAsItReadsAndCanBeStopped) {
  const EntryRecord late = test::Check(1, "A", "03-09-1994", 1), early = test::Check(2, "B", "03-01-1994", 2);
  // The partial third record reads as date 0, before both.
  FileOf f(BytesOf({late, early}) + BytesOf({late}).substr(0, 50));
  const std::optional<core::DateOrder> sorted = core::SortOrderByDate(f.data);
  ASSERT_TRUE(sorted);
  EXPECT_TRUE(sorted->moved);
  EXPECT_EQ(sorted->order, (std::vector<std::int64_t>{3, 2, 1}));
  int passes = 0;
  EXPECT_FALSE(core::SortOrderByDate(f.data, [&] { return ++passes < 2; }));
  EXPECT_EQ(passes, 2);
}

}  // namespace
}  // namespace balanz
