#include "exchange/private_temp.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/import_folders.h"

namespace balanz::exchange {
namespace {

namespace fs = std::filesystem;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The private folder, open, while it exists: the signal handler then removes it (by its name in
// its open parent folder).
volatile sig_atomic_t gFolderFd = -1;
int gParentFd = -1;
char gFolderName[64];
struct sigaction gSaved[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int sig) {
  const int fd = gFolderFd;
  if (fd >= 0) {
    gFolderFd = -1;
    core::RemoveFolderTree(gParentFd, gFolderName);
  }
  // Ended as the signal would have ended it.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The base folder made or checked: a folder of the user's own that nobody else may enter.
std::string MakeBase(const fs::path& base) {
  std::error_code ec;
  fs::create_directories(base.parent_path(), ec);
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  struct stat st {};
  if (::lstat(base.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return "it is not a folder of the user's own";
  if ((st.st_mode & 077) != 0 && ::chmod(base.c_str(), 0700) != 0) return std::strerror(errno);
  return {};
}

}  // namespace

PrivateTempFolder::PrivateTempFolder() {
  fs::path base;
  for (const fs::path& candidate : core::ImportFolderPlaces()) {
    std::string why = MakeBase(candidate);
    if (why.empty()) {
      base = candidate;
      break;
    }
    if (error_.empty()) error_ = "cannot use the private folder " + candidate.string() + ": " + why;
  }
  if (base.empty()) return;
  error_.clear();
  core::RemoveEndedImportFolders(base);
  std::string templ =
      (base / (std::string(core::kImportFolderPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) {
    error_ = "cannot make a private folder in " + base.string() + ": " + std::strerror(errno);
    return;
  }
  path_ = templ;
  made_ = true;
  std::snprintf(gFolderName, sizeof gFolderName, "%s", path_.filename().c_str());
  gParentFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  gFolderFd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &sa, &gSaved[i]);
  if (const char* t = std::getenv("TMPDIR")) savedTmpdir_ = t;
  ::setenv("TMPDIR", path_.c_str(), 1);
}

PrivateTempFolder::~PrivateTempFolder() {
  if (!made_) return;
  if (savedTmpdir_) ::setenv("TMPDIR", savedTmpdir_->c_str(), 1);
  else ::unsetenv("TMPDIR");
  const int fd = gFolderFd;
  gFolderFd = -1;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &gSaved[i], nullptr);
  if (fd >= 0) {
    core::RemoveFolderTree(gParentFd, gFolderName);
    ::close(fd);
  }
  if (gParentFd >= 0) ::close(gParentFd);
  gParentFd = -1;
  std::error_code ec;
  fs::remove_all(path_, ec);  // whatever the open folder could not show
}

}  // namespace balanz::exchange
