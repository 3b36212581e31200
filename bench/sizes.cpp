// How the register's costs grow with the checkbook: for each size given (entries), the start-up,
// every register key, the three totals, the sort (of a file in date order and of one in no
// order, with the memory it takes), an edit, an add and a delete, each beside the floor it is
// measured against (one read of the file, one crash-safe rewrite). Medians of repeated runs on
// the headless console, the frame each key sends included.
//   balanz_sizes [--quick] [--reconciled [--bank-ids]] 2000 20000 200000
// With --reconciled every entry is reconciled in the checkbook's state file (the most it holds),
// and the Reconcile screen is timed too; with --bank-ids each also carries a bank id, as every
// entry of a checkbook filled by imports does.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/floor_search.h"
#include "bench/sample_data.h"
#include "testing/headless.h"
#include "console/keys.h"
#include "console/render.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/sort.h"
#include "core/state.h"
#include "dialogs/sort.h"
#include "entries/delete.h"
#include "shell/app.h"
#include "register/balance.h"
#include "register/display.h"
#include "register/find.h"
#include "register/navigation.h"
#include "register/reconcile.h"
#include "register/start.h"
#include "register/undo.h"
#include "program/program.h"
#include "reports/totals.h"

// ---- heap accounting: the bytes in use and their peak, for the sort's memory -------------------

namespace {
std::atomic<std::size_t> gLive{0}, gPeak{0};

void* Counted(void* p) {
  if (!p) throw std::bad_alloc();
  const std::size_t now = gLive += malloc_usable_size(p);
  std::size_t peak = gPeak.load();
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void Uncounted(void* p) {
  if (p) gLive -= malloc_usable_size(p);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }

namespace balanz::bench {
namespace {

namespace key = console::key;
using Steady = std::chrono::steady_clock;

double Ms(Steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class RoomyFileSystem : public core::FileSystem {
 public:
  std::uint64_t FreeBytes(const std::filesystem::path&) override { return 1ull << 40; }
};

/* The sample checkbook of n entries, optionally put in date order first. */
std::string SampleBytes(int n, bool dated) {
  std::vector<core::EntryRecord> records = SampleEntries(n);
  if (dated)
    std::stable_sort(records.begin(), records.end(),
                     [](const core::EntryRecord& a, const core::EntryRecord& b) { return core::CompareSortKey(a, b) < 0; });
  std::string bytes;
  bytes.reserve(records.size() * core::kRecordSize);
  for (const core::EntryRecord& r : records) {
    const core::RecordBytes b = core::EncodeRecord(r);
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return bytes;
}

bool gReconciled = false;
bool gBankIds = false;

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/* The checkbook's records, and with --reconciled its state file: every entry reconciled. */
void WriteBook(const std::filesystem::path& p, const std::string& bytes) {
  WriteFile(p, bytes);
  if (!gReconciled) return;
  core::EntryStates states;
  states.AddStatement({0, 0});
  for (std::int64_t r = 1; r <= core::EntryCountForLength(bytes.size()); ++r) {
    if (gBankIds) states.Set(r, {core::Clearing::Reconciled, 1, "20261130" + std::to_string(5000000 + r), "123456789-0001"});
    else states.SetClearing(r, core::Clearing::Reconciled, 1);
  }
  if (!states.Save(p, bytes)) throw std::runtime_error("cannot write the state file");
}

/* The program as start-up leaves it, on the headless console, over one data file. */
class Session {
 public:
  explicit Session(const std::filesystem::path& folder) : paths_(core::PathsForProgram(folder / "balanz")) {
    std::ofstream(paths_.program, std::ios::binary) << "program file\n";
    con_.SetClock(&clock_);
    con_.SetPollBudget(INT64_MAX);
    con_.SetClosingEscapes(0);
  }
  const core::Paths& paths() const { return paths_; }
  console::HeadlessConsole& con() { return con_; }
  App& app() { return *app_; }
  console::Renderer& renderer() { return renderer_; }

  /* What start-up does with the data file: open and read it, build the register, send the
   * first frame. */
  void Start() {
    app_.reset();
    app_ = std::make_unique<App>(Platform{con_, clock_, printer_, fs_}, paths_);
    if (core::FileResult r = app_->data.Open(paths_.data); !r) throw std::runtime_error("cannot open the checkbook: " + r.error);
    core::LoadSettings(paths_.settings, app_->settings);
    core::ApplySettingRanges(app_->settings);
    regscreen::OpenRegister(*app_);
    renderer_ = console::Renderer();
    benchmark_sink_ = renderer_.Frame(app_->scr).size();
  }
  std::size_t Frame() { return benchmark_sink_ += renderer_.Frame(app_->scr).size(); }
  /* What the program does once the first frame is shown: the state file read ahead on its
   * thread; with wait, until it is read, as it is by the time a change has been typed. */
  void ReadAhead(bool wait) {
    app_->statesAhead.Start(paths_.data, app_->data.EntryCount());
    if (wait) app_->statesAhead.Wait();
  }
  /* Waits for the state file's write a change left under way, before the files are made anew. */
  void Settle() {
    if (app_) (void)app_->statesWriting.Wait();
  }

 private:
  core::Paths paths_;
  console::HeadlessConsole con_;
  console::TestClock clock_;
  console::FakePrinter printer_;
  RoomyFileSystem fs_;
  std::unique_ptr<App> app_;
  console::Renderer renderer_;
  std::size_t benchmark_sink_ = 0;
};

struct Row {
  std::string label;
  double ms = 0;
  std::string note;
};

std::string Ratio(double r, const char* of) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2fx %s", r, of);
  return text;
}

/* Median time of op over runs; prepare runs untimed before each. */
double Time(int runs, const std::function<void()>& prepare, const std::function<void()>& op) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    const auto t0 = Steady::now();
    op();
    t.push_back(Ms(Steady::now() - t0));
  }
  return Median(t);
}

/* A change as its key makes it: noted for undo once made. */
template <typename Op>
void KeptForUndo(App& app, regscreen::ChangeKind kind, Op op) {
  const regscreen::ChangeStart start = regscreen::BeforeChange(app);
  op(app);
  regscreen::NoteChange(app, kind, start);
}

/* The save of an edited entry as the form does it: the record written in place, the page, the
 * balance counted again. */
void SaveEdit(App& app) {
  const std::int64_t n = app.reg.RecordAt(app.view.CurrentIndex);
  core::EntryRecord r = app.data.Read(n);
  r.Amount += 1;
  if (!app.data.Write(n, r)) throw std::runtime_error("edit not saved");
  regscreen::ShowPage(app, app.view.CurrentIndex);
  regscreen::RecomputeBalance(app);
}

/* The save of a new entry as the form does it: appended, every kind listed, the page, the balance
 * moved by the new amount. */
void SaveAdd(App& app) {
  core::EntryRecord r = app.data.Read(1);
  const std::int64_t n = app.data.EntryCount() + 1;
  if (!app.data.Write(n, r)) throw std::runtime_error("entry not added");
  app.view.CurrentIndex = n;
  app.view.HighlightRow = n > 8 ? 8 : n;
  app.view.TopIndex = n > 8 ? app.data.EntryCount() - 7 : 1;
  app.scr.PrintAt("OFF", 9, 13, 7);
  regscreen::ResetFilters(app);
  app.reg.SetInBalance(n, true);
  regscreen::ShowPage(app, app.view.CurrentIndex);
  app.reg.AccountBalance += core::BalanceEffect(r);
  regscreen::ShowBalance(app);
}

void Measure(int n, bool quick) {
  const int runs = quick ? 3 : (n >= 200000 ? 5 : n >= 20000 ? 9 : 15);
  const int keyRuns = quick ? 9 : 51;
  ScratchDir dir("sizes");
  Session s(dir.path());
  const std::string randomBytes = SampleBytes(n, false), datedBytes = SampleBytes(n, true);
  const auto& path = s.paths().data;
  WriteBook(path, randomBytes);
  std::vector<Row> rows;
  s.Start();  // a first start, untimed, so that every figure sees a warm cache

  // The floors: one read of the file from the cache, one crash-safe rewrite of it.
  const double read = Time(runs, {}, [&] {
    std::string bytes(randomBytes.size(), '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) throw std::runtime_error("cannot read");
    std::fclose(f);
  });
  const double rewrite = Time(runs, {}, [&] { core::ReplaceFileAtomically(path, randomBytes); });
  rows.push_back({"read of the file (floor)", read, ""});
  rows.push_back({"crash-safe rewrite (floor)", rewrite, ""});

  const double start = Time(runs, {}, [&] { s.Start(); });
  rows.push_back({"start-up", start, Ratio(start / read, "of read")});

  // The register keys from the middle of a page, each followed by its frame; the move back is
  // not timed.
  App* app = nullptr;
  s.Start();
  app = &s.app();
  struct KeyCase {
    const char* label;
    void (*forth)(App&);
    void (*back)(App&);
  };
  const KeyCase keys[] = {
      {"key Up", regscreen::MoveUp, regscreen::MoveDown},
      {"key Down", regscreen::MoveDown, regscreen::MoveUp},
      {"key PgUp", regscreen::PageUp, regscreen::PageDown},
      {"key PgDn", regscreen::PageDown, regscreen::PageUp},
      {"key Home", regscreen::MoveHome, regscreen::MoveEnd},
      {"key End", regscreen::MoveEnd, regscreen::MoveHome},
      {"key Space", regscreen::ToggleInBalance, regscreen::ToggleInBalance},
  };
  double worstKey = 0;
  for (const KeyCase& k : keys) {
    // A selection with room above and below: the middle of the file, mid-page.
    regscreen::MoveHome(*app);
    for (int i = 0; i < 3; ++i) regscreen::MoveDown(*app);
    if (n > 40) regscreen::PageDown(*app);
    s.Frame();
    std::vector<double> t;
    for (int i = 0; i < keyRuns; ++i) {
      const auto t0 = Steady::now();
      k.forth(*app);
      s.Frame();
      t.push_back(Ms(Steady::now() - t0));
      k.back(*app);
      s.Frame();
    }
    const double ms = Median(t);
    rows.push_back({k.label, ms, "move + frame"});
    worstKey = std::max(worstKey, ms);
  }
  struct TotalsCase {
    const char* label;
    reports::TotalsMode mode;
  };
  for (const TotalsCase& t : {TotalsCase{"F8 deposits by month", reports::TotalsMode::MonthlyDeposits},
                              TotalsCase{"F9 overall totals", reports::TotalsMode::Overall},
                              TotalsCase{"F10 withdrawals by month", reports::TotalsMode::MonthlyWithdrawals}}) {
    const double ms = Time(runs, [&] { s.con().PushKey(key::Esc); }, [&] {
      reports::ShowTotals(*app, t.mode);
      s.Frame();
    });
    rows.push_back({t.label, ms, "build, show, close"});
    worstKey = std::max(worstKey, ms);
  }

  // Find through every entry, finding nothing (the longest a find takes), against a plain C
  // scan of the payees and memos for the same text; a text of digits also goes through the check
  // numbers, dates and amounts.
  {
    const double floorFind = Time(runs, {}, [&] {
      const std::string& b = app->data.Bytes();
      if (FloorFind(reinterpret_cast<const unsigned char*>(b.data()), b.size(), "zqxj") != 0) throw std::runtime_error("found");
    });
    rows.push_back({"find, C scan of the texts (floor)", floorFind, ""});
    for (const char* text : {"zqxj", "99999"}) {
      app->findText = text;
      const double ms = Time(runs, {}, [&] {
        regscreen::FindNext(*app);
        s.Frame();
      });
      rows.push_back({std::string("find \"") + text + "\", not found", ms, Ratio(ms / floorFind, "of the C scan")});
      worstKey = std::max(worstKey, ms);
    }
  }

  // The sort, started from the register of each file; memory is the heap's peak during it,
  // beyond what the program held before.
  for (bool dated : {true, false}) {
    std::size_t extra = 0;
    const double ms = Time(runs, [&] {
      s.Settle();
      WriteBook(path, dated ? datedBytes : randomBytes);
      s.Start();
      s.ReadAhead(true);
      s.con().PushKey('y');
      gPeak = gLive.load();
    }, [&] {
      const std::size_t before = gLive;
      KeptForUndo(s.app(), regscreen::ChangeKind::Sort, dialogs::SortDataFile);
      s.Frame();
      extra = std::max(extra, gPeak - before);
    });
    // The program holds the file's bytes throughout: with them, the sort's peak is 1 + that.
    char note[96];
    const double more = static_cast<double>(extra) / randomBytes.size();
    std::snprintf(note, sizeof note, "peak +%.2fx the file, %.2fx with the file held", more, 1 + more);
    rows.push_back({dated ? "sort, file in date order" : "sort, file in no order", ms, note});
  }

  // The changes, each from the register of the unsorted file.
  auto fresh = [&] {
    s.Settle();
    WriteBook(path, randomBytes);
    s.Start();
    s.ReadAhead(true);
  };
  const double edit = Time(runs, fresh, [&] {
    KeptForUndo(s.app(), regscreen::ChangeKind::Edit, SaveEdit);
    s.Frame();
  });
  // With the state file: the same edit made at once after start-up, before the file could be
  // read ahead; an edit after another one; and an edit until its state file is on disk (it is
  // written on a thread of its own while the register goes on).
  double editAtOnce = 0, editLater = 0, editWritten = 0;
  if (gReconciled) {
    editAtOnce = Time(runs, [&] {
      s.Settle();
      WriteBook(path, randomBytes);
      s.Start();
      s.ReadAhead(false);
    }, [&] {
      KeptForUndo(s.app(), regscreen::ChangeKind::Edit, SaveEdit);
      s.Frame();
    });
    editLater = Time(runs, [&] {
      fresh();
      KeptForUndo(s.app(), regscreen::ChangeKind::Edit, SaveEdit);
      s.Frame();
      s.Settle();  // as the main loop does once the frame is out, before it reads the next key
    }, [&] {
      KeptForUndo(s.app(), regscreen::ChangeKind::Edit, SaveEdit);
      s.Frame();
    });
    editWritten = Time(runs, fresh, [&] {
      KeptForUndo(s.app(), regscreen::ChangeKind::Edit, SaveEdit);
      s.Frame();
      s.Settle();
    });
  }
  const double add = Time(runs, fresh, [&] {
    KeptForUndo(s.app(), regscreen::ChangeKind::NewEntry, SaveAdd);
    s.Frame();
  });
  const double del = Time(runs, [&] {
    fresh();
    App& a = s.app();
    a.view.CurrentIndex = a.view.TopIndex = a.view.HighlightRow = 1;
    regscreen::ShowPage(a, 1);
    if (gReconciled) s.con().PushKey('y');  // yes to deleting a reconciled entry
    s.con().PushKey('y');
  }, [&] {
    KeptForUndo(s.app(), regscreen::ChangeKind::Delete, entries::DeleteEntry);
    s.Frame();
  });
  for (const auto& [label, ms] : {std::pair{"edit + save", edit}, std::pair{"add", add}, std::pair{"delete", del}})
    rows.push_back({label, ms, Ratio(ms / rewrite, "of rewrite")});
  if (gReconciled) {
    rows.push_back({"edit + save, at once at start", editAtOnce, Ratio(editAtOnce / rewrite, "of rewrite")});
    rows.push_back({"edit + save, after another", editLater, Ratio(editLater / rewrite, "of rewrite")});
    rows.push_back({"edit + save, state file written", editWritten, Ratio(editWritten / rewrite, "of rewrite")});
  }

  // Undoing a delete of the first entry and a sort of the file in no order, each right after the
  // change; memory is the heap's peak during the undo, the file held included.
  struct UndoCase {
    const char* label;
    regscreen::ChangeKind kind;
    void (*change)(App&);
    double changeMs;
  };
  for (const UndoCase& u : {UndoCase{"undo of the delete", regscreen::ChangeKind::Delete, entries::DeleteEntry, del},
                            UndoCase{"undo of the sort", regscreen::ChangeKind::Sort, dialogs::SortDataFile, 0}}) {
    std::size_t extra = 0;
    const double ms = Time(runs, [&] {
      fresh();
      App& a = s.app();
      a.view.CurrentIndex = a.view.TopIndex = a.view.HighlightRow = 1;
      regscreen::ShowPage(a, 1);
      if (gReconciled && u.kind == regscreen::ChangeKind::Delete) s.con().PushKey('y');
      s.con().PushKey('y');
      KeptForUndo(a, u.kind, u.change);
      s.Frame();
      s.Settle();
      gPeak = gLive.load();
    }, [&] {
      const std::size_t before = gLive;
      regscreen::UndoChange(s.app());
      s.Frame();
      extra = std::max(extra, gPeak - before);
    });
    char note[128];
    const double more = static_cast<double>(extra) / randomBytes.size();
    std::snprintf(note, sizeof note, "%.2fx of rewrite, peak %.2fx with the file held", ms / rewrite, 1 + more);
    rows.push_back({u.label, ms, note});
  }

  if (gReconciled) {
    // What the state file read ahead holds on the heap while it waits for the first change.
    s.Settle();
    WriteBook(path, randomBytes);
    s.Start();
    const std::size_t before = gLive;
    const double ahead = Time(1, {}, [&] { s.ReadAhead(true); });
    char note[64];
    std::snprintf(note, sizeof note, "holds %.2fx the file while it waits",
                  static_cast<double>(gLive - before) / randomBytes.size());
    rows.push_back({"state file read ahead", ahead, note});

    // The Reconcile screen with no entry reconciled yet (every one listed), opened, given its
    // date and balance, and left; then the same with 40 keys in the list.
    auto open = [&](int downs) {
      fresh();
      App& a = s.app();
      a.states.Load(a.data);
      a.states.Clear();
      for (int i = 0; i < 10; ++i) s.con().PushKey(key::Backspace);
      for (char c : std::string("12311999")) s.con().PushKey(c);
      s.con().PushKey(key::Enter);
      for (char c : std::string("0")) s.con().PushKey(c);
      s.con().PushKey(key::Enter);
      for (int i = 0; i < downs; ++i) s.con().PushKey(i % 2 ? key::Up : key::Down);
      s.con().PushKey(key::Esc);
    };
    const double bare = Time(runs, [&] { open(0); }, [&] {
      regscreen::ReconcileScreen(s.app());
      s.Frame();
    });
    const double keyed = Time(runs, [&] { open(40); }, [&] {
      regscreen::ReconcileScreen(s.app());
      s.Frame();
    });
    rows.push_back({"Reconcile screen, open + leave", bare, "whole list, every entry listed"});
    rows.push_back({"Reconcile screen, one key", (keyed - bare) / 40, "list keys, frames not sent"});
    worstKey = std::max(worstKey, (keyed - bare) / 40);
  }

  std::printf("\n%d entries (%zu bytes), medians\n", n, randomBytes.size());
  for (const Row& r : rows) std::printf("  %-30s %10.3f ms   %s\n", r.label.c_str(), r.ms, r.note.c_str());
  std::printf("  %-30s %10.3f ms\n", "slowest key (F8-F10 included)", worstKey);
}

}  // namespace
}  // namespace balanz::bench

int main(int argc, char** argv) {
  bool quick = false;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else if (std::strcmp(argv[i], "--reconciled") == 0) balanz::bench::gReconciled = true;
    else if (std::strcmp(argv[i], "--bank-ids") == 0) balanz::bench::gBankIds = true;
    else if (const int n = std::atoi(argv[i]); n > 0) sizes.push_back(n);
    else {
      std::fprintf(stderr, "usage: %s [--quick] [--reconciled [--bank-ids]] ENTRIES...\n", argv[0]);
      return 2;
    }
  }
  if (sizes.empty()) sizes = {2000, 20000, 200000};
  try {
    for (int n : sizes) balanz::bench::Measure(n, quick);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "balanz_sizes: %s\n", e.what());
    return 1;
  }
  return 0;
}
