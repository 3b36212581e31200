// The export command: the checkbook written in another program's format, to a file or the
// standard output. Import and reconcile have files of their own.
#include "exchange/commands.h"

#include <ctime>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.h"
#include "encoding/dates.h"
#include "encoding/visible.h"
#include "exchange/book.h"
#include "exchange/export.h"
#include "exchange/text.h"

namespace balanz::exchange {
namespace {

int Today() {
  const std::time_t now = std::time(nullptr);
  struct tm tm {};
  localtime_r(&now, &tm);
  return DayFromDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).value_or(encoding::kLastPrintableDay);
}

// Every entry has a date the formats can write; false, with the entries that lack one on err.
bool DatesWritable(const BookEntries& book, std::ostream& err) {
  int bad = 0;
  for (std::size_t i = 0; i < book.size(); ++i) {
    const int day = book.DateOf(i);
    if (day < encoding::kFirstDay || day > encoding::kLastDay) {
      if (++bad <= 10) err << "balanz: entry " << i + 1 << " has no date from 01-01-1900 to 12-31-2065\n";
    }
  }
  if (bad)
    err << "balanz: nothing exported: " << bad << (bad == 1 ? " entry has" : " entries have") << " no valid date\n";
  return bad == 0;
}

}  // namespace

Status RunExport(const std::filesystem::path& dataFile, const ExportOptions& options, std::ostream& out,
              std::ostream& err, const OwnFiles& ownFiles) {
  if (options.format == Format::Auto || options.format == Format::Qfx) {
    err << "balanz: export writes csv, qif, ofx or journal\n";
    return Status::Usage;
  }
  if (!options.output.empty()) {
    // The output is compared with each file the program uses both as the file it is and by the
    // name it would take, so that a link or a file not made yet is caught too.
    auto named = [](const std::filesystem::path& p) {
      std::error_code ec;
      return core::FollowLinks(std::filesystem::absolute(p, ec)).lexically_normal();
    };
    std::vector<std::pair<std::filesystem::path, std::string>> own = {{dataFile, "the checkbook itself"}};
    own.insert(own.end(), ownFiles.begin(), ownFiles.end());
    for (const auto& [file, what] : own) {
      std::error_code same;
      if (std::filesystem::equivalent(options.output, file, same) || named(options.output) == named(file)) {
        err << "balanz: " << encoding::VisibleText(options.output.string()) << " is " << what << "; nothing exported\n";
        return Status::Failed;
      }
    }
  }
  // The checkbook is read once; each entry is formatted as the output reaches it and written a
  // piece at a time, so that the export holds little beyond the file's bytes.
  std::string bytes;
  if (!ReadBookBytes(dataFile, bytes, err)) return Status::Failed;
  const BookEntries book{std::string_view(bytes)};
  // The entries' states, read against the very bytes read: one byte an entry.
  core::EntryStates states;
  if (const core::FileResult r = states.Load(dataFile, bytes); !r) {
    err << StateFileFault(r.error) << "\n";
    return Status::Failed;
  }
  if (!DatesWritable(book, err)) return Status::Failed;
  std::vector<core::Clearing> clearing;
  if (!states.Empty()) {
    clearing.resize(book.size());
    for (std::size_t i = 0; i < book.size(); ++i) clearing[i] = states.ClearingOf(static_cast<std::int64_t>(i + 1));
  }
  ExportPieces pieces(book, options.format, options.format == Format::Ofx ? Today() : 0, clearing);
  if (options.output.empty()) {
    for (std::string_view piece; !(piece = pieces.Next()).empty() && out;)
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    out.flush();
    // The owner of the stream, which knows why a write failed, tells the reason.
    return out ? Status::Done : Status::Failed;
  }
  if (auto r = core::ReplaceFileAtomically(options.output, [&] { return pieces.Next(); }, {}, 0600); !r) {
    err << "balanz: cannot write " << encoding::VisibleText(options.output.string()) << ": " << r.error << "\n";
    return Status::Failed;
  }
  return Status::Done;
}

}  // namespace balanz::exchange
