// The checkbook in the formats other programs read. Each writer is a pure function of the records.
#pragma once

#include <span>
#include <string>

#include "core/record.h"

namespace balanz::exchange {

std::string ExportCsv(std::span<const core::EntryRecord> book);
std::string ExportQif(std::span<const core::EntryRecord> book);
/* today: the day number the statement is dated (its server time and the ledger balance's date). */
std::string ExportOfx(std::span<const core::EntryRecord> book, int today);
std::string ExportJournal(std::span<const core::EntryRecord> book);

/* A text field as a spreadsheet takes it as text: one that starts with =, +, -, @, a tab or a
 * carriage return gets a leading "'". */
std::string InertCsvText(std::string text);
/* A CSV field, quoted when it holds the delimiter, a quote or a line break. */
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace balanz::exchange
