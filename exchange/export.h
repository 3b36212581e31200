// The checkbook in the formats other programs read. Each writer is a pure function of the records
// (and of their states: whether the bank has cleared each entry, or it is reconciled).
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/record.h"
#include "core/state.h"
#include "exchange/book.h"
#include "exchange/commands.h"

namespace balanz::exchange {

/* states, when given, holds one state per entry (an entry beyond it has none). */
using EntryClearing = std::span<const core::Clearing>;

/* An export's text made piece by piece, each entry formatted as it is reached: Next() gives the
 * next piece of about 64 KiB (valid until the next call), an empty one at the end. The entries and
 * their states must outlive it. format: Csv, Qif, Ofx or Journal; today: the day number an OFX
 * statement is dated (its server time and the ledger balance's date). */
class ExportPieces {
 public:
  ExportPieces(const BookEntries& book, Format format, int today, EntryClearing states = {});
  ~ExportPieces();
  ExportPieces(ExportPieces&&) noexcept;
  std::string_view Next();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

/* The same texts whole. CSV: a last column "status" of "cleared", "reconciled" or nothing. */
std::string ExportCsv(std::span<const core::EntryRecord> book, EntryClearing states = {});
/* QIF: "C*" for a cleared entry, "CX" for a reconciled one. */
std::string ExportQif(std::span<const core::EntryRecord> book, EntryClearing states = {});
std::string ExportOfx(std::span<const core::EntryRecord> book, int today);
/* Journal: a cleared or reconciled entry is a cleared transaction ("*" after its date). */
std::string ExportJournal(std::span<const core::EntryRecord> book, EntryClearing states = {});

}  // namespace balanz::exchange
