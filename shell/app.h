// The program's state: one object built at start-up and passed down by reference.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/datafile.h"
#include "core/history.h"
#include "core/paths.h"
#include "core/record.h"
#include "core/register.h"
#include "core/settings.h"
#include "core/state.h"

namespace balanz {

/* Everything the program asks of the machine. */
struct Platform {
  console::Console& con;
  console::Clock& clock;
  console::Printer& printer;
  core::FileSystem& fs;
};

/* The page and the selection: CurrentIndex = TopIndex + HighlightRow - 1 while entries are listed. */
struct RegisterView {
  static constexpr std::int64_t kPageRows = 8;  // list rows on the Register screen

  std::int64_t CurrentIndex = 0;
  std::int64_t TopIndex = 1;
  std::int64_t HighlightRow = 0;

  /* The first entry selected, at the top of the first page. */
  static constexpr RegisterView First() { return {1, 1, 1}; }
  /* The last of n entries selected, on the page that ends with it (nothing selected for none). */
  static constexpr RegisterView Last(std::int64_t n) {
    return {n, n > kPageRows ? n - kPageRows + 1 : 1, n > kPageRows ? kPageRows : n};
  }
};

/* The pulldown menus' tables and what they remember between openings. */
struct MenuState {
  std::array<std::array<std::string, 7>, 7> MenuText;   // [menu][slot]; slot 0 is the title
  std::array<std::array<std::int16_t, 7>, 7> MenuCode{};
  int MenuNumber = 0;
  int ItemNumber = 0;
  int LastPulled = 0;  // the menu pulled down last
};

struct App {
  App(Platform platform, core::Paths p) : io(platform), scr(platform.con.screen()), paths(std::move(p)) {}

  Platform io;
  console::Screen& scr;
  core::Paths paths;
  core::DataFile data;
  std::uint64_t shownVersion = 0;  // the data file's Version() that the register was built from
  core::EntrySeen editing;         // the entry the open edit form started from
  core::EntryRecord record;       // the shared record buffer
  core::Register reg;
  core::Settings settings;
  RegisterView view;
  console::CellBuffer screenSave, secondSave;
  std::string lastClockTime;      // LastClockTime
  std::string calendarDate;       // CalendarDate
  MenuState menu;

  std::string passwordRecord;     // the current 32-character PasswordRecord
  std::string passwordDate;       // PasswordDate
  std::int16_t activityStamp = 0; // ActivityStamp
  std::int64_t lastActivity = 0;  // seconds of the test-independent activity clock, for the idle lock
  std::int64_t lastPassTime = 0;  // the same clock at the last main-loop pass: a stop or a clock jump

  std::vector<std::string> PayeeList, MemoList;

  core::ChangeHistory history;    // this run's changes of the data file, for undo and redo
  core::EntryStates states;       // cleared and reconciled marks and bank ids, read when first needed
  core::StateReadAhead statesAhead;  // their file read on a thread once the register is shown
  core::StateWriteBehind statesWriting;  // and written on a thread after each change
  bool statesUnreadable = false;  // the state file could not be read: it is never written over
  bool statesOnDisk = false;      // the state file (or its write under way) names every state as it is in memory
  std::string findText;           // what the Register screen's find looked for last
  bool promptLineMessage = false; // row 23 holds a message until the next key
};

}  // namespace balanz
