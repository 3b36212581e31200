// Figures for the commands beside the register: import of a bank download, a dry run against a
// very large checkbook, and export in every format. Each figure is the median of repeated runs
// of the whole command function (reading the files, matching, writing), with the OFX library
// already loaded by a first run. Given the built program (--balanz) and the export floor
// (--floor-export, a C program that writes the same CSV), the same exports and an import are
// also run as whole processes, in turns, with their time and their peak resident memory.
//   balanz_exchange_bench [--quick] [--balanz PROGRAM --floor-export FLOOR]
//   balanz_exchange_bench --balanz PROGRAM --imports N   only N whole-process imports
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/sample_data.h"
#include "core/atomic_file.h"
#include "exchange/commands.h"
#include "exchange/export.h"

namespace balanz::bench {
namespace {

using Steady = std::chrono::steady_clock;

double MedianMs(int runs, const std::function<void()>& setup, const std::function<void()>& body) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto t0 = Steady::now();
    body();
    ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// A bank download of n transactions: the last n entries of a sample checkbook of `from` entries
// (so a part of them is already in a checkbook made of its first entries) as an OFX statement.
std::string Download(int n, int from) {
  const auto all = SampleEntries(from);
  return exchange::ExportOfx(std::span(all).last(static_cast<std::size_t>(n)), 16000);
}

void Check(exchange::Status status, const std::ostringstream& err) {
  if (status != exchange::Status::Done) {
    std::fprintf(stderr, "command failed: %s\n", err.str().c_str());
    std::exit(1);
  }
}

/* One whole process: its time from fork to exit and its peak resident memory (KiB). */
struct ProcessRun {
  double ms = -1;
  long peakKiB = -1;
  int status = -1;
};

/* Starts the processes measured from a small process of its own, made before the benchmark holds
 * any data: a child made by fork counts the memory of the process it was copied from in its peak,
 * so the processes are started from one that holds next to nothing. */
class Launcher {
 public:
  Launcher() {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      Serve(toChild[0], fromChild[1]);
      _exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    to_ = toChild[1];
    from_ = fromChild[0];
  }
  ~Launcher() {
    if (to_ >= 0) ::close(to_);
    if (from_ >= 0) ::close(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  /* Runs argv with its standard output going to the file stdoutTo. */
  ProcessRun Run(const std::vector<std::string>& argv, const std::filesystem::path& stdoutTo) {
    std::string request = stdoutTo.string() + '\0';
    for (const std::string& a : argv) request += a + '\0';
    request += '\0';
    ProcessRun r;
    if (::write(to_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return r;
    if (::read(from_, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) return ProcessRun{};
    return r;
  }

 private:
  static void Serve(int in, int out) {
    std::vector<std::string> words;
    std::string word;
    char c;
    while (::read(in, &c, 1) == 1) {
      if (c != '\0') {
        word += c;
        continue;
      }
      if (!word.empty()) {
        words.push_back(std::exchange(word, {}));
        continue;
      }
      const ProcessRun r = Start(words);
      words.clear();
      if (::write(out, &r, sizeof r) != static_cast<ssize_t>(sizeof r)) return;
    }
  }
  static ProcessRun Start(const std::vector<std::string>& words) {
    ProcessRun r;
    if (words.size() < 2) return r;
    const auto t0 = Steady::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int fd = ::open(words[0].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || ::dup2(fd, 1) < 0) _exit(126);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 2);
      std::vector<char*> args;
      for (std::size_t i = 1; i < words.size(); ++i) args.push_back(const_cast<char*>(words[i].c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid) return r;
    r.ms = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
    r.peakKiB = use.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
  }
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/* Imports of 1,000 OFX transactions into 1,000 entries as the command line runs them, the OFX
 * library loaded by each process itself, each into a fresh copy of the checkbook. */
void WholeImports(Launcher& launcher, const std::filesystem::path& balanz, int importRuns, const std::filesystem::path& dir) {
  const std::string b = balanz.string();
  const auto small = dir / "import.dat", download = dir / "import.ofx";
  std::ofstream(download, std::ios::binary) << Download(1000, 2000);
  const std::string base = SampleDataBytes(1000);
  std::vector<double> ms;
  int over = 0;
  for (int run = 0; run < importRuns; ++run) {
    core::ReplaceFileAtomically(small, base);
    const ProcessRun r = launcher.Run({b, small.string(), "import", download.string()}, dir / "import.stdout");
    if (r.status != 0) {
      std::fprintf(stderr, "import: exit status %d\n", r.status);
      std::exit(1);
    }
    ms.push_back(r.ms);
    over += r.ms > 50 ? 1 : 0;
  }
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("  %-48s %6.1f ms   fastest %.1f, slowest %.1f ms, %d of %d over 50 ms\n", "import of 1,000 OFX into 1,000 entries",
              Median(ms), sorted.front(), sorted.back(), over, importRuns);
}

/* The exports of 200,000 entries and an import of 1,000 OFX transactions into 1,000 entries as
 * whole processes, each kind run in turn with the others so that all see the same machine. */
void WholeProcesses(Launcher& launcher, const std::filesystem::path& balanz, const std::filesystem::path& floorExport,
                    bool quick, const std::filesystem::path& dir) {
  const int runs = quick ? 5 : 15;
  const auto book = dir / "whole.dat";
  const std::string bytes = SampleDataBytes(200000);
  core::ReplaceFileAtomically(book, bytes);
  const double fileMiB = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
  struct Subject {
    std::string label;
    std::vector<std::string> argv;
    std::filesystem::path output;  // where its text goes (its standard output or --output)
    bool toFile = false;
    std::vector<double> ms, peak;
  };
  const auto out = dir / "whole.out", file = dir / "whole.file";
  const std::string b = balanz.string(), k = book.string();
  auto subject = [](std::string label, std::vector<std::string> argv, std::filesystem::path output, bool toFile) {
    Subject s;
    s.label = std::move(label);
    s.argv = std::move(argv);
    s.output = std::move(output);
    s.toFile = toFile;
    return s;
  };
  std::vector<Subject> subjects = {
      subject("floor: C export as CSV, to standard output", {floorExport.string(), k}, out, false),
      subject("export as csv, to standard output", {b, k, "export", "--format", "csv"}, out, false),
      subject("export as csv, --output", {b, k, "export", "--format", "csv", "--output", file.string()}, file, true),
      subject("export as qif, to standard output", {b, k, "export", "--format", "qif"}, out, false),
      subject("floor: C export as OFX, to standard output", {floorExport.string(), "--ofx", k}, out, false),
      subject("export as ofx, to standard output", {b, k, "export", "--format", "ofx"}, out, false),
      subject("export as ofx, --output", {b, k, "export", "--format", "ofx", "--output", file.string()}, file, true),
      subject("export as journal, to standard output", {b, k, "export", "--format", "journal"}, out, false),
  };
  // The floor writes exactly what the program writes, or its figure is no floor.
  launcher.Run(subjects[0].argv, out);
  const std::string floorText = FileText(out);
  launcher.Run(subjects[1].argv, out);
  if (FileText(out) != floorText) std::printf("  the floor's CSV differs from the program's: its figure is not comparable\n");
  launcher.Run(subjects[4].argv, out);
  const std::string floorOfx = FileText(out);
  launcher.Run(subjects[5].argv, out);
  if (FileText(out) != floorOfx) std::printf("  the floor's OFX differs from the program's: its figure is not comparable\n");
  for (int run = 0; run < runs; ++run)
    for (Subject& s : subjects) {
      const ProcessRun r = launcher.Run(s.argv, s.toFile ? dir / "whole.stdout" : s.output);
      if (r.status != 0) {
        std::fprintf(stderr, "%s: exit status %d\n", s.label.c_str(), r.status);
        std::exit(1);
      }
      s.ms.push_back(r.ms);
      s.peak.push_back(static_cast<double>(r.peakKiB) / 1024.0);
    }
  const double floorMs = Median(subjects[0].ms), floorOfxMs = Median(subjects[4].ms);
  const double stdoutCsv = Median(subjects[1].ms), stdoutOfx = Median(subjects[5].ms);
  std::printf("\nWhole processes, 200,000 entries (%.1f MiB), medians of %d runs in turns\n", fileMiB, runs);
  std::printf("  %-48s %9s %9s %9s %9s\n", "", "time", "x floor", "peak MiB", "x file");
  // Each export against the floor of its own format; QIF and the journal against the CSV floor.
  for (const Subject& s : subjects) {
    const double ms = Median(s.ms), peak = Median(s.peak);
    const double floor = s.label.find("ofx") != std::string::npos || s.label.find("OFX") != std::string::npos ? floorOfxMs : floorMs;
    std::printf("  %-48s %6.1f ms %8.2fx %9.1f %8.2fx\n", s.label.c_str(), ms, ms / floor, peak, peak / fileMiB);
  }
  std::printf("  --output against standard output: csv %.2fx, ofx %.2fx\n", Median(subjects[2].ms) / stdoutCsv,
              Median(subjects[6].ms) / stdoutOfx);

  WholeImports(launcher, balanz, quick ? 10 : 20, dir);
}

/* 1,000 new transactions into a checkbook of 1,000 entries: every one is added. */
void ImportFigure(int runs, const std::filesystem::path& book, const std::filesystem::path& download) {
  const std::string base = SampleDataBytes(1000);
  std::ofstream(download, std::ios::binary) << Download(1000, 2000);
  exchange::ImportOptions o;
  o.file = download;
  auto setup = [&] { core::ReplaceFileAtomically(book, base); };
  auto body = [&] {
    std::ostringstream out, err;
    Check(exchange::RunImport(book, o, out, err), err);
  };
  setup();
  body();  // loads the OFX library
  std::printf("%-64s %7.1f ms\n", "Import of 1,000 OFX transactions into 1,000 entries", MedianMs(runs, setup, body));
}

/* A dry run of 2,000 transactions against 200,000 entries, half of them already there. It matches
 * and reports them all, then ends as the import would: refused, since the checkbook could not take
 * the new half. */
void DryRunFigure(int runs, const std::filesystem::path& book, const std::filesystem::path& download) {
  core::ReplaceFileAtomically(book, SampleDataBytes(200000));
  std::ofstream(download, std::ios::binary) << Download(2000, 201000);
  exchange::ImportOptions o;
  o.file = download;
  o.dryRun = true;
  auto body = [&] {
    std::ostringstream out, err;
    const exchange::Status status = exchange::RunImport(book, o, out, err);
    if (status != exchange::Status::Failed) {
      std::fprintf(stderr, "the dry run did not end as a refused import: %s\n", out.str().c_str());
      std::exit(1);
    }
  };
  std::printf("%-64s %7.1f ms\n", "Dry run of 2,000 OFX transactions against 200,000 entries",
              MedianMs(runs, [] {}, body));
}

/* The exports of 200,000 entries in every format, each to a file. */
void ExportFigures(int runs, const std::filesystem::path& book, const std::filesystem::path& dir) {
  core::ReplaceFileAtomically(book, SampleDataBytes(200000));
  const std::pair<const char*, exchange::Format> formats[] = {{"csv", exchange::Format::Csv},
                                                              {"qif", exchange::Format::Qif},
                                                              {"ofx", exchange::Format::Ofx},
                                                              {"journal", exchange::Format::Journal}};
  for (const auto& [name, format] : formats) {
    const auto output = dir / (std::string("export.") + name);
    auto body = [&] {
      std::ostringstream out, err;
      Check(exchange::RunExport(book, {format, output}, out, err), err);
    };
    const std::string label = std::string("Export of 200,000 entries as ") + name + " (to a file)";
    std::printf("%-64s %7.1f ms\n", label.c_str(), MedianMs(runs, [] {}, body));
  }
}

}  // namespace
}  // namespace balanz::bench

int main(int argc, char** argv) {
  using namespace balanz;
  using namespace balanz::bench;
  Launcher launcher;  // first, while the benchmark holds nothing
  bool quick = false;
  int imports = 0;
  std::filesystem::path program, floorExport;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    else if (std::strcmp(argv[i], "--balanz") == 0 && i + 1 < argc) program = std::filesystem::absolute(argv[++i]);
    else if (std::strcmp(argv[i], "--floor-export") == 0 && i + 1 < argc) floorExport = std::filesystem::absolute(argv[++i]);
    else if (std::strcmp(argv[i], "--imports") == 0 && i + 1 < argc) imports = std::atoi(argv[++i]);
  }
  if (imports > 0 && !program.empty()) {
    // Only the whole-process imports, as many as asked: for a look at their spread.
    ScratchDir dir("exchange");
    WholeImports(launcher, program, imports, dir.path());
    return 0;
  }
  const int runs = quick ? 3 : 9;
  ScratchDir dir("exchange");
  const auto book = dir.path() / "CHECKBK.DAT", download = dir.path() / "download.ofx";

  std::printf("%-64s %10s\n", "Figure (median)", "time");
  ImportFigure(runs, book, download);
  DryRunFigure(runs, book, download);
  ExportFigures(runs, book, dir.path());
  if (!program.empty() && !floorExport.empty()) WholeProcesses(launcher, program, floorExport, quick, dir.path());
  return 0;
}
