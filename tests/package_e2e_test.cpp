// The Debian package: built by CPack and accepted by lintian, then installed with apt on a bare
// Debian root made for the test (debootstrap's minbase: none of the libraries the program loads),
// run there by an ordinary user whose checkbook lands in that user's data folder, who imports a
// bank statement and, the print spooler's library being only recommended, is told which package
// to install to print; purged again, the user's data kept. Where no bare root can be made (no
// debootstrap, no network to the mirror) the test says why, lets apt's resolver show what the
// package brings to a machine without packages, and installs it into this machine instead. It
// installs packages, so it needs root and is skipped otherwise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/record.h"
#include "tests/password_fixture.h"
#include "tests/support/pty_harness.h"
#include "tests/support/rig.h"

namespace balanz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "balanz-test";
// The longest a bare root may take to make (it takes about half a minute from a near mirror).
constexpr int kRootSeconds = 150;

/* Runs a shell command; its exit status, with standard output and error in *out. */
int Shell(const std::string& command, std::string* out = nullptr) {
  std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  std::array<char, 4096> buf;
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) text.append(buf.data(), n);
  const int status = ::pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* Holds dpkg's front-end lock, waiting for apt or dpkg run by anyone else to finish, and one lock
 * of these tests' own so that two runs never install at once. dpkg runs under it with
 * DPKG_FRONTEND_LOCKED set, as a package manager runs it. */
class DpkgLock {
 public:
  DpkgLock() {
    // The system's folder for locks, so that the temporary folder keeps nothing of these tests.
    const char* path = fs::is_directory("/run/lock") ? "/run/lock/balanz-package-test.lock" : "/tmp/balanz-package-test.lock";
    own_ = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (own_ >= 0) ::flock(own_, LOCK_EX);
    frontend_ = ::open("/var/lib/dpkg/lock-frontend", O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (frontend_ >= 0) locked_ = ::fcntl(frontend_, F_SETLKW, &fl) == 0;
  }
  ~DpkgLock() {
    if (frontend_ >= 0) ::close(frontend_);
    if (own_ >= 0) ::close(own_);
  }
  bool Locked() const { return locked_; }

 private:
  int own_ = -1, frontend_ = -1;
  bool locked_ = false;
};

int Dpkg(const std::string& args, std::string* out) { return Shell("DPKG_FRONTEND_LOCKED=1 dpkg " + args, out); }

bool Installed() {
  return Shell("dpkg-query -W -f='${Status}' balanz 2>/dev/null | grep -q 'install ok installed'") == 0;
}

/* Gives the calling child mounts of its own, so that whatever it or its programs mount ends with
 * it however the test ends, and with a root, /proc mounted there and the root made its /. Only in
 * a child, before its exec. */
bool EnterRoot(const fs::path& root) {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (root.empty()) return true;
  const std::string proc = (root / "proc").string();
  return ::mount("proc", proc.c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0 &&
         ::chroot(root.c_str()) == 0 && ::chdir("/") == 0;
}

/* Who runs a command, and where: this machine (no root) or the bare root. */
struct Runner {
  fs::path root;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home = "/root";
};

/* Runs the command as the runner says, with no terminal and standard input from /dev/null; its
 * exit status, with standard output and error in *out. */
int Run(const Runner& r, std::vector<std::string> args, std::string* out = nullptr) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string homeVar = "HOME=" + r.home, pathVar = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  std::string frontend = "DEBIAN_FRONTEND=noninteractive";
  char* envp[] = {homeVar.data(), pathVar.data(), frontend.data(), nullptr};
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0), ::dup2(pipeFds[1], 1), ::dup2(pipeFds[1], 2);
    ::close(pipeFds[0]);
    if (!EnterRoot(r.root)) ::_exit(125);
    if (::setgroups(0, nullptr) != 0 || ::setgid(r.gid) != 0 || ::setuid(r.uid) != 0 || ::chdir(r.home.c_str()) != 0)
      ::_exit(126);
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/* The first line of a command's output, without its line end. */
std::string FirstLine(const std::string& command) {
  std::string out;
  if (Shell(command, &out) != 0) return {};
  return out.substr(0, out.find('\n'));
}

/* The mount points at or under the folder. */
std::vector<std::string> MountsUnder(const fs::path& folder) {
  std::vector<std::string> found;
  std::ifstream mounts("/proc/self/mounts");
  const std::string prefix = folder.string();
  for (std::string device, point, rest; mounts >> device >> point && std::getline(mounts, rest);)
    if (point == prefix || point.starts_with(prefix + "/")) found.push_back(point);
  return found;
}

/* Whether debootstrap's or apt's output says that packages could not be downloaded. */
bool LostTheMirror(const std::string& log) {
  for (const char* sign : {"Couldn't download", "Failed getting release", "Failed to fetch", "Unable to fetch"})
    if (log.find(sign) != std::string::npos) return true;
  return false;
}

/* A bare Debian root of this machine's release, made with debootstrap's minbase variant from the
 * Debian mirror this machine's apt reads. When none can be made, WhyNot says why (no debootstrap,
 * no such mirror, no network to it); Failure says why making one failed once the mirror answered.
 * Every mount made for it lives in a mount namespace of the child that made it; the destructor
 * makes sure none is left before its folder goes. */
class BareRoot {
 public:
  explicit BareRoot(fs::path path) : path_(std::move(path)) {
    std::string log;
    const std::string debootstrap = FirstLine("command -v debootstrap");
    if (debootstrap.empty()) {
      whyNot_ = "debootstrap is missing";
      return;
    }
    const std::string codename = FirstLine(". /etc/os-release && echo \"$VERSION_CODENAME\"");
    const std::string mirror = codename.empty() ? std::string()
                                                : FirstLine("apt-get indextargets --format '$(REPO_URI)' "
                                                            "'Created-By: Packages' 'Origin: Debian' "
                                                            "'Component: main' 'Codename: " + codename + "'");
    if (mirror.empty()) {
      whyNot_ = "this machine's apt reads no Debian mirror of its release";
      return;
    }
    const fs::path release = path_.parent_path() / "Release";
    if (Shell("/usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 download-file '" + mirror + "dists/" + codename +
                  "/Release' '" + release.string() + "'",
              &log) != 0) {
      // apt's first error line says why ("Failed to fetch ... Temporary failure resolving ...").
      std::string why = log;
      if (const std::size_t e = ("\n" + log).find("\nE: "); e != std::string::npos)
        why = log.substr(e + 3, log.find('\n', e) - e - 3);
      whyNot_ = "the mirror " + mirror + " cannot be reached: " + why;
      return;
    }
    fs::remove(release);
    if (Run({}, {"/bin/true"}) == 125) {
      whyNot_ = "no mount namespace can be made here";
      return;
    }
    const auto begin = std::chrono::steady_clock::now();
    // Bounded well inside the test's time-out, so that the test ends (and cleans up) by itself.
    const int made = Run({}, {"/usr/bin/timeout", "-k", "10", std::to_string(kRootSeconds), debootstrap,
                              "--variant=minbase", codename, path_.string(), mirror},
                         &log);
    if (made != 0) {
      // The mirror going away halfway, or too slow to make the root in time, is no fault of the package.
      if (made == 124 || made == 137)
        whyNot_ = "the mirror " + mirror + " did not give a root within " + std::to_string(kRootSeconds) + " s";
      else if (LostTheMirror(log))
        whyNot_ = "the mirror " + mirror + " stopped answering while the root was made";
      else
        failure_ = "debootstrap failed:\n" + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
      return;
    }
    seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    made_ = true;
  }
  ~BareRoot() {
    for (const std::string& point : MountsUnder(path_)) {
      ADD_FAILURE() << "left mounted: " << point;
      ::umount2(point.c_str(), MNT_DETACH);
    }
  }
  BareRoot(const BareRoot&) = delete;
  BareRoot& operator=(const BareRoot&) = delete;

  bool Made() const { return made_; }
  const std::string& WhyNot() const { return whyNot_; }
  const std::string& Failure() const { return failure_; }
  const fs::path& Path() const { return path_; }
  double Seconds() const { return seconds_; }

 private:
  fs::path path_;
  bool made_ = false;
  double seconds_ = 0;
  std::string whyNot_, failure_;
};

/* The ordinary user of this machine the installed program runs as, made when missing. */
const passwd* OrdinaryUser() {
  if (!::getpwnam(kUser)) Shell(std::string("useradd --no-create-home --shell /usr/sbin/nologin ") + kUser);
  return ::getpwnam(kUser);
}

/* The user of the bare root's user database. */
std::optional<Runner> UserOfRoot(const fs::path& root, const char* name) {
  std::FILE* f = std::fopen((root / "etc/passwd").c_str(), "r");
  if (!f) return std::nullopt;
  std::optional<Runner> found;
  while (const passwd* p = ::fgetpwent(f))
    if (std::string(p->pw_name) == name) found = Runner{root, p->pw_uid, p->pw_gid, p->pw_dir};
  std::fclose(f);
  return found;
}

mode_t Mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool Shows(pty::VirtualTerminal& t, const std::string& text) { return t.Dump().find(text) != std::string::npos; }

/* The package installed where the user runs (a bare root or this machine), tried by the user: an
 * import before the register's first start is told what makes the checkbook, the first start
 * makes it in the user's data folder, an import fills it from a bank statement, and (without the
 * spooler's library) a printed report tells which package to install. */
void TryAsUser(const Runner& user, const fs::path& statementSource, bool withoutSpoolerLibrary) {
  const auto onHost = [&](const fs::path& p) { return user.root.empty() ? p : user.root / p.relative_path(); };
  std::string log;
  ASSERT_EQ(Run({user.root}, {"/usr/bin/balanz", "--version"}, &log), 0) << log;
  EXPECT_EQ(log, "balanz 3.1\n");
  for (const char* file : {"/usr/share/man/man1/balanz.1.gz", "/usr/share/doc/balanz/copyright",
                           "/usr/share/doc/balanz/README.md", "/usr/share/applications/balanz.desktop",
                           "/usr/share/bash-completion/completions/balanz",
                           "/usr/share/icons/hicolor/scalable/apps/balanz.svg"})
    EXPECT_TRUE(fs::exists(onHost(file))) << file;
  // The desktop entry starts the installed launcher.
  const std::string entry = test::ReadAll(onHost("/usr/share/applications/balanz.desktop"));
  EXPECT_NE(entry.find("\nExec=/usr/libexec/balanz/balanz-window\n"), std::string::npos) << entry;
  EXPECT_EQ(Mode(onHost("/usr/libexec/balanz/balanz-window")), 0755u);
  const std::string program = test::ReadAll(onHost("/usr/bin/balanz"));

  // A new user's import before the register ever started: told what makes the checkbook, and
  // nothing is made.
  const fs::path home = onHost(user.home);
  const fs::path statement = home / "stmt.ofx";
  fs::copy_file(statementSource, statement);
  ASSERT_EQ(::chown(statement.c_str(), user.uid, user.gid), 0);
  EXPECT_EQ(Run(user, {"/usr/bin/balanz", "import", "stmt.ofx"}, &log), 1) << log;
  EXPECT_EQ(log, "balanz: there is no checkbook at " + user.home +
                     "/.local/share/balanz/balanz.dat yet (the register makes it when it first starts);"
                     " nothing imported\n");
  EXPECT_FALSE(fs::exists(home / ".local" / "share" / "balanz"));

  pty::PtyOptions options;
  const std::string homeVar = "HOME=" + user.home;
  options.run = [&user, homeVar]() {
    if (!EnterRoot(user.root)) return 125;
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) return 126;
    ::putenv(const_cast<char*>(homeVar.c_str()));
    ::execl("/usr/bin/balanz", "balanz", static_cast<char*>(nullptr));
    return 127;
  };
  {
    pty::PtyHarness h(options);
    h.Start();
    ASSERT_TRUE(h.WaitForText(1, 34, " BALANZ! 3.1 ")) << h.Term().Dump();
    h.Send("\x1b");
    ASSERT_EQ(h.WaitExit(), 0);
  }

  const fs::path book = home / ".local" / "share" / "balanz" / "balanz.dat";
  struct stat st {};
  ASSERT_EQ(::stat(book.c_str(), &st), 0) << book;
  EXPECT_EQ(st.st_uid, user.uid);
  EXPECT_EQ(Mode(book.parent_path()), 0700u);
  EXPECT_EQ(Mode(home / ".config" / "balanz"), 0700u);
  EXPECT_FALSE(fs::exists(onHost("/usr/bin/balanz.dat")));

  // The user imports a bank statement: the OFX library came with the package.
  EXPECT_EQ(Run(user, {"/usr/bin/balanz", "import", "stmt.ofx"}, &log), 0) << log;
  EXPECT_NE(log.find("Imported 5 entries"), std::string::npos) << log;
  EXPECT_EQ(fs::file_size(book), 5 * core::kRecordSize);

  if (withoutSpoolerLibrary) {
    // The register report to the default queue: no queue is ready, and once the user gives up the
    // report says what to install.
    pty::PtyHarness h(options);
    h.Start();
    pty::VirtualTerminal& t = h.Term();
    ASSERT_TRUE(h.WaitForText(1, 34, " BALANZ! 3.1 ")) << t.Dump();
    h.Send("/\x1b[C\x1b[C\x1b[CC");  // Reports, Checkbook Register
    ASSERT_TRUE(h.WaitFor([&] { return Shows(t, "Entry Number To Begin With"); })) << t.Dump();
    h.Send("\r");
    ASSERT_TRUE(h.WaitFor([&] { return Shows(t, "Printer Error, Abort or Retry (A/R)?"); })) << t.Dump();
    h.Send("a");
    ASSERT_TRUE(h.WaitFor([&] { return Shows(t, "Attention!") && Shows(t, "cannot be loaded"); })) << t.Dump();
    EXPECT_TRUE(Shows(t, "(libcups.so.2, from the") && Shows(t, "Debian package libcups2)")) << t.Dump();
    ASSERT_TRUE(h.WaitForKeyWait());
    h.Send("x");
    ASSERT_TRUE(h.WaitFor([&] { return !Shows(t, "Attention!"); })) << t.Dump();
    h.Send("\x1b");
    ASSERT_EQ(h.WaitExit(), 0);
  }
  EXPECT_EQ(test::ReadAll(onHost("/usr/bin/balanz")), program) << "the installed program is never written";
}

/* The package again as version 3.1+later1, later.deb in the folder (with its unpacked files in
 * later/), for an upgrade; the shell's status, with its output in *log. */
int MakeLaterVersion(const fs::path& deb, const fs::path& folder, std::string* log) {
  const std::string unpacked = (folder / "later").string();
  return Shell("dpkg-deb -R '" + deb.string() + "' '" + unpacked + "' && sed -i 's/^Version: .*/&+later1/' '" +
                   unpacked + "/DEBIAN/control' && dpkg-deb -b --root-owner-group '" + unpacked + "' '" +
                   (folder / "later.deb").string() + "'",
               log);
}

/* On a bare root: apt brings what the package needs, the user tries it, and an upgrade and a purge
 * leave the user's data as it was. */
void TryOnBareRoot(const fs::path& root, const fs::path& deb, const fs::path& statement) {
  const Runner admin{root};
  std::string log;
  fs::copy_file(deb, root / "root" / deb.filename());
  const std::string inRoot = "/root/" + deb.filename().string();
  // The root has none of the libraries: apt would bring them, and the recommended one too.
  ASSERT_EQ(Run(admin, {"/usr/bin/apt-get", "-s", "install", inRoot}, &log), 0) << log;
  for (const char* package : {"Inst balanz ", "Inst libofx7 ", "Inst libssl3 ", "Inst libcups2 "})
    EXPECT_NE(log.find(package), std::string::npos) << package << "\n" << log;
  if (Run(admin, {"/usr/bin/apt-get", "install", "-y", "-q", "--no-install-recommends", inRoot}, &log) != 0) {
    if (LostTheMirror(log)) GTEST_SKIP() << "the mirror stopped answering during the install:\n" << log;
    FAIL() << log;
  }
  const std::string status = "${db:Status-Status} ${Package}\n";
  ASSERT_EQ(Run(admin, {"/usr/bin/dpkg-query", "-W", "-f", status, "libofx7", "libssl3"}, &log), 0) << log;
  EXPECT_EQ(log, "installed libofx7\ninstalled libssl3\n");
  Run(admin, {"/usr/bin/dpkg-query", "-W", "-f", "${db:Status-Status}", "libcups2"}, &log);
  ASSERT_NE(log, "installed") << "libcups2 came along";

  ASSERT_EQ(Run(admin, {"/usr/sbin/useradd", "--create-home", "--shell", "/bin/bash", kUser}, &log), 0) << log;
  const std::optional<Runner> user = UserOfRoot(root, kUser);
  ASSERT_TRUE(user.has_value());
  TryAsUser(*user, statement, true);

  // An upgrade to a later version of the package, then a purge: the user's files stay as they were.
  const fs::path folder = root / fs::path(user->home).relative_path() / ".local/share/balanz";
  const std::string kept = test::ReadAll(folder / "balanz.dat");
  const std::string keptStates = test::ReadAll(folder / "balanz.dat.state");
  ASSERT_EQ(MakeLaterVersion(deb, root / "root", &log), 0) << log;
  ASSERT_EQ(Run(admin, {"/usr/bin/apt-get", "install", "-y", "-q", "--no-install-recommends", "/root/later.deb"}, &log),
            0)
      << log;
  ASSERT_EQ(Run(admin, {"/usr/bin/dpkg-query", "-W", "-f", "${Version}", "balanz"}, &log), 0) << log;
  EXPECT_EQ(log, "3.1+later1");
  EXPECT_EQ(Run(*user, {"/usr/bin/balanz", "export"}, &log), 0) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6) << log;  // the header and the 5 entries
  ASSERT_EQ(Run(admin, {"/usr/bin/apt-get", "purge", "-y", "-q", "balanz"}, &log), 0) << log;
  EXPECT_FALSE(fs::exists(root / "usr/bin/balanz"));
  EXPECT_FALSE(fs::exists(root / "usr/share/applications/balanz.desktop"));
  EXPECT_EQ(test::ReadAll(folder / "balanz.dat"), kept) << "the upgrade and the purge keep the checkbook";
  EXPECT_EQ(test::ReadAll(folder / "balanz.dat.state"), keptStates) << "and its state file";
}

/* On this machine: apt's resolver, given an empty list of installed packages, shows what the
 * package brings to a machine without any; dpkg installs it here for the user to try, and removes
 * it again. */
void TryOnThisMachine(const fs::path& deb, const fs::path& folder, const fs::path& statement) {
  std::string log;
  {
    test::TempDir state;
    std::ofstream(state.path() / "status");
    ASSERT_EQ(Shell("apt-get -s -o Dir::State::status='" + (state.path() / "status").string() +
                        "' -o Debug::NoLocking=1 install '" + deb.string() + "'",
                    &log),
              0)
        << log;
    for (const char* package : {"Inst balanz ", "Inst libofx7 ", "Inst libssl3 ", "Inst libc6 "})
      EXPECT_NE(log.find(package), std::string::npos) << package << "\n" << log;
  }

  DpkgLock lock;
  ASSERT_TRUE(lock.Locked());
  if (Installed()) GTEST_SKIP() << "a balanz package is installed already; it is left alone";
  ASSERT_EQ(Dpkg("-i '" + deb.string() + "'", &log), 0) << log;
  struct Remove {
    ~Remove() {
      std::string out;
      EXPECT_EQ(Dpkg("-r balanz", &out), 0) << out;
      EXPECT_FALSE(fs::exists("/usr/bin/balanz"));
    }
  } remove;

  // An ordinary user with a home folder of its own, under a folder everyone may pass through.
  const passwd* user = OrdinaryUser();
  ASSERT_NE(user, nullptr);
  fs::permissions(folder, static_cast<fs::perms>(0711));
  const fs::path home = folder / "home";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), user->pw_uid, user->pw_gid), 0);
  TryAsUser(Runner{{}, user->pw_uid, user->pw_gid, home.string()}, statement, false);
}

TEST(Package, BuiltInstalledRunByAUserAndRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  for (const char* tool : {"cpack", "dpkg", "dpkg-shlibdeps", "lintian", "useradd"})
    if (Shell(std::string("command -v ") + tool + " >/dev/null") != 0) GTEST_SKIP() << tool << " is missing";

  test::TempDir tmp;
  std::string log;
  ASSERT_EQ(Shell("cd '" BALANZ_BUILD_DIR "' && cpack -G DEB -B '" + tmp.path().string() + "'", &log), 0) << log;
  const fs::path deb = tmp.path() / "balanz_3.1_amd64.deb";
  ASSERT_TRUE(fs::exists(deb)) << log;
  // lintian's working files go into this test's folder, which is removed at the end.
  const fs::path lintianTmp = tmp.path() / "lintian";
  fs::create_directory(lintianTmp);
  ASSERT_EQ(Shell("TMPDIR='" + lintianTmp.string() + "' lintian --tag-display-limit 0 -I '" + deb.string() + "'", &log), 0)
      << log;
  EXPECT_EQ(log.find("E: "), std::string::npos) << log;
  EXPECT_EQ(log.find("lacks-icon"), std::string::npos) << log;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer builds leave the hardening out
  EXPECT_EQ(log.find("hardening-no-"), std::string::npos) << log;
#endif

  const fs::path statement = fs::path(BALANZ_SOURCE_DIR) / "tests/fuzz/corpus/import_ofx_fuzz/sgml102.ofx";
  const fs::path rootFolder = tmp.path() / "bare";
  fs::create_directory(rootFolder);
  BareRoot bare(rootFolder / "root");
  ASSERT_TRUE(bare.Failure().empty()) << bare.Failure();
  if (bare.Made()) {
    std::cout << "The package is tried on a bare root (made in " << static_cast<int>(bare.Seconds()) << " s).\n";
    TryOnBareRoot(bare.Path(), deb, statement);
  } else {
    std::cout << "No bare root (" << bare.WhyNot() << "): the package is tried on this machine.\n";
    TryOnThisMachine(deb, tmp.path(), statement);
  }
}

}  // namespace
}  // namespace balanz
