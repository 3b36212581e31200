#include "tests/fuzz/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/datafile.h"
#include "core/paths.h"
#include "exchange/commands.h"
#include "program/program.h"
#include "testing/headless.h"
#include <sstream>

namespace balanz::fuzz {
namespace fs = std::filesystem;

/* A folder of its own for the files of one run, removed when the program ends: in memory
 * (/dev/shm) where the user may make one there, else in the temporary folder. */
struct Scratch {
  Scratch() {
    std::error_code ec;
    for (const fs::path& base : {fs::path("/dev/shm"), fs::temp_directory_path(ec)}) {
      std::string tmpl = (base / "balanz-fuzz-XXXXXX").string();
      if (!base.empty() && ::mkdtemp(tmpl.data())) {
        dir = tmpl;
        return;
      }
    }
    std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

const fs::path& ScratchDir() {
  static const Scratch scratch;
  return scratch.dir;
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

class FreeSpace : public core::FileSystem {
 public:
  std::uint64_t FreeBytes(const fs::path&) override { return 1ull << 30; }
};

}  // namespace

void RunProgramOnce(std::string_view dataBytes, std::string_view settingsText, const std::vector<console::KeyCode>& keys) {
  const core::Paths paths = core::PathsForProgram(ScratchDir() / "balanz");
  WriteFile(paths.data, dataBytes);
  WriteFile(paths.settings, settingsText);
  WriteFile(paths.program, std::string("program\n") + "Invalid " + "Password7158409617450986\n");

  console::HeadlessConsole con;
  console::TestClock clock("12-31-1999", "23:59:30");
  console::FakePrinter printer;
  FreeSpace space;
  con.SetClock(&clock);
  con.SetClosingEscapes(40);
  for (console::KeyCode k : keys) {
    if (k == 0) con.Push({console::ScriptItem::Type::Idle, 0, {}});
    else if (k == 1000) con.Push({console::ScriptItem::Type::AltDown, 0, {}});
    else if (k == 1001) con.Push({console::ScriptItem::Type::AltUp, 0, {}});
    else if (k == 1002) con.PushAction([&clock] { clock.Advance(3600); });
    else if (k == 1003) printer.ready = !printer.ready;
    else con.PushKey(k);
  }
  // A person lets go of Alt in the end: held, it would open the menus again on every pass.
  con.Push({console::ScriptItem::Type::AltUp, 0, {}});
  core::DataFile data;
  if (!OpenDataFile(paths, data).empty()) {
    // Refused, as a file that is not a checkbook is: it must be left exactly as it was.
    std::string after;
    if (!core::ReadWholeFile(paths.data, after) || after != dataBytes) std::abort();
    return;
  }
  try {
    RunProgram(Platform{con, clock, printer, space}, paths, std::move(data));
  } catch (const console::PollBudgetExceeded& e) {
    std::fprintf(stderr, "the program did not end: %s\n%s", e.what(), con.screen().TextDump().c_str());
    std::abort();
  }
}

void AppendKeysForByte(std::uint8_t b, std::vector<console::KeyCode>& keys) {
  namespace key = console::key;
  static constexpr console::KeyCode kKeys[] = {
      key::Enter, key::Enter, key::Enter, key::Backspace, key::Tab, key::Space, key::Space, '/',
      key::F1, key::F2, key::F3, key::F4, key::F5, key::F6, key::F7, key::F8, key::F9, key::F10,
      key::Home, key::Up, key::PgUp, key::Left, key::Right, key::End, key::Down, key::PgDn, key::Ins,
      key::Del, key::AltF1, key::AltF2, key::AltF10, 'y', 'Y', 'n', 'a', 'r', 'R', '.', '*', '-',
      '0', '1', '2', '3', '5', '9', 'A', 'd', 'm', 'e', 's', 'p', 'c', 'x', 'Z', 130,
      key::AltLetter('d'), key::AltLetter('e'), key::AltLetter('u'), key::AltDigit('1'), 0, 0,
      1000, 1001, 1002, 1003, key::AltBackspace, key::AltBackspace, key::CtrlY, key::AltShiftBackspace,
      key::CtrlUnderscore, key::CtrlF, key::CtrlG};
  constexpr std::size_t n = sizeof kKeys / sizeof kKeys[0];
  if (b == 0xFF) {
    keys.push_back(key::Esc);
  } else if (b >= 0xF0) {
    keys.push_back(static_cast<console::KeyCode>(' ' + (b & 0x0F) * 5));  // printable text
  } else {
    keys.push_back(kKeys[b % n]);
  }
}

}  // namespace balanz::fuzz

namespace balanz::fuzz {

void ImportTwice(std::string_view statement, exchange::Format format) {
  const fs::path book = ScratchDir() / "IMPORT.DAT", file = ScratchDir() / "statement";
  std::string before;
  for (int i = 0; i < 3; ++i) {
    core::EntryRecord r;
    r.CheckNumber = static_cast<std::int16_t>(i - 1);
    r.PayedTo = core::Fit40(i == 0 ? core::kDepositMarker : i == 1 ? core::kATMMarker : "Payee");
    r.EntryDate = static_cast<std::int16_t>(16000 + i);
    r.Amount = 1000 * (i + 1);
    const core::RecordBytes b = core::EncodeRecord(r);
    before.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  WriteFile(book, before);
  WriteFile(file, statement);
  ::setenv("XDG_RUNTIME_DIR", ScratchDir().c_str(), 1);  // the OFX library's working copies
  exchange::ImportOptions o;
  o.file = file;
  o.format = format;
  std::ostringstream out, err;
  auto bytes = [&] {
    std::string s;
    if (!core::ReadWholeFile(book, s)) std::abort();
    return s;
  };
  const exchange::Status first = exchange::RunImport(book, o, out, err);
  const std::string after = bytes();
  if (first == exchange::Status::Usage) std::abort();
  if (first == exchange::Status::Failed && after != before) std::abort();  // refused, yet changed
  if (after.size() % core::kRecordSize != 0 || after.compare(0, before.size(), before) != 0) std::abort();
  if (!core::CheckbookFault(after).empty()) std::abort();  // an import wrote what is no checkbook
  for (char c : out.str() + err.str())
    if (c == '\x1b') std::abort();  // text from the file reached the report raw
  if (first != exchange::Status::Done) return;
  const exchange::Status second = exchange::RunImport(book, o, out, err);
  if (second != exchange::Status::Done || bytes() != after) std::abort();  // the same download twice added more
}

}  // namespace balanz::fuzz

// The OFX library keeps some of what it parses after its context is freed; that is its own, not
// this program's, so the leak checker is told to pass over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libofx.so\nleak:libosp.so\n"; }
