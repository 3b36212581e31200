// Crash-safe replacement of a whole file: a complete new copy beside it, flushed, renamed over it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace balanz::core {

/* The outcome of a file operation: empty error text on success. */
struct FileResult {
  std::string error;  // what went wrong, for the user ("No space left on device")
  explicit operator bool() const { return error.empty(); }
};

/* Steps of a replacement, for tests that inject a failure or a crash at each one. */
enum class WriteStep { Create, Write, Sync, Rename, SyncDir };

/* Called before each step; returning a non-zero errno makes that step fail with it. Tests only. */
using WriteFaultHook = std::function<int(WriteStep)>;
void SetWriteFaultHook(WriteFaultHook hook);

/* What a file that is not a regular file is, for a message: "a FIFO", "a folder", ... */
std::string FileKindName(mode_t mode);

/* The path a symbolic link (or a chain of them) finally names; the path itself when it is no
 * link. A dangling link gives the file it would name. */
std::filesystem::path FollowLinks(const std::filesystem::path& path);

/* Why the file at path must not be used as the user's own, or empty when it may: in a folder that
 * other users can write (its group or everyone), a symbolic link that belongs to another user is
 * never followed and a file that belongs to another user is never written, unless the folder's
 * owner owns it too (the rules of the kernel's own protections for shared sticky folders). Each
 * link of a chain is judged in its own folder. A missing file is no risk: it is made anew. */
std::string SharedFolderRisk(const std::filesystem::path& path);

/* Replaces the file at path by bytes so that a crash at any moment leaves either the whole old or
 * the whole new content. A symbolic link stays: the file it names is replaced, in that file's
 * folder. Keeps the old file's mode (or uses `newMode` for a new file). A file that is not a
 * regular file, or that has other hard links (which a replacement would split from it), is
 * refused, and so is one that SharedFolderRisk warns of. With inPlace, where no new file can be made in the folder but the file itself is
 * writable, the file is written in place and flushed instead, which a crash midway can leave
 * half-written. lockedFd, when given, holds the caller's locked descriptor of the file (or -1); afterwards it
 * holds a locked descriptor of the file now at the path (the caller closes the old one when it
 * changed). On failure the old file is untouched. */
FileResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 unsigned newMode = 0600, int* lockedFd = nullptr, bool inPlace = false);

/* A replacement's content piece by piece: each call gives the next piece, an empty one at the
 * end. A piece stays valid until the next call. */
using PieceSource = std::function<std::string_view()>;
/* Asked between pieces and before the new file takes the old one's place; false gives the
 * replacement up (an error result, the old file untouched). */
using GoOn = std::function<bool()>;

/* The same for content that is never whole in memory at once. Written in place (see above), the
 * pieces are put together first. */
FileResult ReplaceFileAtomically(const std::filesystem::path& path, const PieceSource& next, const GoOn& goOn,
                                 unsigned newMode = 0600, int* lockedFd = nullptr, bool inPlace = false);

/* While one lives, the replacements made on this thread leave their folder unflushed: it is
 * flushed once, when Flush is called or the object goes, for every replacement in it. Several
 * files changed together (a checkbook and its state file) then cost one wait for the folder in
 * place of one each. Each file's content is flushed before its rename as always, and renames in
 * one folder reach the disk in the order they were made, so a crash before the flush leaves the
 * files as they were, or the first ones replaced, or all. Folders are flushed in the order of
 * their first replacement. */
class GroupedFolderFlush {
 public:
  GroupedFolderFlush();
  ~GroupedFolderFlush();
  GroupedFolderFlush(const GroupedFolderFlush&) = delete;
  GroupedFolderFlush& operator=(const GroupedFolderFlush&) = delete;
  void Flush();

 private:
  friend void FlushFolderOf(const std::filesystem::path& dir);
  GroupedFolderFlush* outer_;
  std::vector<std::filesystem::path> folders_;
};

/* Removes the temporary copies of each path that a replacement killed midway left beside it:
 * only files named as this program names them, owned by this user and not held by a replacement
 * under way. Each folder is read once. */
void RemoveStaleCopies(std::initializer_list<std::filesystem::path> paths);

/* Reads a whole regular file; false (errno set) when it cannot be read. A FIFO, a device or a
 * folder is never opened for reading long enough to wait on it: *kind then names what it is. */
bool ReadWholeFile(const std::filesystem::path& path, std::string& out, std::string* kind = nullptr);

}  // namespace balanz::core
