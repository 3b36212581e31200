// Any data file: the program starts on it, lists it, balances it, shows its totals and ends.
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "tests/fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace key = balanz::console::key;
  static const std::vector<balanz::console::KeyCode> kTour = {
      key::Home, key::PgDn, key::PgDn, key::Down, key::Space, key::End, key::PgUp, key::Up,
      key::F9, key::Down, key::Esc, key::F8, key::Esc, key::F10, key::Esc, key::Enter, key::Esc,
      key::Esc, key::Esc, key::Esc, key::Esc};
  balanz::fuzz::RunProgramOnce(std::string_view(reinterpret_cast<const char*>(data), size), "", kTour);
  return 0;
}
