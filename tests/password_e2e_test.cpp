// The password in the built program: the record in its initialised data, set through the dialog
// in a pseudo-terminal, asked for at the next start of that copy, and removed again.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/password_fixture.h"
#include "tests/support/pty_harness.h"

namespace balanz {
namespace {

namespace fs = std::filesystem;

using test::Count;
using test::kAbc;
using test::kMarker;
using test::kNoPassword;
using test::ReadAll;

/* The name of the ELF section that holds the file offset, "" when none does. */
std::string SectionAt(const std::string& elf, std::size_t offset, bool& writable) {
  if (elf.size() < sizeof(Elf64_Ehdr) || elf.compare(0, 4, ELFMAG) != 0 || elf[EI_CLASS] != ELFCLASS64) return {};
  Elf64_Ehdr eh;
  std::memcpy(&eh, elf.data(), sizeof eh);
  auto section = [&](std::size_t i) {
    Elf64_Shdr sh{};
    const std::size_t at = eh.e_shoff + i * eh.e_shentsize;
    if (at + sizeof sh <= elf.size()) std::memcpy(&sh, elf.data() + at, sizeof sh);
    return sh;
  };
  const Elf64_Shdr names = section(eh.e_shstrndx);
  for (std::size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sh = section(i);
    if (sh.sh_type == SHT_NOBITS || offset < sh.sh_offset || offset >= sh.sh_offset + sh.sh_size) continue;
    writable = (sh.sh_flags & SHF_WRITE) != 0;
    return std::string(elf.c_str() + names.sh_offset + sh.sh_name);
  }
  return {};
}

TEST(PasswordE2E, TheBuiltProgramHoldsTheRecordOnceInItsInitialisedData) {
  const std::string program = ReadAll(BALANZ_BINARY);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(Count(program, kNoPassword), 1u);
  EXPECT_EQ(Count(program, kMarker), 1u) << "the marker stands nowhere else";
  bool writable = false;
  EXPECT_EQ(SectionAt(program, program.find(kNoPassword), writable), ".data");
  EXPECT_TRUE(writable);
}

#ifdef BALANZ_HAVE_VTERM

constexpr const char* kAltF10 = "\x1b[21;3~";

bool ShowsPrompt(pty::VirtualTerminal& t);
/* The Register screen with no dialog over it. */
bool ShowsRegister(pty::VirtualTerminal& t) {
  return t.TextAt(1, 34, 13) == " BALANZ! 3.1 " && t.TextAt(11, 26, 28) != "┌──────────────────────────┐";
}
bool ShowsPrompt(pty::VirtualTerminal& t) { return t.TextAt(12, 27, 27) == "│ Enter Password ________ │"; }

/* A harness whose program file is a copy of another harness's program file. */
void UseProgramOf(const pty::PtyHarness& from, pty::PtyHarness& to) {
  fs::copy_file(from.Program(), to.Program(), fs::copy_options::overwrite_existing);
}

/* Sets the password through Alt+F10, typing the same text twice; waits until the file holds rec. */
void SetPassword(pty::PtyHarness& h, const std::string& typed, const std::string& rec) {
  pty::VirtualTerminal& t = h.Term();
  h.Send(kAltF10);
  ASSERT_TRUE(h.WaitForText(12, 26, "│ Enter  Password ________ │")) << t.Dump();
  h.Send(typed);
  std::string field;
  for (std::size_t i = 0; i < 8; ++i) field += i < typed.size() ? "█" : "_";
  ASSERT_TRUE(h.WaitForText(12, 44, field)) << t.Dump();
  h.Send("\r");
  ASSERT_TRUE(h.WaitForText(12, 26, "│ Verify Password ________ │")) << t.Dump();
  h.Send(typed + "\r");
  ASSERT_TRUE(h.WaitFor([&] { return ReadAll(h.Program()).find(rec) != std::string::npos && ShowsRegister(t); })) << t.Dump();
}

TEST(PasswordE2E, SetAskedAtTheNextStartAndRemoved) {
  const std::string built = ReadAll(BALANZ_BINARY);
  pty::PtyHarness setter;
  const fs::perms mode = fs::status(setter.Program()).permissions();
  setter.Start();
  ASSERT_TRUE(setter.WaitFor([&] { return ShowsRegister(setter.Term()); })) << setter.Term().Dump();
  SetPassword(setter, "abc", kAbc);
  setter.Send("\x1b");
  ASSERT_EQ(setter.WaitExit(), 0);

  const std::string stored = ReadAll(setter.Program());
  ASSERT_EQ(stored.size(), built.size());
  const std::size_t at = built.find(kNoPassword);
  EXPECT_EQ(stored.substr(at, kAbc.size()), kAbc);
  EXPECT_EQ(stored.substr(0, at) + kNoPassword + stored.substr(at + kAbc.size()), built) << "no other byte changed";
  EXPECT_EQ(Count(stored, kMarker), 1u);
  EXPECT_EQ(fs::status(setter.Program()).permissions(), mode);

  // The next start of that copy asks; wrong and empty passwords draw the box again; the letters in
  // another case open it; nothing typed twice removes the password.
  pty::PtyHarness user;
  UseProgramOf(setter, user);
  user.Start();
  pty::VirtualTerminal& t = user.Term();
  const std::string blankRow(80, ' ');
  ASSERT_TRUE(user.WaitFor([&] { return ShowsPrompt(t) && t.Shows({{1, 1, blankRow}, {25, 1, blankRow}}); }))
      << t.Dump();
  user.Send("xy");
  ASSERT_TRUE(user.WaitForText(12, 44, "██______")) << t.Dump();
  user.Send("\r");
  ASSERT_TRUE(user.WaitFor([&] { return ShowsPrompt(t); })) << t.Dump();
  user.Send("\r");  // nothing typed: asked again
  user.Send("x");
  ASSERT_TRUE(user.WaitForText(12, 44, "█_______")) << t.Dump();
  user.Send("\r");
  ASSERT_TRUE(user.WaitFor([&] { return ShowsPrompt(t); })) << t.Dump();
  user.Send("AbC\r");
  ASSERT_TRUE(user.WaitFor([&] { return ShowsRegister(t); })) << t.Dump();
  SetPassword(user, "", kNoPassword);
  user.Send("\x1b");
  ASSERT_EQ(user.WaitExit(), 0);
  EXPECT_EQ(ReadAll(user.Program()), built);

  pty::PtyHarness later;
  UseProgramOf(user, later);
  later.Start();
  ASSERT_TRUE(later.WaitFor([&] { return ShowsRegister(later.Term()); })) << later.Term().Dump();
  ASSERT_TRUE(later.WaitForKeyWait());
  EXPECT_FALSE(ShowsPrompt(later.Term())) << later.Term().Dump();
  later.Send("\x1b");
  EXPECT_EQ(later.WaitExit(), 0);
}

TEST(PasswordE2E, EscAtThePromptEndsTheProgram) {
  pty::PtyHarness setter;
  setter.Start();
  ASSERT_TRUE(setter.WaitFor([&] { return ShowsRegister(setter.Term()); })) << setter.Term().Dump();
  SetPassword(setter, "abc", kAbc);
  setter.Send("\x1b");
  ASSERT_EQ(setter.WaitExit(), 0);

  pty::PtyHarness user;
  UseProgramOf(setter, user);
  user.Start();
  ASSERT_TRUE(user.WaitFor([&] { return ShowsPrompt(user.Term()); })) << user.Term().Dump();
  user.Send("ab\x1b");
  EXPECT_EQ(user.WaitExit(), 0);
  EXPECT_EQ(ReadAll(user.Program()), ReadAll(setter.Program()));
}

#else

TEST(PasswordE2E, NeedsATerminalEmulator) { GTEST_SKIP() << "built without libvterm"; }

#endif

}  // namespace
}  // namespace balanz
