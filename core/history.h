// The changes this run made to the data file, kept so that they can be undone and redone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/datafile.h"

namespace balanz::core {

/* One change of the file's bytes: at offset `at`, `before` was replaced by `after`. Only the part
 * between the longest common beginning and end of the two files is kept, so a new entry, an edit
 * or a delete costs about one record and only a sort can cost up to two whole files. */
struct FileChange {
  std::string what;  // how the user would name the change ("deleting entry 3, Rent, $250.00")
  std::uint64_t at = 0;
  std::string before, after;
  std::uint64_t sizeBefore = 0, sizeAfter = 0;  // the whole file's length on either side
};

/* The undo and redo stacks. Memory is bounded twice: at most kMaxChanges changes and at most
 * kMaxBytes bytes of kept text in both stacks together; the oldest changes are forgotten first,
 * but never the newest, so a single change over kMaxBytes (at most twice the file) is kept alone.
 * Beside them one copy of the file as the last step left it. */
class ChangeHistory {
 public:
  static constexpr std::size_t kMaxChanges = 500;
  static constexpr std::size_t kMaxBytes = 4u << 20;

  /* Keeps the change from oldFile to newFile (nothing when they are equal) and forgets what could
   * be redone, as every new change does. */
  void Record(std::string_view oldFile, std::string_view newFile, std::string what);

  /* Forgets every change, for a change that cannot be kept; why says what undo is to tell. */
  void Forget(std::string why);
  /* What Forget was told, until the next change is kept; empty otherwise. */
  const std::string& ForgottenWhy() const { return forgottenWhy_; }

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  const FileChange& NextUndo() const { return undo_.back(); }
  const FileChange& NextRedo() const { return redo_.back(); }

  /* The file with the next change undone (or redone); nothing when the file does not hold what
   * that change left (or found) at its place. */
  std::optional<std::string> Undone(std::string_view file) const;
  std::optional<std::string> Redone(std::string_view file) const;
  /* Moves the change between the stacks once its file has been written as file. */
  void UndoWritten(std::string_view file);
  void RedoWritten(std::string_view file);

  /* Whether the file holds exactly what the last change, undo or redo left in it. */
  bool LeftAsIs(std::string_view file) const { return file == left_; }

  std::size_t KeptBytes() const { return bytes_; }
  std::size_t Size() const { return undo_.size() + redo_.size(); }

 private:
  static std::size_t Cost(const FileChange& c) { return c.what.size() + c.before.size() + c.after.size(); }
  void Trim();

  std::deque<FileChange> undo_;  // oldest first
  std::vector<FileChange> redo_;  // the next redo last
  std::size_t bytes_ = 0;
  std::string left_;  // the whole file as the last change, undo or redo left it
  std::string forgottenWhy_;
};

/* Whether the file at the data file's path still holds exactly what this run last read from it or
 * wrote to it. The error text says why not (changed by another program, or unreadable). Every
 * undo and redo asks this before it writes, so a file another program changed is never
 * overwritten from the history. */
FileResult CheckUnchangedOnDisk(const DataFile& data);

}  // namespace balanz::core
