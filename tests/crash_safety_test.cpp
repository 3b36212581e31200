// Every change of a file, killed or failing at each step of its write: the file then holds exactly
// its old or its new content, and a failure is told, never passed off as success.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

using core::WriteStep;
using test::TestRig;

constexpr WriteStep kSteps[] = {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename,
                                WriteStep::SyncDir};

/* One change the user makes, and the file it changes. */
struct Operation {
  const char* name;
  const char* keys;
  std::function<std::filesystem::path(const TestRig&)> file;
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> ops = {
      {"add", "<F2><Enter>Pay<Enter>12.50<Enter>", [](const TestRig& r) { return r.paths.data; }},
      {"edit", "<Enter><Enter>Changed<Enter><Enter>", [](const TestRig& r) { return r.paths.data; }},
      {"delete", "<Home><Del>y", [](const TestRig& r) { return r.paths.data; }},
      {"settings", "<Alt+F2><Down><Down><Down><Enter><Down><Enter>", [](const TestRig& r) { return r.paths.settings; }},
      {"sort", "/<Right><Right><Right><Right>sy", [](const TestRig& r) { return r.paths.data; }},
      {"password", "<Alt+F10>abc<Enter>abc<Enter>", [](const TestRig& r) { return r.paths.program; }},
  };
  return ops;
}

void Prepare(TestRig& rig) {
  rig.WriteRecords({test::Deposit("03-05-1994", 100000, "Salary"), test::Check(101, "Acme", "03-02-1994", 2500, "Rent"),
                    test::ATM("03-03-1994", 4000)});
  rig.WriteSettings("memo limit=20\r\n");
}

/* The file's content after the operation ran to its end undisturbed. */
std::string NewContent(const Operation& op) {
  TestRig rig;
  Prepare(rig);
  rig.Keys(op.keys);
  EXPECT_EQ(rig.Run(), 0);
  return rig.ReadFile(op.file(rig));
}

TEST(CrashSafety, AKillAtEveryStepOfEveryWriteLeavesTheOldOrTheNewFile) {
  int crashPoints = 0;
  for (const Operation& op : Operations()) {
    const std::string fresh = NewContent(op);
    for (WriteStep step : kSteps) {
      TestRig rig;
      Prepare(rig);
      const std::string old = rig.ReadFile(op.file(rig));
      ASSERT_NE(old, fresh) << op.name;
      rig.Keys(op.keys);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        core::SetWriteFaultHook([step](WriteStep s) {
          if (s == step) ::raise(SIGKILL);
          return 0;
        });
        rig.Run();
        ::_exit(3);  // the write never reached the step
      }
      int status = 0;
      ::waitpid(pid, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status)) << op.name << " step " << static_cast<int>(step);
      const std::string now = rig.ReadFile(op.file(rig));
      if (step == WriteStep::SyncDir) {
        EXPECT_EQ(now, fresh) << op.name << ": killed after the rename";
      } else {
        EXPECT_EQ(now, old) << op.name << " killed at step " << static_cast<int>(step);
      }
      ++crashPoints;
    }
  }
  EXPECT_EQ(crashPoints, 30);
}

TEST(CrashSafety, AFailedWriteLeavesTheFileAndSaysSo) {
  for (const Operation& op : Operations()) {
    for (WriteStep step : {WriteStep::Create, WriteStep::Write, WriteStep::Sync, WriteStep::Rename}) {
      TestRig rig;
      Prepare(rig);
      const std::string old = rig.ReadFile(op.file(rig));
      core::SetWriteFaultHook([step](WriteStep s) { return s == step ? ENOSPC : 0; });
      rig.Keys(std::string(op.keys) + "<Idle><Snap:told>");
      rig.Run();
      core::SetWriteFaultHook(nullptr);
      EXPECT_EQ(rig.ReadFile(op.file(rig)), old) << op.name;
      ASSERT_TRUE(rig.snaps.count("told")) << op.name;
      EXPECT_NE(rig.Snap("told").TextDump().find("Attention!"), std::string::npos)
          << op.name << " step " << static_cast<int>(step) << "\n" << test::ScreenDump(rig.Snap("told"));
    }
  }
}

TEST(CrashSafety, AFullFileSystemRefusesTheNewEntry) {
  // A real limit on file size (as a full disk gives): the kernel refuses the write itself.
  TestRig rig;
  Prepare(rig);
  const std::string old = rig.DataBytes();
  rig.Keys("<F2><Enter>Pay<Enter>12.50<Enter><Idle><Snap:told><Esc><Idle><Snap:after>");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{old.size() + 40, old.size() + 40};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    rig.Run();
    const bool told = rig.snaps.count("told") && rig.Snap("told").TextDump().find("Attention!") != std::string::npos;
    const bool unchanged = rig.snaps.count("after") && rig.Snap("after").RowText(7).find("3") != std::string::npos;
    ::_exit(told && unchanged ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not shown, or the register changed";
  EXPECT_EQ(rig.DataBytes(), old);
}

}  // namespace
}  // namespace balanz
