#include "core/paths.h"

#include <sys/statvfs.h>

namespace balanz::core {
namespace {

std::filesystem::path WithExtension(const std::filesystem::path& program, const char* ext) {
  const std::string name = program.filename().string();
  std::string out;
  if (name.size() > 4 && name[name.size() - 4] == '.') {
    out = name.substr(0, name.size() - 3) + ext;
  } else {
    out = name + "." + ext;
  }
  return program.parent_path() / out;
}

}  // namespace

Paths PathsForProgram(const std::filesystem::path& program) {
  return {program, WithExtension(program, "dat"), WithExtension(program, "ini")};
}

std::uint64_t SystemFileSystem::FreeBytes(const std::filesystem::path& path) {
  struct statvfs st {};
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : ".";
  if (::statvfs(dir.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

}  // namespace balanz::core
