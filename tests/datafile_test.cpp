// The 88-byte record, the entry count and the data file's reads and writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <limits>

#include "core/datafile.h"
#include "core/paths.h"
#include "core/record.h"
#include "tests/password_fixture.h"
#include "tests/support/rig.h"

namespace balanz::core {
namespace {

TEST(Record, LayoutIsLittleEndianFieldByField) {
  EntryRecord r;
  r.CheckNumber = 0x1234;
  r.PayedTo = Fit40("Acme");
  r.Memo = Fit40(std::string(41, 'm'));
  r.EntryDate = -2;
  r.Amount = 0x01020304;
  const RecordBytes b = EncodeRecord(r);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[2]), 40), "Acme" + std::string(36, ' '));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[42]), 40), std::string(40, 'm'));  // 41st cut
  EXPECT_EQ(b[82], 0xFE);
  EXPECT_EQ(b[83], 0xFF);
  EXPECT_EQ(b[84], 0x04);
  EXPECT_EQ(b[87], 0x01);
  EXPECT_EQ(DecodeRecord(b.data()), r);

  EntryRecord negative;
  negative.CheckNumber = -1;
  negative.Amount = -1234;
  EXPECT_EQ(DecodeRecord(EncodeRecord(negative).data()), negative);
}

TEST(Record, KindTestsAreIndependent) {
  EntryRecord r;
  r.CheckNumber = 12;
  r.PayedTo = Fit40("** Deposit **");  // a check whose payee reads like the marker
  EXPECT_EQ(KindByMarker(r), EntryKind::Deposit);
  EXPECT_FALSE(IsCredit(r));
  EXPECT_EQ(KindAbbreviation(r), "DEP");
  r.PayedTo = Fit40(" ** Deposit **");
  EXPECT_EQ(KindByMarker(r), EntryKind::Check);
  EXPECT_FALSE(HasMarkerPrefix(r));
  r.PayedTo = Fit40("** Electronic Transfer of Funds **");
  EXPECT_EQ(KindByMarker(r), EntryKind::ETF);
  EXPECT_EQ(KindAbbreviation(r), "ETF");
  EXPECT_TRUE(HasMarkerPrefix(r));
}

TEST(Record, AmountMagnitudeHoldsTheMostNegativeAmount) {
  static_assert(core::AmountMagnitude(-1234) == 1234);
  static_assert(core::AmountMagnitude(1234) == 1234);
  static_assert(core::AmountMagnitude(std::numeric_limits<std::int32_t>::min()) == 2147483648LL);
}

TEST(Record, ACheckbookHoldsNoControlCodeInAnyTextByte) {
  EntryRecord r;
  r.CheckNumber = 7;
  r.PayedTo = Fit40("Acme");
  r.Memo = Fit40("rent");
  r.EntryDate = 31000;
  const RecordBytes good = EncodeRecord(r);
  const std::string sound(reinterpret_cast<const char*>(good.data()), good.size());
  ASSERT_EQ(CheckbookFault(sound + sound), "");
  // Every text byte of the second entry in turn: below 32 is a control code, the rest are glyphs.
  for (int at = kPayedToOffset; at < kEntryDateOffset; ++at) {
    const char* field = at < kMemoOffset ? "payee" : "memo";
    for (const unsigned char byte : {0x00, 0x1F, 0x20, 0x7F, 0x80, 0xFF}) {
      std::string bytes = sound + sound;
      bytes[static_cast<std::size_t>(kRecordSize + at)] = static_cast<char>(byte);
      const std::string want = byte < 32 ? std::string("entry 2 has a control code in its ") + field : "";
      EXPECT_EQ(CheckbookFault(bytes), want) << "byte " << int{byte} << " at " << at;
    }
  }
}

TEST(DataFile, EntryCountRoundsHalfToEven) {
  struct Case { std::uint64_t length; std::int64_t count; };
  constexpr Case kCases[] = {{0, 0}, {43, 0}, {44, 0}, {45, 1}, {88, 1}, {131, 1}, {132, 2}, {133, 2},
                             {176, 2}, {220, 2}, {308, 4}, {176000, 2000}};
  for (auto [len, n] : kCases) EXPECT_EQ(EntryCountForLength(len), n) << len;
}

TEST(DataFile, CreatesAMissingFileEmptyAndWritesRecords) {
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  DataFile f;
  ASSERT_TRUE(f.Open(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(f.EntryCount(), 0);

  EntryRecord a, b;
  a.PayedTo = Fit40("A");
  b.PayedTo = Fit40("B");
  ASSERT_TRUE(f.Write(1, a));
  ASSERT_TRUE(f.Write(2, b));
  ASSERT_TRUE(f.Write(1, b));
  EXPECT_EQ(f.EntryCount(), 2);
  EXPECT_EQ(std::filesystem::file_size(path), 176u);
  EXPECT_EQ(f.Read(1), b);

  DataFile again;
  f.Close();
  ASSERT_TRUE(again.Open(path));
  EXPECT_EQ(again.Read(2), b);
}

TEST(DataFile, ReadsBeyondTheEndAndOfAPartialRecord) {
  test::TempDir dir;
  const auto path = dir.path() / "x.dat";
  EntryRecord r;
  r.CheckNumber = 7;
  r.PayedTo = Fit40("Partial");
  r.Amount = 99;
  const RecordBytes b = EncodeRecord(r);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 88 + 0);
  std::ofstream(path, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(b.data()), 50);
  DataFile f;
  ASSERT_TRUE(f.Open(path));
  EXPECT_EQ(f.EntryCount(), 2);  // 138 bytes round to 2
  const EntryRecord partial = f.Read(2);
  EXPECT_EQ(partial.CheckNumber, 7);
  EXPECT_EQ(partial.PayedTo, Fit40("Partial"));
  EXPECT_EQ(partial.Memo, std::string(40, ' '));  // missing bytes read as an empty record's
  EXPECT_EQ(partial.Amount, 0);
  EXPECT_EQ(f.Read(3), EntryRecord{});
  EXPECT_EQ(f.Read(0), EntryRecord{});
}

TEST(DataFile, ASecondOpenOfTheSameFileIsRefused) {
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  DataFile first, second;
  ASSERT_TRUE(first.Open(path));
  ASSERT_TRUE(first.Write(1, EntryRecord{}));  // the lock follows the file across replacements
  const FileResult r = second.Open(path);
  EXPECT_FALSE(r);
  EXPECT_NE(r.error.find("another copy"), std::string::npos);
  first.Close();
  EXPECT_TRUE(second.Open(path));
}

TEST(DataFile, AnOutsideChangeWithinOneTickOfItsOwnWriteIsNotWrittenOver) {
  // Another program rewrites record 1 in place, with the same size, right after the data file's
  // own write has put the file in place: the file's size and times then read as the data file
  // left them (as they do for any change within one tick of the file system's clock), and only
  // its bytes tell.
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  const EntryRecord mine = test::Check(1, "Mine", "03-01-1994", 100), theirs = test::Check(1, "Theirs", "03-01-1994", 100);
  const RecordBytes theirBytes = EncodeRecord(theirs);
  DataFile f;
  ASSERT_TRUE(f.Open(path));
  SetWriteFaultHook([&](WriteStep step) {
    if (step == WriteStep::SyncDir) {
      std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      out.write(reinterpret_cast<const char*>(theirBytes.data()), kRecordSize);
    }
    return 0;
  });
  const FileResult added = f.Append(mine);
  SetWriteFaultHook({});
  ASSERT_TRUE(added);
  const EntrySeen seen = f.Seen(1);
  EXPECT_EQ(f.Read(1), mine) << "what the data file wrote, as far as it knows";

  // An edit of that entry is refused; a new entry goes after their record, which stays.
  const FileResult edit = f.Write(1, test::Check(1, "Edited", "03-01-1994", 100), &seen);
  EXPECT_FALSE(edit);
  EXPECT_NE(edit.error.find("changed or removed this entry"), std::string::npos) << edit.error;
  ASSERT_TRUE(f.Append(test::Deposit("03-02-1994", 5)));
  EXPECT_EQ(f.EntryCount(), 2);
  EXPECT_EQ(f.Read(1), theirs);
  EXPECT_EQ(test::ReadAll(path).substr(0, kRecordSize), std::string(reinterpret_cast<const char*>(theirBytes.data()), kRecordSize));
}

TEST(DataFile, AFileTurnedIntoSomethingElseMeanwhileIsNeverWritten) {
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  DataFile f;
  ASSERT_TRUE(f.Open(path));
  ASSERT_TRUE(f.Append(test::Check(1, "Mine", "03-01-1994", 100)));
  // Another program writes text over it (a longer file, so its size tells at once).
  const std::string text = std::string(200, 'x') + "\nand more lines\n";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ASSERT_TRUE(f.Refresh());
  EXPECT_TRUE(f.ReadOnly());
  EXPECT_NE(f.ReadOnlyReason().find("no longer looks like a checkbook"), std::string::npos) << f.ReadOnlyReason();
  EXPECT_FALSE(f.Append(test::Check(2, "More", "03-01-1994", 100)));
  EXPECT_FALSE(f.Erase(1));
  EXPECT_EQ(test::ReadAll(path), text);
}

TEST(DataFile, KeepsTheModeOfTheFileItReplaces) {
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  std::ofstream(path).close();
  ::chmod(path.c_str(), 0600);
  DataFile f;
  ASSERT_TRUE(f.Open(path));
  ASSERT_TRUE(f.Write(1, EntryRecord{}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Paths, NamedAfterTheProgram) {
  EXPECT_EQ(PathsForProgram("/opt/b/balanz").data, "/opt/b/balanz.dat");
  EXPECT_EQ(PathsForProgram("/opt/b/balanz").settings, "/opt/b/balanz.ini");
  EXPECT_EQ(PathsForProgram("/opt/b/BALANZ.EXE").data, "/opt/b/BALANZ.dat");
  EXPECT_EQ(PathsForProgram("/opt/b/my.prg").settings, "/opt/b/my.ini");
  EXPECT_EQ(PathsForProgram("/opt/b/v3.1").data, "/opt/b/v3.1.dat");
  EXPECT_EQ(PathsForProgram("/opt/b/my.prog").data, "/opt/b/my.prog.dat");
}

}  // namespace
}  // namespace balanz::core
