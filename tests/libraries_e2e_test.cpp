// The built program loads libcrypto, the OFX library and the spooler's library only when it needs
// them, and tells the user when one of them cannot be loaded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/password.h"
#include "core/record.h"
#include "tests/password_fixture.h"
#include "tests/support/captured.h"
#include "tests/support/pty_harness.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

namespace fs = std::filesystem;

TEST(LibrariesE2E, AnImportWithoutTheOfxLibraryNamesThePackageToInstall) {
  // Under the names the program loads libraries by, files that are no libraries.
  test::TempDir tmp;
  fs::create_directories(tmp.path() / "libs");
  for (const char* name : {"libofx.so.7", "libofx.so.8", "libofx.so.6"}) std::ofstream(tmp.path() / "libs" / name);
  fs::copy_file(BALANZ_BINARY, tmp.path() / "balanz");
  fs::copy_file(fs::path(BALANZ_SOURCE_DIR) / "tests/fuzz/corpus/import_ofx_fuzz/sgml102.ofx", tmp.path() / "stmt.ofx");
  std::ofstream(tmp.path() / "balanz.dat");  // an empty checkbook
  ::setenv("LD_LIBRARY_PATH", (tmp.path() / "libs").c_str(), 1);
  const test::Captured r = test::RunCaptured(tmp.path() / "balanz", {"import", (tmp.path() / "stmt.ofx").string()});
  ::unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the OFX library cannot be loaded (libofx.so."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(", from the Debian package libofx"), std::string::npos) << r.err;
  EXPECT_EQ(fs::file_size(tmp.path() / "balanz.dat"), 0u) << "nothing imported";
}

#ifdef BALANZ_HAVE_VTERM

bool ShowsRegister(pty::VirtualTerminal& t) {
  return t.TextAt(1, 34, 13) == " BALANZ! 3.1 " && t.TextAt(11, 26, 28) != "┌──────────────────────────┐";
}
bool ShowsPrompt(pty::VirtualTerminal& t) { return t.TextAt(12, 27, 27) == "│ Enter Password ________ │"; }
bool Shows(pty::VirtualTerminal& t, const std::string& text) { return t.Dump().find(text) != std::string::npos; }

/* The shared libraries mapped into a running process. */
std::string Mappings(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(LibrariesE2E, AStartWithoutPasswordOrPrintingLoadsNeither) {
  pty::PtyHarness h;
  h.Start();
  ASSERT_TRUE(h.WaitFor([&] { return ShowsRegister(h.Term()); })) << h.Term().Dump();
  const std::string maps = Mappings(h.Pid());
  ASSERT_NE(maps.find("libc.so"), std::string::npos) << maps;
  EXPECT_EQ(maps.find("libcrypto"), std::string::npos) << maps;
  EXPECT_EQ(maps.find("libcups"), std::string::npos) << maps;
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
}

/* A program whose folder holds one entry, and which finds, under the names it loads libcrypto and
 * the spooler's library by, files that are no libraries. */
struct BrokenLibraries {
  BrokenLibraries() : h(Options()) {
    fs::create_directories(libs);
    std::ofstream(libs / BALANZ_CRYPTO_LIBRARY);
#if BALANZ_HAVE_CUPS
    std::ofstream(libs / BALANZ_CUPS_LIBRARY);
#endif
    std::ofstream data(h.Folder() / "balanz.dat", std::ios::binary);
    const core::RecordBytes bytes = core::EncodeRecord(test::Check(101, "Acme", "03-14-1994", 25000));
    data.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  pty::PtyOptions Options() {
    pty::PtyOptions o;
    o.run = [this] {
      ::setenv("LD_LIBRARY_PATH", libs.c_str(), 1);
      const std::string program = h.Program().string();
      char arg0[] = "balanz";
      char* argv[] = {arg0, nullptr};
      ::execv(program.c_str(), argv);
      return 127;
    };
    return o;
  }
  pty::PtyHarness h;
  const fs::path libs = h.Folder() / "libs";
};

TEST(LibrariesE2E, WithoutLibcryptoThePromptSaysThePasswordCannotBeChecked) {
  BrokenLibraries b;
  ASSERT_TRUE(core::WritePasswordRecord(b.h.Program(), test::kAbc));
  b.h.Start();
  pty::VirtualTerminal& t = b.h.Term();
  ASSERT_TRUE(b.h.WaitFor([&] { return ShowsPrompt(t); })) << t.Dump();
  b.h.Send("abc\r");
  ASSERT_TRUE(b.h.WaitFor([&] { return Shows(t, "Attention!") && Shows(t, "The password cannot be"); })) << t.Dump();
  ASSERT_TRUE(b.h.WaitForKeyWait());  // the box drops keys typed before it is up
  b.h.Send("x");
  const std::string blankRow(80, ' ');  // the prompt's blank top row
  ASSERT_TRUE(b.h.WaitFor([&] { return ShowsPrompt(t) && !Shows(t, "Attention!") && t.Shows({{1, 1, blankRow}}); }))
      << t.Dump();
  b.h.Send("\x1b");
  EXPECT_EQ(b.h.WaitExit(), 0);
}

TEST(LibrariesE2E, WithoutTheLibrariesNoPasswordIsSetAndTheQueueIsNotReady) {
  BrokenLibraries b;
  const std::string built = test::ReadAll(b.h.Program());
  b.h.Start();
  pty::VirtualTerminal& t = b.h.Term();
  ASSERT_TRUE(b.h.WaitFor([&] { return ShowsRegister(t); })) << t.Dump();
  b.h.Send("\x1b[21;3~");  // Alt+F10
  ASSERT_TRUE(b.h.WaitForText(12, 26, "│ Enter  Password ________ │")) << t.Dump();
  b.h.Send("abc\r");
  ASSERT_TRUE(b.h.WaitForText(12, 26, "│ Verify Password ________ │")) << t.Dump();
  b.h.Send("abc\r");
  ASSERT_TRUE(b.h.WaitFor([&] { return Shows(t, "Attention!") && Shows(t, "The password was not"); })) << t.Dump();
  ASSERT_TRUE(b.h.WaitForKeyWait());  // the box drops keys typed before it is up
  b.h.Send("x");
  ASSERT_TRUE(b.h.WaitFor([&] { return ShowsRegister(t) && !Shows(t, "Attention!"); })) << t.Dump();
  EXPECT_EQ(test::ReadAll(b.h.Program()), built);

  b.h.Send("/\x1b[C\x1b[C\x1b[CC");  // Reports, Checkbook Register
  ASSERT_TRUE(b.h.WaitFor([&] { return Shows(t, "Entry Number To Begin With"); })) << t.Dump();
  b.h.Send("\r");
  ASSERT_TRUE(b.h.WaitFor([&] { return Shows(t, "Printer Error, Abort or Retry (A/R)?"); })) << t.Dump();
  b.h.Send("a");
#if BALANZ_HAVE_CUPS
  // Given up, the report says why no queue was ready and which package brings the library.
  ASSERT_TRUE(b.h.WaitFor([&] {
    return Shows(t, "Attention!") && Shows(t, "the spooler's library") && Shows(t, "cannot be loaded");
  })) << t.Dump();
  EXPECT_TRUE(Shows(t, "The register report did not")) << t.Dump();
  if (*BALANZ_CUPS_PACKAGE) {
    EXPECT_TRUE(Shows(t, "package " BALANZ_CUPS_PACKAGE ")")) << t.Dump();
  }
  ASSERT_TRUE(b.h.WaitForKeyWait());
  b.h.Send("x");
#endif
  ASSERT_TRUE(b.h.WaitFor([&] { return ShowsRegister(t) && !Shows(t, "Printer Error") && !Shows(t, "Attention!"); }))
      << t.Dump();
  b.h.Send("\x1b");
  EXPECT_EQ(b.h.WaitExit(), 0);
}

}  // namespace
#endif

}  // namespace balanz
