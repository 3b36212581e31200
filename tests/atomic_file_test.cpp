// Whole-file replacement: at every step a failure or a kill leaves the old or the new content.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "tests/support/rig.h"

namespace balanz::core {
namespace {

std::string Read(const std::filesystem::path& p) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(p, s));
  return s;
}

int Entries(const std::filesystem::path& dir) {
  int n = 0;
  for (auto it = std::filesystem::directory_iterator(dir); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

TEST(AtomicFile, AFailureAtAnyStepLeavesTheOldContentAndNoLeftovers) {
  constexpr WriteStep kSteps[] = {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename};
  for (WriteStep failing : kSteps) {
    test::TempDir dir;
    const auto path = dir.path() / "balanz.dat";
    std::ofstream(path, std::ios::binary) << "old content";
    SetWriteFaultHook([failing](WriteStep s) { return s == failing ? ENOSPC : 0; });
    const FileResult r = ReplaceFileAtomically(path, "new content");
    SetWriteFaultHook(nullptr);
    EXPECT_FALSE(r) << static_cast<int>(failing);
    EXPECT_EQ(r.error, std::strerror(ENOSPC));
    EXPECT_EQ(Read(path), "old content");
    EXPECT_EQ(Entries(dir.path()), 1) << "a temporary copy was left behind";
  }
}

// Content given piece by piece: stopped between pieces, or a piece that cannot be made (out of
// memory), the replacement is given up with the old file and no temporary copy left.
TEST(AtomicFile, PiecesGivenUpLeaveTheOldContentAndNoLeftovers) {
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  std::ofstream(path, std::ios::binary) << "old content";
  int given = 0;
  const PieceSource twoPieces = [&]() -> std::string_view { return ++given <= 2 ? "piece" : ""; };
  EXPECT_FALSE(ReplaceFileAtomically(path, twoPieces, [] { return false; }));
  EXPECT_EQ(Read(path), "old content");
  EXPECT_EQ(Entries(dir.path()), 1) << "a temporary copy was left behind";

  const PieceSource failing = []() -> std::string_view { throw std::bad_alloc(); };
  EXPECT_THROW((void)ReplaceFileAtomically(path, failing, {}), std::bad_alloc);
  EXPECT_EQ(Read(path), "old content");
  EXPECT_EQ(Entries(dir.path()), 1) << "a temporary copy was left behind";

  given = 0;
  ASSERT_TRUE(ReplaceFileAtomically(path, twoPieces, [] { return true; }));
  EXPECT_EQ(Read(path), "piecepiece");
}

TEST(AtomicFile, AFailedFolderFlushStillLeavesTheNewContent) {
  test::TempDir dir;
  const auto path = dir.path() / "x";
  SetWriteFaultHook([](WriteStep s) { return s == WriteStep::SyncDir ? EIO : 0; });
  EXPECT_TRUE(ReplaceFileAtomically(path, "new"));
  SetWriteFaultHook(nullptr);
  EXPECT_EQ(Read(path), "new");
}

TEST(AtomicFile, FilesReplacedTogetherHaveEachFolderFlushedOnceAfterTheLastRename) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "other");
  std::vector<WriteStep> steps;
  SetWriteFaultHook([&](WriteStep s) {
    steps.push_back(s);
    return 0;
  });
  std::size_t beforeFlush = 0;
  {
    GroupedFolderFlush flush;
    EXPECT_TRUE(ReplaceFileAtomically(dir.path() / "a", "1"));
    EXPECT_TRUE(ReplaceFileAtomically(dir.path() / "other" / "b", "2"));
    EXPECT_TRUE(ReplaceFileAtomically(dir.path() / "a.state", "3"));
    beforeFlush = static_cast<std::size_t>(std::count(steps.begin(), steps.end(), WriteStep::SyncDir));
  }
  const auto flushes = static_cast<std::size_t>(std::count(steps.begin(), steps.end(), WriteStep::SyncDir));
  // Outside a group a replacement flushes its folder at once again.
  EXPECT_TRUE(ReplaceFileAtomically(dir.path() / "a", "4"));
  SetWriteFaultHook(nullptr);
  EXPECT_EQ(beforeFlush, 0u);
  EXPECT_EQ(flushes, 2u);  // the two folders, once each
  EXPECT_EQ(std::count(steps.begin(), steps.end(), WriteStep::SyncDir), 3);
  EXPECT_EQ(steps.back(), WriteStep::SyncDir);
  EXPECT_EQ(Read(dir.path() / "a"), "4");
  EXPECT_EQ(Read(dir.path() / "other" / "b"), "2");
  EXPECT_EQ(Read(dir.path() / "a.state"), "3");
}

TEST(AtomicFile, KeepsTheModeAndCreatesNewFilesWithTheGivenOne) {
  test::TempDir dir;
  const auto path = dir.path() / "x";
  ASSERT_TRUE(ReplaceFileAtomically(path, "a", 0640));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ::chmod(path.c_str(), 0751);
  ASSERT_TRUE(ReplaceFileAtomically(path, "b"));
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u);
}

TEST(AtomicFile, StaleCopiesOfFilesInSeveralFoldersGoWithEachFolderReadOnce) {
  test::TempDir dir;
  const auto one = dir.path() / "one", two = dir.path() / "two";
  std::filesystem::create_directories(one);
  std::filesystem::create_directories(two);
  for (const auto& copy : {one / ".a.dat.new-Ab12Cd", one / ".c.ini.new-Q1w2E3", two / ".b.pwd.new-R5t6Y7"})
    std::ofstream(copy) << "half-written";
  std::ofstream(one / ".b.pwd.new-Zz9Zz9") << "another file's copy";  // b lies in the other folder
  // c is reached through a link in the other folder: its copies are beside the file itself.
  std::filesystem::create_symlink(one / "c.ini", two / "c.ini");
  RemoveStaleCopies({one / "a.dat", two / "b.pwd", two / "c.ini"});
  EXPECT_EQ(Entries(one), 1);
  EXPECT_TRUE(std::filesystem::exists(one / ".b.pwd.new-Zz9Zz9"));
  EXPECT_EQ(Entries(two), 1);  // the link
}

TEST(AtomicFile, AKilledWriterNeverLeavesAMixture) {
  // A child rewrites the file over and over with one of two large contents; it is killed at
  // moments spread over its work. Whatever the moment, the file holds one content whole.
  test::TempDir dir;
  const auto path = dir.path() / "balanz.dat";
  const std::string a(176000, 'a'), b(88000, 'b');
  ASSERT_TRUE(ReplaceFileAtomically(path, a));
  int kills = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) (void)ReplaceFileAtomically(path, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300 + 97 * round));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ++kills;
    const std::string now = Read(path);
    ASSERT_TRUE(now == a || now == b) << "after kill " << kills << " the file holds " << now.size() << " bytes";
  }
  EXPECT_EQ(kills, 40);
  RemoveStaleCopies({path});  // what the next start does under the data file's lock
  EXPECT_EQ(Entries(dir.path()), 1);
}

}  // namespace
}  // namespace balanz::core
