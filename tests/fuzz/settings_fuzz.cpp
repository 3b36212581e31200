// Any settings file: the reader never fails, and what it reads survives a save and a load.
#include <cstdlib>
#include <string_view>

#include "core/settings.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace balanz;
  const auto path = fuzz::ScratchDir() / "settings.ini";
  fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));
  core::Settings s;
  core::LoadSettings(path, s);
  core::ApplySettingRanges(s);
  if (!core::SaveSettings(path, s)) std::abort();
  core::Settings again;
  core::LoadSettings(path, again);
  core::ApplySettingRanges(again);
  if (again.PersistentPasswords != s.PersistentPasswords || again.MemoLimit != s.MemoLimit ||
      again.PayedToLimit != s.PayedToLimit || again.CheckView != s.CheckView)
    std::abort();
  return 0;
}
