// Texts, amounts and dates between the files other programs write and the record's own forms.
#pragma once

#include <string>
#include <string_view>

#include "encoding/cents.h"
#include "encoding/dates.h"

namespace balanz::exchange {

// The dates and cents of the bank files are the register's own.
using encoding::CentsText;
using encoding::Date;
using encoding::DateOfDay;
using encoding::DayFromDate;

/* How many texts had to be changed to fit a record, for the import summary. */
struct TextChanges {
  int cut = 0;       // texts longer than a field holds
  int replaced = 0;  // texts with characters the PC character set lacks, or control characters
  int lacking = 0;   // characters the PC character set lacks, stored as "?"
};

/* The longest text the entry forms store in a payee or memo field. */
inline constexpr std::size_t kFieldChars = 39;

/* UTF-8 text (bytes that are no UTF-8 taken as Latin-1) as PC character set text of at most
 * kFieldChars characters: blanks at either end removed, runs of white space made one blank,
 * characters the set lacks replaced by "?". */
std::string ToRecordText(std::string_view utf8, TextChanges& changes);

/* Whether the bytes are well-formed UTF-8. */
bool IsUtf8(std::string_view bytes);
/* Windows-1252 text as UTF-8; its five unassigned bytes become U+FFFD. */
std::string Windows1252ToUtf8(std::string_view bytes);
/* Text of a file as UTF-8: the bytes themselves when they are UTF-8, else read as Windows-1252. */
std::string TextAsUtf8(std::string_view bytes);

/* A record's text field without its trailing blanks, as UTF-8. */
std::string FieldToUtf8(std::string_view field);
/* The same into a text kept from one call to the next, so that a pass over many entries does not
 * make a new one for each. */
void FieldToUtf8Into(std::string& into, std::string_view field);

}  // namespace balanz::exchange
