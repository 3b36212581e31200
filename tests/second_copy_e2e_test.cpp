// Only one copy of the program may have a checkbook open.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/pty_harness.h"

namespace balanz {
namespace {

struct Result {
  int status = -1;
  std::string out, err;
};

/* Runs a program with its standard output and error on pipes, no terminal. */
Result RunCaptured(const std::filesystem::path& program) {
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Result r;
  auto drain = [](int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  };
  drain(outPipe[0], r.out);
  drain(errPipe[0], r.err);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST(SecondCopy, IsRefusedAtOnceAndTheFirstGoesOn) {
#ifndef BALANZ_HAVE_VTERM
  GTEST_SKIP() << "libvterm is not installed";
#else
  pty::PtyHarness first;
  first.Start();
  ASSERT_TRUE(first.WaitForText(1, 34, " BALANZ! 3.1 ")) << first.Term().Dump();

  const Result second = RunCaptured(first.Program());
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(second.out.empty()) << "the second copy wrote to the terminal";
  EXPECT_NE(second.err.find((first.Folder() / "balanz.dat").string()), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("in use by another copy"), std::string::npos) << second.err;

  first.Send("\x1b");  // the first copy still answers, and ends normally
  EXPECT_EQ(first.WaitExit(), 0);
  const Result after = RunCaptured(first.Program());  // free again: no terminal, so it fails later
  EXPECT_EQ(after.err.find("in use"), std::string::npos) << after.err;
#endif
}

}  // namespace
}  // namespace balanz
