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

/* What the output is of the checkbook and the program's own files ("the checkbook itself", "the
 * settings file"), or nothing when it is none of them. The output is compared with each both as
 * the file it is and by the name it would take, so that a link or a file not made yet is caught
 * too. */
const std::string* OwnFileAt(const std::filesystem::path& output, const std::filesystem::path& dataFile,
                             const OwnFiles& ownFiles) {
  auto named = [](const std::filesystem::path& p) {
    std::error_code ec;
    return core::FollowLinks(std::filesystem::absolute(p, ec)).lexically_normal();
  };
  static const std::string kCheckbook = "the checkbook itself";
  auto is = [&](const std::filesystem::path& file) {
    std::error_code same;
    return std::filesystem::equivalent(output, file, same) || named(output) == named(file);
  };
  if (is(dataFile)) return &kCheckbook;
  for (const auto& [file, what] : ownFiles)
    if (is(file)) return &what;
  return nullptr;
}

/* Each entry's clearing, by entry; empty when no entry has one. */
std::vector<core::Clearing> ClearingByEntry(const core::EntryStates& states, std::size_t count) {
  std::vector<core::Clearing> clearing;
  if (states.Empty()) return clearing;
  clearing.resize(count);
  for (std::size_t i = 0; i < count; ++i) clearing[i] = states.ClearingOf(static_cast<std::int64_t>(i + 1));
  return clearing;
}

}  // namespace

Status RunExport(const std::filesystem::path& dataFile, const ExportOptions& options, std::ostream& out,
                 std::ostream& err, const OwnFiles& ownFiles) {
  if (options.format == Format::Auto || options.format == Format::Qfx) {
    err << "balanz: export writes csv, qif, ofx or journal\n";
    return Status::Usage;
  }
  if (!options.output.empty()) {
    if (const std::string* what = OwnFileAt(options.output, dataFile, ownFiles)) {
      err << "balanz: " << encoding::VisibleText(options.output.string()) << " is " << *what << "; nothing exported\n";
      return Status::Failed;
    }
  }
  // The checkbook is read once; each entry is formatted as the output reaches it and written a
  // piece at a time, so that the export holds little beyond the file's bytes.
  std::string bytes;
  core::EntryStates states;
  if (!ReadBookBytes(dataFile, bytes, states, err)) return Status::Failed;
  const BookEntries book{std::string_view(bytes)};
  if (!DatesWritable(book, err)) return Status::Failed;
  const std::vector<core::Clearing> clearing = ClearingByEntry(states, book.size());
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
