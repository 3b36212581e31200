// Damaged and hostile files: the program starts, shows, balances and ends without harm.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <random>

#include "core/datafile.h"
#include "program/program.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

using test::TestRig;

// A walk over the screens that read every record: the list, the balance, the totals, a form.
constexpr const char* kTour =
    "<Idle><Home><PgDn><PgDn><Down><Space><End><PgUp><Up><F9><Down><Esc><F8><Esc><F10><Esc>"
    "<Enter><Esc><F7><Esc><Snap:end>";

std::string RecordBytes(const core::EntryRecord& r) {
  const auto b = core::EncodeRecord(r);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

TEST(Hostile, DataFilesOfAnyLengthAndContent) {
  std::mt19937 rng(1994);
  std::vector<std::pair<std::string, std::string>> files;
  files.push_back({"one byte", "x"});
  files.push_back({"a trailing partial record", RecordBytes(test::Check(5, "Acme", "03-01-1994", 100)) + std::string(45, '\x01')});
  std::string noise(88 * 7 + 13, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  files.push_back({"random bytes", noise});
  core::EntryRecord extreme;
  extreme.CheckNumber = -32768;
  extreme.EntryDate = 32767;
  extreme.Amount = INT32_MIN;
  extreme.PayedTo = std::string(40, '\x1b');
  extreme.Memo = std::string(40, '\xff');
  core::EntryRecord negatives = extreme;
  negatives.CheckNumber = -1;
  negatives.EntryDate = -32768;
  negatives.Amount = -2147483647;
  core::EntryRecord bigCheck = test::Check(32767, "Max", "12-31-2065", INT32_MAX);
  files.push_back({"extreme values", RecordBytes(extreme) + RecordBytes(negatives) + RecordBytes(bigCheck)});
  std::string many;
  for (int i = 0; i < 2500; ++i) many += RecordBytes(test::Check(1 + i % 9, "Payee", "01-01-1990", 100));
  files.push_back({"more than 2000 records", many});

  for (const auto& [what, bytes] : files) {
    TestRig rig;
    rig.WriteDataBytes(bytes);
    rig.Keys(kTour);
    EXPECT_EQ(rig.Run(), 0) << what;
    // With entries every Esc of the tour closes a screen; without, the first one ends the program.
    if (core::EntryCountForLength(bytes.size()) > 0) {
      EXPECT_TRUE(rig.snaps.count("end")) << what << ": the tour stopped early";
    }
  }
}

TEST(Hostile, SettingsFilesOfAnyContent) {
  std::string binary(4096, '\0');
  std::mt19937 rng(7);
  for (char& c : binary) c = static_cast<char>(rng());
  const std::string texts[] = {
      binary,
      "memo limit=" + std::string(1 << 20, '9') + "\r\n",
      std::string(1 << 20, 'x'),
      "LINE NUMBER 1=" + std::string(1 << 20, '\x1b') + "\n",
      "check view=\x1b[2J\r\npayed to limit=-99999999999999999999\nmemo limit=1e400",
      "\r\r\n\n\r",
  };
  for (const auto& text : texts) {
    TestRig rig;
    rig.WriteRecords({test::Check(1, "A", "03-01-1994", 100)});
    rig.WriteSettings(text);
    int memo = 0;
    rig.Then([&] { memo = rig.live->settings.MemoLimit; });
    rig.Keys(kTour);
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_GE(memo, 10);
    EXPECT_LE(memo, 50);
  }
}
TEST(Hostile, AProgramFileWithoutThePasswordRecord) {
  TestRig rig;
  std::ofstream(rig.paths.program, std::ios::binary | std::ios::trunc) << "no record here";
  rig.Keys("<Idle><Snap:up>");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.snaps.count("up"));
}

}  // namespace
}  // namespace balanz
