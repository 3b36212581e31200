// The settings file: reading it line by line, the ranges, and rewriting it.
#include "core/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/rig.h"

namespace balanz::core {
namespace {

using namespace std::literals;

class SettingsFile : public ::testing::Test {
 protected:
  void Write(std::string_view bytes) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read() const {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(path_, text));
    return text;
  }
  /* The settings the program starts with when the file holds these bytes. */
  Settings Loaded(std::string_view bytes) {
    Write(bytes);
    Settings s;
    LoadSettings(path_, s);
    ApplySettingRanges(s);
    return s;
  }

  test::TempDir tmp_;
  std::filesystem::path path_ = tmp_.path() / "balanz.ini";
};

TEST_F(SettingsFile, EachLineAndWhatItSets) {
  const std::string forty(40, 'x');
  struct Case {
    std::string line;
    Settings expected;
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case kCases[] = {
      {"memo limit=55", {}},
      {"memo limit=12.6", with([](Settings& s) { s.MemoLimit = 13; })},
      {"memo limit=abc", {}},
      {"Memo Limit=20", with([](Settings& s) { s.MemoLimit = 20; })},
      {"MEMO LIMIT= \t+20.4xyz", with([](Settings& s) { s.MemoLimit = 20; })},
      {"memo limit=12.5", with([](Settings& s) { s.MemoLimit = 12; })},
      {"memo limit=13.5", with([](Settings& s) { s.MemoLimit = 14; })},
      {"memo limit=12.50001", with([](Settings& s) { s.MemoLimit = 13; })},
      {"memo limit=9.5", with([](Settings& s) { s.MemoLimit = 10; })},
      {"memo limit=-20", {}},
      {"memo limit=65556", {}},
      {"memo limit=" + std::string(100000, '9'), {}},
      {"memo limit=0000000000000000000020", with([](Settings& s) { s.MemoLimit = 20; })},
      {"memo limit =20", {}},
      {"payed to limit=45", with([](Settings& s) { s.PayedToLimit = 45; })},
      {"PAYED TO LIMIT=50.49", with([](Settings& s) { s.PayedToLimit = 50; })},
      {"check view=memo", with([](Settings& s) { s.CheckView = "MEMO"; })},
      {"check view=memo ", {}},
      {"check view=pm", {}},
      {"Check View=p/m", with([](Settings& s) { s.CheckView = "P/M"; })},
      {"persistent passwords=no  ", with([](Settings& s) { s.PersistentPasswords = false; })},
      {"persistent passwords=No", with([](Settings& s) { s.PersistentPasswords = false; })},
      {"persistent passwords=off", {}},
      {"persistent passwords=no x", {}},
      {"LINE NUMBER 1=Household Account",
       with([](Settings& s) { s.BannerLines[0] = "      Household Account"; })},
      {"line number 5=" + forty, with([&](Settings& s) { s.BannerLines[4] = std::string(30, 'x'); })},
      {"line number 3=", with([](Settings& s) { s.BannerLines[2] = std::string(15, ' '); })},
      {"LINE NUMBER 6=Sixth", {}},
      {"LINE NUMBER 1", {}},
      {"", {}},
  };
  for (const auto& [line, expected] : kCases) EXPECT_EQ(Loaded(line + "\r\n"), expected) << line;
}

TEST_F(SettingsFile, LineEndsBlankLinesAndLaterLines) {
  Settings expected;
  expected.CheckView = "MEMO";
  expected.MemoLimit = 13;
  // CR LF, LF alone, CR alone, blank lines and no end on the last line all read alike
  EXPECT_EQ(Loaded("check view=memo\r\n\r\nmemo limit=12.6\r\n"), expected);
  EXPECT_EQ(Loaded("\ncheck view=memo\n\n\nmemo limit=12.6"), expected);
  EXPECT_EQ(Loaded("check view=memo\rmemo limit=12.6\r"), expected);
  EXPECT_EQ(Loaded("check view=p/m\r\nmemo limit=40\r\ncheck view=memo\nmemo limit=12.6\n"),
            expected);
}

TEST_F(SettingsFile, NoFileChangesNothingAndRangesStillApply) {
  Settings s;
  s.MemoLimit = 70;
  s.PayedToLimit = 9;
  s.CheckView = "memo";
  LoadSettings(tmp_.path() / "missing.ini", s);
  EXPECT_EQ(s.MemoLimit, 70);
  ApplySettingRanges(s);
  EXPECT_EQ(s, Settings{});
}

TEST_F(SettingsFile, GarbageAndBinaryBytesDoNotHurt) {
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 151 + i / 256) & 0xFF);
  bytes += "\r\nmemo limit=\xFF" "20\r\nmemo limit=\x00" "44\r\npayed to limit=44\r\n"sv;
  bytes += "\0\0\0\r\ncheck view=p/m\xE9\r\n"sv;
  bytes += "LINE NUMBER 2=" + std::string(1 << 20, '\x80');
  const Settings s = Loaded(bytes);
  EXPECT_EQ(s.MemoLimit, 30);
  EXPECT_EQ(s.PayedToLimit, 44);
  EXPECT_EQ(s.CheckView, "PAYED TO");
  EXPECT_EQ(s.BannerLines[1], std::string(30, '\x80'));
}

TEST_F(SettingsFile, SaveWritesCrLfLinesAndReadsBackTheSame) {
  Settings s;
  s.PersistentPasswords = false;
  s.MemoLimit = 12;
  s.PayedToLimit = 50;
  s.CheckView = "P/M";
  ASSERT_TRUE(SaveSettings(path_, s));
  EXPECT_EQ(Read(),
            "persistent passwords=no\r\nmemo limit=12\r\npayed to limit=50\r\ncheck view=P/M\r\n");
  Settings back;
  LoadSettings(path_, back);
  EXPECT_EQ(back, s);

  s.PersistentPasswords = true;
  ASSERT_TRUE(SaveSettings(path_, s));
  EXPECT_EQ(Read(),
            "persistent passwords=yes\r\nmemo limit=12\r\npayed to limit=50\r\ncheck view=P/M\r\n");
}

TEST_F(SettingsFile, SaveCarriesTheBannerLinesOverUnchanged) {
  Write("check view=memo\r\nline number 3=Joint Account\r\nmemo limit=22\nLine Number 1=  Mine  \n"
        "junk\r\nLINE NUMBER 9=kept too\r\n");
  Settings s = Loaded(Read());
  ASSERT_TRUE(SaveSettings(path_, s));
  EXPECT_EQ(Read(),
            "line number 3=Joint Account\r\nLine Number 1=  Mine  \r\nLINE NUMBER 9=kept too\r\n"
            "persistent passwords=yes\r\nmemo limit=22\r\npayed to limit=30\r\ncheck view=MEMO\r\n");
  Settings back;
  LoadSettings(path_, back);
  EXPECT_EQ(back, s);
}

TEST_F(SettingsFile, BeyondFiveBannerLinesSaveKeepsTheOnesThatDecideTheBanners) {
  Write("LINE NUMBER 1=old one\r\nLINE NUMBER 2=two\r\nLINE NUMBER 3=three\r\nLINE NUMBER 4=four\r\n"
        "LINE NUMBER 5=five\r\nLINE NUMBER 7=seven\r\nLINE NUMBER 1=new one\r\n");
  const Settings s = Loaded(Read());
  ASSERT_TRUE(SaveSettings(path_, s));
  EXPECT_EQ(Read(),
            "LINE NUMBER 2=two\r\nLINE NUMBER 3=three\r\nLINE NUMBER 4=four\r\nLINE NUMBER 5=five\r\n"
            "LINE NUMBER 1=new one\r\npersistent passwords=yes\r\nmemo limit=30\r\n"
            "payed to limit=30\r\ncheck view=PAYED TO\r\n");
  EXPECT_EQ(Loaded(Read()), s);
}

TEST_F(SettingsFile, AnOldFileThatCannotBeReadIsNotReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Write("LINE NUMBER 1=Household Account\r\n");
  std::filesystem::permissions(path_, std::filesystem::perms::none);
  EXPECT_FALSE(SaveSettings(path_, Settings{}));
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  EXPECT_EQ(Read(), "LINE NUMBER 1=Household Account\r\n");
}

}  // namespace
}  // namespace balanz::core
