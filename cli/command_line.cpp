#include "cli/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <streambuf>

#include "cli/commands.h"
#include "encoding/visible.h"

// The plain start runs only what is here: the parser and the table of commands are in
// commands.cpp and help.cpp, which the program file holds after the register's code, so that a
// start that names nothing never pages them in.

namespace balanz::cli {
namespace {

/* Help and version win wherever they stand before "--", whatever else the line holds, and touch
 * no file. */
bool HelpOrVersion(int argc, const char* const* argv, const core::Environment& env, Output& io, KeyRows keyRows) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      WriteHelp(io.Out(), env, keyRows ? keyRows() : KeyList{}, NamedCheckbook(argc, argv));
      return true;
    }
    if (arg == "--version") {
      io.Out() << "balanz " << BALANZ_VERSION << "\n";
      return true;
    }
  }
  return false;
}

Outcome Dispatch(int argc, const char* const* argv, const core::Environment& env, Output& io, KeyRows keyRows) {
  // The usual start names nothing: the parser, whose tables of every command and option take
  // the standard locale and a good part of the program's code into memory, is not even built.
  if (argc <= 1) return RegisterOn(env, {}, io);
  if (HelpOrVersion(argc, argv, env, io, keyRows)) return {};
  return RunLine(argc, argv, env, io);
}

/* Output to a file descriptor, buffered; remembers the first write that failed. */
class FdBuffer : public std::streambuf {
 public:
  explicit FdBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
  ~FdBuffer() override { sync(); }
  /* errno of the first failed write, 0 when every write went through. */
  int Failure() const { return failure_; }

 protected:
  int sync() override {
    const char* at = pbase();
    while (at < pptr()) {
      const ssize_t n = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!failure_) failure_ = n < 0 ? errno : EIO;
        break;
      }
      at += n;
    }
    setp(buffer_, buffer_ + sizeof buffer_);
    return failure_ ? -1 : 0;
  }
  int_type overflow(int_type c) override {
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }

 private:
  int fd_;
  int failure_ = 0;
  char buffer_[65536];
};

}  // namespace

core::Paths PathsNamed(const core::Environment& env, const std::string& checkbook, std::string& error) {
  return checkbook.empty() ? core::DefaultPaths(env, error) : core::CheckbookPaths(env, checkbook, error);
}

Outcome RegisterOn(const core::Environment& env, const std::string& checkbook, Output& io) {
  Outcome outcome;
  std::string error;
  outcome.paths = PathsNamed(env, checkbook, error);
  if (!error.empty()) {
    io.Err() << "balanz: " << encoding::VisibleText(error) << "\n";
    outcome.status = Status::Failed;
    return outcome;
  }
  // Made by the register's start once it knows it can run; the commands need none.
  outcome.folders = core::FoldersToMake(env, outcome.paths);
  outcome.named = !checkbook.empty();
  outcome.startRegister = true;
  return outcome;
}

struct StandardOutput::Stream {
  explicit Stream(int fd) : buffer(fd), stream(&buffer) {}
  FdBuffer buffer;
  std::ostream stream;
};

StandardOutput::StandardOutput() = default;
StandardOutput::~StandardOutput() = default;

std::ostream& StandardOutput::Out() {
  if (!out_) out_ = std::make_unique<Stream>(STDOUT_FILENO);
  return out_->stream;
}

std::ostream& StandardOutput::Err() {
  if (!err_) err_ = std::make_unique<Stream>(STDERR_FILENO);
  return err_->stream;
}

int StandardOutput::FinishOut() {
  if (!out_) return 0;
  out_->stream.flush();
  return out_->buffer.Failure();
}

Outcome Run(int argc, const char* const* argv, const core::Environment& env, std::ostream& out, std::ostream& err,
            KeyRows keyRows) {
  GivenOutput io(out, err);
  return Dispatch(argc, argv, env, io, keyRows);
}

Outcome Run(int argc, const char* const* argv, KeyRows keyRows) {
  StandardOutput io;
  std::string error;
  const core::Environment env = core::CurrentEnvironment(error);
  if (!error.empty()) {
    io.Err() << "balanz: " << encoding::VisibleText(error) << "\n";
    return Outcome::Ending(Status::Failed);
  }
  Outcome outcome = Dispatch(argc, argv, env, io, keyRows);
  // Output that did not reach its file is a failure, never a success.
  if (const int failure = io.FinishOut(); failure) {
    io.Err() << "balanz: cannot write the standard output: " << std::strerror(failure) << "\n";
    if (outcome.status == Status::Done) outcome.status = Status::Failed;
  }
  return outcome;
}

}  // namespace balanz::cli
