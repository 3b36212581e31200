// What the bank has said about each entry: not cleared, cleared, or reconciled in a statement;
// for an entry imported from a bank file, the bank's id of the transaction and its account. Kept
// in a companion file beside the checkbook, so the 88-byte records stay exactly as they are.
//
// In memory a state belongs to a record number and follows its entry through this program's own
// changes (a sort moves it, an edit keeps it, a delete drops it). On disk each state also names
// its entry by the entry's bytes: after another program changed the checkbook, a state is given
// back only to an entry it can be told to belong to for certain, and is dropped otherwise.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "core/datafile.h"

namespace balanz::core {

enum class Clearing : std::uint8_t { None, Cleared, Reconciled };

/* A statement reconciled: its closing date (DayNumber) and ending balance in cents. */
struct Statement {
  std::int16_t date = 0;
  std::int64_t balance = 0;
  bool operator==(const Statement&) const = default;
};

/* One entry's state as a value, for undo and for the commands. */
struct EntryState {
  Clearing clearing = Clearing::None;
  std::uint32_t statement = 0;  // 1-based, for a reconciled entry
  std::string bankId;           // the bank's transaction id; empty for an entry typed in
  std::string account;          // the account the bank id belongs to
  bool Empty() const { return clearing == Clearing::None && bankId.empty(); }
  bool operator==(const EntryState&) const = default;
};

/* The companion file of a checkbook: its name with ".state" added, beside the file the checkbook
 * path finally names (a link to a checkbook keeps its state beside the checkbook). */
std::filesystem::path StatePathFor(const std::filesystem::path& checkbook);

/* A fingerprint of one record's 88 bytes, by which the companion file names its entry. */
std::uint64_t RecordFingerprint(const std::uint8_t* bytes);

/* A companion file as read, its lines parsed, before its states are given to the entries of a
 * checkbook: the part of reading it that needs no checkbook, so that it can be done ahead. */
class StateFileLines;

class EntryStates {
 public:
  /* Reads the companion file of the checkbook at data.Path() and gives each state to the entry it
   * belongs to in data as it is now. A missing file is no state at all. Lines that cannot be read
   * exactly are refused (the error names the line) and nothing is kept. The fingerprints of
   * data's records are kept, for the writes that follow. */
  FileResult Load(const DataFile& data);
  /* The same with the file's lines read already (see StateReadAhead); false when lines made
   * compact cannot tell where the states go (the checkbook is no longer as the file was written
   * for): the file must then be read again. */
  bool Load(StateFileLines&& lines, const DataFile& data);
  /* The same for the checkbook at this path holding these bytes (read without its lock). */
  FileResult Load(const std::filesystem::path& checkbook, std::string_view records);
  /* Parses the file's text (the same as Load, for tests). */
  FileResult LoadText(std::string_view text, std::string_view records);
  /* Writes the companion file crash-safely (private to the user), naming each state's entry by the
   * bytes in data. Nothing is written when there is no state and no file yet. The fingerprints of
   * data's records kept since the last Load or Save, following this program's writes (Follow),
   * are used again; only after another change of data are they all made anew. */
  FileResult Save(const DataFile& data) const;
  FileResult Save(const std::filesystem::path& checkbook, std::string_view records) const;
  std::string SaveText(std::string_view records) const;
  bool Loaded() const { return loaded_; }
  /* Whether the last Load found the file as written for the checkbook as it is (or no file):
   * every state where its line named it. */
  bool LoadedAsWritten() const { return asWritten_; }
  void SetLoaded() { loaded_ = true; }

  /* After a write of this program to the data file: the states move with their entries. */
  void Follow(const ByteChange& change);
  /* The same for the last write to data, whose fingerprints kept follow it too: only those of the
   * records it wrote are made anew. */
  void Follow(const DataFile& data);
  /* Only the fingerprints kept follow the last write to data (the states were moved already). */
  void FollowPrints(const DataFile& data);
  /* The same for a change known by its place and sizes: records at `at` replaced, the file going
   * from sizeBefore to sizeAfter bytes. */
  void FollowBytes(std::uint64_t at, std::uint64_t sizeBefore, std::uint64_t sizeAfter);
  void FollowOrder(const std::vector<std::int64_t>& order);
  /* Whether the state file as last written still names every state right after this change of
   * this program's (data: the file's bytes after it), so that it need not be written again: an
   * edit or an addition of entries that have no state and are alike in no byte to one that has. */
  bool StillWritten(const ByteChange& change, std::string_view data) const;
  /* The same after the last write to data, followed already (Follow(data)). */
  bool StillWritten(const DataFile& data) const;

  EntryState Get(std::int64_t record) const;
  void Set(std::int64_t record, const EntryState& s);
  Clearing ClearingOf(std::int64_t record) const;
  void SetClearing(std::int64_t record, Clearing c, std::uint32_t statement = 0);
  /* Every bank id kept: its record, account and id, in record order. */
  struct BankIdOf {
    std::int64_t record;
    std::string_view account, id;
  };
  std::vector<BankIdOf> BankIds() const;
  /* The record holding this bank id of this account; 0 when none. */
  std::int64_t FindBankId(std::string_view account, std::string_view bankId) const;

  const std::vector<Statement>& Statements() const { return statements_; }
  /* Keeps a statement; returns its number. */
  std::uint32_t AddStatement(const Statement& s);
  /* Forgets the last statement (undo of a reconciliation). */
  void DropLastStatement();
  /* The statement the last bank file imported carried (its date and ledger balance), offered when
   * the next one is reconciled; nullptr when none. */
  const Statement* Offered() const { return offered_ ? &*offered_ : nullptr; }
  void SetOffered(std::optional<Statement> s) { offered_ = s; }
  /* The last statement reconciled, or nullptr. */
  const Statement* LastStatement() const { return statements_.empty() ? nullptr : &statements_.back(); }

  /* Records that have any state, in record order. */
  std::vector<std::int64_t> StatedRecords() const;
  bool Empty() const;
  void Clear();

 private:
  class Writer;
  friend class StateFileLines;
  friend class StateWriteBehind;
  /* Gives the states of the lines to the records of data; prints gets every record's
   * fingerprint. */
  bool Place(StateFileLines&& lines, std::string_view data, std::vector<std::uint64_t>& prints);
  /* The fingerprints of data's records: those kept when they are data's as it is now, else all
   * made anew and kept. */
  const std::vector<std::uint64_t>& PrintsOf(const DataFile& data) const;
  bool PrintsKept(const DataFile& data) const;
  bool StillWritten(const ByteChange& change, std::string_view data, const std::vector<std::uint64_t>* prints) const;
  void KeepPrints(const DataFile& data, std::vector<std::uint64_t> prints) const;
  /* No state kept, after a file that could not be read (r says why). */
  FileResult Refused(FileResult r);
  struct Slot {
    std::uint32_t mark = 0;  // 0 none, 1 cleared, 2 + s reconciled in statement s + 1
    std::uint32_t bank = 0;  // 0 none, else 1 + index in Banks()
  };
  /* A bank id: its account, and where its text is in the table's ids (all of them one after the
   * other). */
  struct Bank {
    std::uint64_t at = 0;
    std::uint32_t account = 0;  // index in accounts_
    std::uint32_t size = 0;
  };
  /* The bank ids, shared by copies of the states (the copy a write behind writes from) until one
   * of them adds an id: that one then takes a table of its own first. */
  struct BankTable {
    std::vector<Bank> banks;
    std::string ids;
  };
  const std::vector<Bank>& Banks() const;
  std::string_view IdOf(const Bank& b) const { return std::string_view(bankTable_->ids).substr(b.at, b.size); }
  void AddBank(std::uint32_t account, std::string_view id);
  static std::uint32_t MarkOf(Clearing c, std::uint32_t statement);
  void Grow(std::int64_t record);
  std::uint32_t AccountIndex(std::string_view account);

  std::vector<Slot> slots_;  // by record number - 1; may be shorter than the file
  std::shared_ptr<BankTable> bankTable_;  // null for none
  std::vector<std::string> accounts_;
  std::vector<Statement> statements_;
  std::optional<Statement> offered_;
  bool loaded_ = false;
  bool asWritten_ = false;
  // Every record's fingerprint for the data file printsOf_ at its generation printsGeneration_;
  // kept between writes, since making them is most of the time a write of many states takes.
  mutable std::vector<std::uint64_t> prints_;
  mutable const DataFile* printsOf_ = nullptr;
  mutable std::uint64_t printsGeneration_ = 0;
};

class StateFileLines {
 public:
  StateFileLines();
  ~StateFileLines();
  StateFileLines(StateFileLines&&) noexcept;
  StateFileLines& operator=(StateFileLines&&) noexcept;
  /* Reads the companion file of the checkbook at this path and parses its lines; the result says
   * what could not be read, as Load says it. Safe on any thread. With the checkbook's number of
   * entries, the states of the lines naming records up to it are also put where their record
   * numbers say, ready for a checkbook still as the file was written for. */
  FileResult Read(const std::filesystem::path& checkbook, std::int64_t entries = -1);
  /* Parses a file's text (kept, to be compared with the file later). */
  FileResult Parse(std::string text, std::int64_t entries = -1);
  /* Keeps only what a checkbook still as the file was written for needs (the states put in
   * place, their records' fingerprints, a hash of the text), when every line's state was put in
   * place: what is read ahead then takes far less memory while it waits. */
  void Compact();
  /* Whether the file on disk still holds exactly the text read (or there is still none). */
  bool StillOnDisk() const;

 private:
  friend class EntryStates;
  struct Data;
  std::unique_ptr<Data> d_;
};

/* The companion file written on a thread of its own, from a copy of the states and of the
 * fingerprints of the checkbook's records taken when the write starts: the register shows what a
 * change did without waiting for the disk. The caller waits for one write before it starts the
 * next, before the next write of the checkbook (so that a crash loses at most the last change of
 * state), before it reads the file, and before the checkbook's lock is given up. */
class StateWriteBehind {
 public:
  StateWriteBehind();
  ~StateWriteBehind();
  StateWriteBehind(const StateWriteBehind&) = delete;
  StateWriteBehind& operator=(const StateWriteBehind&) = delete;
  /* Starts writing the states as Save writes them (after waiting for a write still under way,
   * whose result is then lost: wait first). Nothing is written, and no thread started, when
   * there is no state and no file yet. */
  void Start(const EntryStates& states, const DataFile& data);
  bool Busy() const { return thread_.joinable(); }
  /* Waits for the write under way; what it gave (success when there was none). */
  FileResult Wait();

 private:
  struct Job;
  std::thread thread_;
  std::unique_ptr<Job> job_;
  FileResult result_;
};

/* The companion file of a checkbook read on a thread of its own once the register is shown, so
 * that the first change finds its lines read. The thread reads only the file, never the
 * checkbook: the states are given to the entries when they are taken. */
class StateReadAhead {
 public:
  StateReadAhead() = default;
  ~StateReadAhead();
  StateReadAhead(const StateReadAhead&) = delete;
  StateReadAhead& operator=(const StateReadAhead&) = delete;
  /* Starts reading the companion file of the checkbook at this path, which holds this many
   * entries (once; signals are never taken by the thread); when there is none, nothing is
   * started. */
  void Start(const std::filesystem::path& checkbook, std::int64_t entries);
  /* Waits until the reading is done. */
  void Wait();
  /* Waits, then, when the file read could be read and still holds exactly what was read, gives
   * its states to the entries of data as they are now, as Load does, and returns true. False when
   * nothing was read ahead, the file could not be read or has changed since: the caller then
   * reads it itself. Either way what was read is gone. */
  bool Take(EntryStates& states, const DataFile& data);

 private:
  std::thread thread_;
  std::unique_ptr<StateFileLines> lines_;
  FileResult read_;
  bool started_ = false;
};

}  // namespace balanz::core
