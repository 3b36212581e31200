// Crash-safe replacement of a whole file: a complete new copy beside it, flushed, renamed over it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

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

/* Replaces the file at path by bytes so that a crash at any moment leaves either the whole old or
 * the whole new content. Keeps the old file's mode (or uses `newMode` for a new file). When
 * lockNew is set, the new file is locked (flock) before it takes the old one's place and its
 * descriptor is returned in *lockedFd. On failure the old file is untouched. */
FileResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                 unsigned newMode = 0644, int* lockedFd = nullptr);

/* A replacement's content piece by piece: each call gives the next piece, an empty one at the
 * end. A piece stays valid until the next call. */
using PieceSource = std::function<std::string_view()>;
/* Asked between pieces and before the new file takes the old one's place; false gives the
 * replacement up (an error result, the old file untouched). */
using GoOn = std::function<bool()>;

/* The same for content that is never whole in memory at once. */
FileResult ReplaceFileAtomically(const std::filesystem::path& path, const PieceSource& next, const GoOn& goOn,
                                 unsigned newMode = 0644, int* lockedFd = nullptr);

/* Removes the temporary copies that a replacement of path killed midway left beside it. Only for
 * a caller that holds the file's lock, so no replacement of another copy is under way. */
void RemoveStaleCopies(const std::filesystem::path& path);

/* Reads a whole file; false when it cannot be read. */
bool ReadWholeFile(const std::filesystem::path& path, std::string& out);

}  // namespace balanz::core
