// Where the program keeps its files: beside the program file, named after it.
#pragma once

#include <cstdint>
#include <filesystem>

namespace balanz::core {

struct Paths {
  std::filesystem::path program;   // the running program file
  std::filesystem::path data;      // ... with "dat" for its extension
  std::filesystem::path settings;  // ... with "ini"
};

/* The name's last three characters replaced when it ends in a three-character extension
 * ("balanz.exe" -> "balanz.dat"), otherwise the extension appended ("balanz" -> "balanz.dat"). */
Paths PathsForProgram(const std::filesystem::path& program);

/* File system queries the program makes. */
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  /* Free bytes for an unprivileged user on the file system that holds the path. */
  virtual std::uint64_t FreeBytes(const std::filesystem::path& path) = 0;
};

/* The real file system (statvfs). */
class SystemFileSystem : public FileSystem {
 public:
  std::uint64_t FreeBytes(const std::filesystem::path& path) override;
};

}  // namespace balanz::core
