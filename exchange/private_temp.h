// A private folder for the working copies a library makes of a bank file: the user's own (mode
// 0700, below the user's runtime or cache folder, else a folder of the user's own in the
// temporary folder, never the shared temporary folder itself), named as the temporary folder
// (TMPDIR) while it exists, and emptied and removed on every way out: at its end, and when an
// interrupt, hang-up, quit or termination signal ends the process. What a killed process could not
// remove is removed at the next start of the program or a command, and before the next one is
// made (core/import_folders.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace balanz::exchange {

class PrivateTempFolder {
 public:
  /* Made in the first of core::ImportFolderPlaces() that is, or can be made, a folder of the
   * user's own; that place is given mode 0700. */
  PrivateTempFolder();
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  /* Why no folder could be made; empty when it was. */
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string error_;
  std::optional<std::string> savedTmpdir_;
  bool made_ = false;
};

}  // namespace balanz::exchange
