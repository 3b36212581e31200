// Whole-program figures: the built program and the floor program, each run in a pseudo-terminal
// of 80 x 25 on the same 2000-entry checkbook, measured the same way in the same run:
//   start-up     exec to the first complete Register screen
//   memory       resident set after start
//   idle         processor time used while nothing is typed
//   keys         bytes written and latency (key written to last byte out) for Home, Down, Down at
//                the foot of the page (the list scrolls), PgDn turning a page, Space and F9; with
//                the fewest bytes that the screen change needs, from the terminal's own screens.
// Every figure is the median of repeated runs and is also printed as a ratio to the floor; the
// start-up also as the median of each turn's ratio, the programs started in turns.
// --against OTHER-BUILD starts another build of the program in the same turns (start-up and
// memory), so that a change is measured against the build before it on the same machine.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/minimal_update.h"
#include "bench/pty_run.h"
#include "bench/sample_data.h"

namespace balanz::bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  fs::path balanz, floor, against;  // against: another build of the program, started in the same turns
  int startRuns = 21, keyRuns = 21, totalsRuns = 9, idleRuns = 3, idleSeconds = 10;
  bool start = true, idle = true, keys = true;  // which figures to take
};

/* A program under measurement: how to start it in the folder that holds the checkbook. */
struct Subject {
  std::string name;
  std::function<std::vector<std::string>(const fs::path& folder)> argv;
};

constexpr int kQuietMs = 40;     // no output for this long: the program has answered
constexpr int kSettleMs = 250;   // no output for this long after the start: the screen is up
constexpr int kEscQuietMs = 150; // longer than any lone-Esc time-out
constexpr int kSlowLinkMs = 50;  // how late the terminal's answers come over a slow link
constexpr int kClockRow = 1, kClockFrom = 71;  // the title-bar clock, which moves by itself

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

TermGrid WithoutClock(TermGrid g) {
  for (int c = kClockFrom; c <= 80; ++c) g[static_cast<std::size_t>((kClockRow - 1) * 80 + c - 1)] = TermGlyph{};
  return g;
}

bool ClockMoved(const TermGrid& a, const TermGrid& b) {
  for (int c = kClockFrom; c <= 80; ++c) {
    const std::size_t i = static_cast<std::size_t>((kClockRow - 1) * 80 + c - 1);
    if (!(a[i] == b[i])) return true;
  }
  return false;
}

bool LooksLikeRegister(Emulator& t) {
  return t.RowText(1).find("BALANZ! 3.1") != std::string::npos && t.RowText(25).find("Help") != std::string::npos &&
         t.HighlightedListRow() != 0;
}

// ---------------------------------------------------------------------------------------------

struct StartSample {
  double ms = -1;
  double rssKiB = -1;
  double bytes = 0;
};

/* One start: the time of the chunk after which the terminal first shows the settled screen. */
std::optional<StartSample> MeasureStart(const Subject& s, const fs::path& folder, int replyDelayMs = 0) {
  PtyProgram p(s.argv(folder), folder, replyDelayMs);
  p.ReadUntilQuiet(kSettleMs, 5000);
  if (!LooksLikeRegister(p.Term())) {
    std::fprintf(stderr, "%s: no Register screen after start; the terminal shows:\n", s.name.c_str());
    for (int r = 1; r <= 25; ++r) std::fprintf(stderr, "%2d|%s|\n", r, p.Term().RowText(r).c_str());
    return std::nullopt;
  }
  StartSample out;
  out.rssKiB = static_cast<double>(ResidentKiB(p.Pid()));
  const TermGrid final = WithoutClock(p.Term().Grid());
  const std::vector<Chunk> chunks = p.TakeChunks();
  Emulator replay;
  for (const Chunk& c : chunks) {
    replay.Feed(c.bytes);
    out.bytes += static_cast<double>(c.bytes.size());
    if (WithoutClock(replay.Grid()) == final) {
      out.ms = Ms(c.at - p.Started());
      break;
    }
  }
  p.Send("\x1b");
  p.WaitExit(3000);
  return out;
}

/* Processor time over the idle period, as a percentage of one core. */
std::optional<double> MeasureIdle(const Subject& s, const fs::path& folder, int seconds) {
  PtyProgram p(s.argv(folder), folder);
  p.ReadUntilQuiet(kSettleMs, 5000);
  if (!LooksLikeRegister(p.Term())) return std::nullopt;
  const std::int64_t cpu0 = CpuNanoseconds(p.Pid());
  const auto t0 = SteadyClock::now();
  p.Drain(seconds * 1000);
  p.TakeChunks();
  const std::int64_t cpu1 = CpuNanoseconds(p.Pid());
  const double wall = std::chrono::duration<double, std::nano>(SteadyClock::now() - t0).count();
  p.Send("\x1b");
  p.WaitExit(3000);
  return 100.0 * static_cast<double>(cpu1 - cpu0) / wall;
}

// ---------------------------------------------------------------------------------------------

namespace keys {
constexpr std::string_view Up = "\x1b[A", Down = "\x1b[B", Home = "\x1b[H", PgDn = "\x1b[6~", F9 = "\x1b[20~",
                           Esc = "\x1b", Space = " ";
}

struct KeySamples {
  std::vector<double> bytes, ms, minimal, minimalScroll, cells;
  int failed = 0;  // the key did not have the effect it should
};

/* Waits, reading what comes, until the wall clock is early in its second: the program's clock
 * changes at the turn of the second, and an answer measured then would include it. */
void AwayFromClockTick(PtyProgram& p) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const double frac = static_cast<double>(now.tv_nsec) / 1e9;
  if (frac >= 0.05 && frac <= 0.70) return;
  const double wait = frac < 0.05 ? 0.05 - frac : 1.05 - frac;
  p.Drain(static_cast<int>(wait * 1000) + 1);
  p.TakeChunks();
}

/* Sends one key and reads its answer; `check` says whether the terminal shows what the key must
 * do. A sample spoilt by the clock is dropped; the key has acted all the same. */
void Key(PtyProgram& p, std::string_view bytes, KeySamples* into, const std::function<bool(Emulator&)>& check = {},
         int quietMs = kQuietMs) {
  AwayFromClockTick(p);
  p.ReadUntilQuiet(5, 100);
  p.TakeChunks();
  const TermGrid before = p.Term().Grid();
  const auto sent = SteadyClock::now();
  p.Send(bytes);
  p.ReadUntilQuiet(quietMs, 5000);
  const std::vector<Chunk> chunks = p.TakeChunks();
  const TermGrid after = p.Term().Grid();
  if (!into) return;
  if (check && !check(p.Term())) {
    ++into->failed;
    return;
  }
  if (ClockMoved(before, after)) return;
  double n = 0;
  for (const Chunk& c : chunks) n += static_cast<double>(c.bytes.size());
  const MinimalUpdate m = MinimalUpdateBytes(before, after);
  into->bytes.push_back(n);
  into->ms.push_back(chunks.empty() ? 0 : Ms(chunks.back().at - sent));
  into->minimal.push_back(static_cast<double>(m.bytes));
  into->minimalScroll.push_back(static_cast<double>(m.scrollBytes));
  into->cells.push_back(static_cast<double>(m.cells));
}

auto Row(int expected) {
  return [expected](Emulator& t) { return t.HighlightedListRow() == expected; };
}

struct KeyFigures {
  KeySamples home, down, downScroll, pgdn, space, f9, esc;
};

std::optional<KeyFigures> MeasureKeys(const Subject& s, const fs::path& folder, const Options& o) {
  PtyProgram p(s.argv(folder), folder);
  p.ReadUntilQuiet(kSettleMs, 5000);
  if (!LooksLikeRegister(p.Term())) return std::nullopt;
  p.TakeChunks();
  KeyFigures f;

  Key(p, keys::Home, &f.home, Row(1));
  for (int i = 0; i < o.keyRuns; ++i) {
    Key(p, keys::Down, &f.down, Row(2));
    Key(p, keys::Up, nullptr);
  }
  for (int i = 0; i < 7; ++i) Key(p, keys::Down, nullptr);
  for (int i = 0; i < o.keyRuns; ++i) {
    Key(p, keys::Down, &f.downScroll, Row(8));
    Key(p, keys::Up, nullptr);
    Key(p, keys::Down, nullptr);
  }
  Key(p, keys::Home, nullptr);
  Key(p, keys::PgDn, nullptr);
  for (int i = 0; i < o.keyRuns; ++i) Key(p, keys::PgDn, &f.pgdn, Row(8));
  for (int i = 0; i < o.keyRuns + o.keyRuns % 2; ++i) Key(p, keys::Space, &f.space, Row(8));
  auto totalsShown = [](Emulator& t) { return t.RowText(5).find("Overall Totals") != std::string::npos; };
  for (int i = 0; i < o.totalsRuns; ++i) {
    Key(p, keys::F9, &f.f9, totalsShown);
    // A lone Esc is told from the start of a key sequence only by a time-out: wait past it.
    Key(p, keys::Esc, &f.esc, [&](Emulator& t) { return LooksLikeRegister(t) && !totalsShown(t); }, kEscQuietMs);
  }
  p.Send("\x1b");
  p.WaitExit(3000);
  return f;
}

// ---------------------------------------------------------------------------------------------

struct Figures {
  std::vector<double> startMs, rssKiB, startBytes, idlePct, slowLinkStartMs;
  std::optional<KeyFigures> keys;
};

void PrintRow(const char* label, double ours, double floor, const char* unit, int decimals, const std::string& target,
              const char* verdict) {
  char a[32], b[32], r[32];
  std::snprintf(a, sizeof a, ours < 0 ? "n/a" : "%.*f", decimals, ours);
  std::snprintf(b, sizeof b, floor < 0 ? "n/a" : "%.*f", decimals, floor);
  if (ours >= 0 && floor > 0) std::snprintf(r, sizeof r, "%.2fx", ours / floor);
  else std::snprintf(r, sizeof r, "-");
  std::printf("  %-34s %10s %10s %-3s %8s   %-26s %s\n", label, a, b, unit, r, target.c_str(), verdict);
}

const char* Verdict(bool known, bool met) { return !known ? "NOT MEASURED" : met ? "met" : "MISSED"; }

enum class Latency { Shown, Target, WithEscTimeout };

void PrintKey(const char* name, const KeySamples& ours, const KeySamples& floor, bool bytesTarget, bool useScroll,
              Latency latency) {
  const bool known = !ours.bytes.empty();
  const double bytes = known ? Median(ours.bytes) : -1, fbytes = floor.bytes.empty() ? -1 : Median(floor.bytes);
  const double minimal = known ? Median(useScroll ? ours.minimalScroll : ours.minimal) : -1;
  const double ms = known ? Median(ours.ms) : -1, fms = floor.ms.empty() ? -1 : Median(floor.ms);
  char label[64], target[64];
  std::snprintf(label, sizeof label, "%s: bytes", name);
  if (bytesTarget) {
    std::snprintf(target, sizeof target, "<= 1.2x minimal %.0f%s", minimal, useScroll ? " (scroll)" : "");
    PrintRow(label, bytes, fbytes, "B", 0, target, Verdict(known, bytes <= 1.2 * minimal));
  } else {
    std::snprintf(target, sizeof target, "(minimal %.0f)", minimal);
    PrintRow(label, bytes, fbytes, "B", 0, target, "");
  }
  std::snprintf(label, sizeof label, "%s: latency", name);
  switch (latency) {
    case Latency::Shown: PrintRow(label, ms, fms, "ms", 3, "", ""); break;
    case Latency::Target: PrintRow(label, ms, fms, "ms", 3, "< 1 ms", Verdict(known, ms < 1.0)); break;
    case Latency::WithEscTimeout: PrintRow(label, ms, fms, "ms", 3, "(includes the Esc time-out)", ""); break;
  }
  // Nothing can send fewer bytes than the yardstick; if the program does, the yardstick is wrong.
  if (known && bytes < Median(ours.minimalScroll))
    std::printf("  %-34s the minimal figure exceeds the bytes sent: it is miscounted\n", name);
  if (ours.failed)
    std::printf("  %-34s %d of its presses did not do what the key does\n", name, ours.failed);
}

int Run(const Options& o) {
  ScratchDir dir("bench");
  const fs::path folder = dir.path();
  if (!WriteSampleData(folder / "balanz.dat")) {
    std::fprintf(stderr, "cannot write the checkbook in %s\n", folder.c_str());
    return 1;
  }
  fs::copy_file(o.balanz, folder / "balanz", fs::copy_options::overwrite_existing);
  const Subject subjects[2] = {
      {"balanz", [](const fs::path& f) { return std::vector<std::string>{(f / "balanz").string()}; }},
      {"floor", [&o](const fs::path& f) { return std::vector<std::string>{o.floor.string(), (f / "balanz.dat").string()}; }},
  };
  Figures fig[2];
  // Another build, in a folder of its own beside a copy of the same checkbook.
  const fs::path againstFolder = folder / "against";
  const Subject against{"against", [](const fs::path& f) { return std::vector<std::string>{(f / "balanz").string()}; }};
  Figures other;
  if (!o.against.empty()) {
    fs::create_directory(againstFolder);
    fs::copy_file(o.against, againstFolder / "balanz", fs::copy_options::overwrite_existing);
    fs::copy_file(folder / "balanz.dat", againstFolder / "balanz.dat", fs::copy_options::overwrite_existing);
  }

  if (o.start) std::fprintf(stderr, "start-up: %d runs each ...\n", o.startRuns);
  // The programs in turns, each turn starting with the next one, so that none always follows the
  // same one; each turn's ratio to the floor is kept too, as the load of a shared machine drifts
  // between turns more than within one.
  struct Starting {
    const Subject* subject;
    const fs::path* folder;
    Figures* figures;
  };
  std::vector<Starting> turn = {{&subjects[0], &folder, &fig[0]}, {&subjects[1], &folder, &fig[1]}};
  if (!o.against.empty()) turn.push_back({&against, &againstFolder, &other});
  std::vector<double> turnRatio, againstTurnRatio;
  for (int run = 0; o.start && run < o.startRuns; ++run) {
    std::vector<std::optional<StartSample>> got(turn.size());
    for (std::size_t k = 0; k < turn.size(); ++k) {
      const std::size_t i = (static_cast<std::size_t>(run) + k) % turn.size();
      got[i] = MeasureStart(*turn[i].subject, *turn[i].folder);
      if (!got[i]) continue;
      turn[i].figures->startMs.push_back(got[i]->ms);
      turn[i].figures->rssKiB.push_back(got[i]->rssKiB);
      turn[i].figures->startBytes.push_back(got[i]->bytes);
    }
    if (got[0] && got[1] && got[1]->ms > 0) turnRatio.push_back(got[0]->ms / got[1]->ms);
    if (turn.size() > 2 && got[2] && got[1] && got[1]->ms > 0) againstTurnRatio.push_back(got[2]->ms / got[1]->ms);
  }
  // The same with every answer of the terminal 50 ms late, as over a slow link.
  for (int run = 0; o.start && run < o.startRuns; ++run)
    for (int i = 0; i < 2; ++i)
      if (auto s = MeasureStart(subjects[i], folder, kSlowLinkMs)) fig[i].slowLinkStartMs.push_back(s->ms);
  if (o.idle) std::fprintf(stderr, "idle: %d runs of %d s each ...\n", o.idleRuns, o.idleSeconds);
  for (int run = 0; o.idle && run < o.idleRuns; ++run)
    for (int i = 0; i < 2; ++i)
      if (auto pct = MeasureIdle(subjects[i], folder, o.idleSeconds)) fig[i].idlePct.push_back(*pct);
  if (o.keys) std::fprintf(stderr, "keys: %d presses of each ...\n", o.keyRuns);
  for (int i = 0; o.keys && i < 2; ++i) fig[i].keys = MeasureKeys(subjects[i], folder, o);

  const Figures& b = fig[0];
  const Figures& f = fig[1];
  std::printf("\nWhole program in a pseudo-terminal, %d entries; medians (start-up of %d runs, idle of %d x %d s,\n"
              "keys of %d presses, F9 of %d); floor = a C program that reads the same records and writes one screen\n\n",
              kBenchEntries, o.startRuns, o.idleRuns, o.idleSeconds, o.keyRuns, o.totalsRuns);
  std::printf("  %-34s %10s %10s %-3s %8s   %-26s %s\n", "figure", "balanz", "floor", "", "ratio", "target", "");
  if (o.start) {
    const double startMs = Median(b.startMs), fStartMs = Median(f.startMs);
    PrintRow("start-up to first screen", startMs, fStartMs, "ms", 2, "<= 1.2x floor",
             Verdict(startMs >= 0 && fStartMs > 0, startMs <= 1.2 * fStartMs));
    const double slowMs = Median(b.slowLinkStartMs), fSlowMs = Median(f.slowLinkStartMs);
    if (!turnRatio.empty())
      std::printf("  %-34s %10s %10s %-3s %7.2fx   %-26s %s\n", "start-up, median of each turn's ratio", "", "", "",
                  Median(turnRatio), "<= 1.2x floor", Median(turnRatio) <= 1.2 ? "met" : "MISSED");
    PrintRow("start-up, answers 50 ms late", slowMs, fSlowMs, "ms", 2, "<= 1.2x floor",
             Verdict(slowMs >= 0 && fSlowMs > 0, slowMs <= 1.2 * fSlowMs));
    PrintRow("bytes of the first screen", Median(b.startBytes), Median(f.startBytes), "B", 0, "", "");
    const double rss = Median(b.rssKiB) / 1024, fRss = Median(f.rssKiB) / 1024;
    PrintRow("resident memory after start", rss, fRss, "MB", 2, "< 4 MB", Verdict(rss >= 0, rss < 4.0));
    if (!o.against.empty()) {
      PrintRow("start-up, the --against build", Median(other.startMs), fStartMs, "ms", 2, "", "");
      if (!againstTurnRatio.empty())
        std::printf("  %-34s %10s %10s %-3s %7.2fx\n", "start-up, --against, each turn's ratio", "", "", "",
                    Median(againstTurnRatio));
      PrintRow("memory after start, --against build", Median(other.rssKiB) / 1024, fRss, "MB", 2, "", "");
    }
  }
  if (o.idle) {
    const double idle = Median(b.idlePct), fIdle = Median(f.idlePct);
    PrintRow("idle CPU (% of one core)", idle, fIdle, "%", 4, "< 0.1 %", Verdict(idle >= 0, idle < 0.1));
  }
  if (!o.keys) return 0;
  if (!b.keys || !f.keys) {
    std::printf("  keys: not measured (no Register screen)\n");
    return 1;
  }
  const KeyFigures& k = *b.keys;
  const KeyFigures& fk = *f.keys;
  PrintKey("Home (whole page)", k.home, fk.home, false, false, Latency::Shown);
  PrintKey("Down (two rows + panel)", k.down, fk.down, true, false, Latency::Target);
  PrintKey("Down (list scrolls)", k.downScroll, fk.downScroll, true, true, Latency::Target);
  PrintKey("PgDn (page turn)", k.pgdn, fk.pgdn, true, false, Latency::Target);
  PrintKey("Space (mark + balance)", k.space, fk.space, false, false, Latency::Target);
  PrintKey("F9 (overall totals)", k.f9, fk.f9, false, false, Latency::Target);
  PrintKey("Esc (totals closed)", k.esc, fk.esc, false, false, Latency::WithEscTimeout);
  return 0;
}

}  // namespace
}  // namespace balanz::bench

constexpr const char* kUsage =
    "usage: %s --balanz PROGRAM --floor FLOOR [--quick] [--idle-seconds N] [--only start,idle,keys]\n"
    "          [--start-runs N] [--against OTHER-BUILD]\n";

int main(int argc, char** argv) {
  balanz::bench::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--balanz") o.balanz = next();
    else if (a == "--floor") o.floor = next();
    else if (a == "--against") o.against = next();
    else if (a == "--start-runs") o.startRuns = std::max(1, std::atoi(next()));
    else if (a == "--quick") o.startRuns = 7, o.keyRuns = 7, o.totalsRuns = 3, o.idleRuns = 1;
    else if (a == "--idle-seconds") o.idleSeconds = std::max(1, std::atoi(next()));
    else if (a == "--only") {
      const std::string_view which = next();
      o.start = which.find("start") != std::string_view::npos;
      o.idle = which.find("idle") != std::string_view::npos;
      o.keys = which.find("keys") != std::string_view::npos;
    }
    else {
      std::fprintf(stderr, kUsage, argv[0]);
      return 2;
    }
  }
  if (o.balanz.empty() || o.floor.empty()) {
    std::fprintf(stderr, kUsage, argv[0]);
    return 2;
  }
  o.balanz = std::filesystem::absolute(o.balanz);
  o.floor = std::filesystem::absolute(o.floor);
  if (!o.against.empty()) o.against = std::filesystem::absolute(o.against);
  return balanz::bench::Run(o);
}
