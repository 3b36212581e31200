#include "console/console.h"

namespace balanz::console {

std::string Console::ReadKeyText() {
  const KeyCode k = PollKey();
  if (k == 0) return {};
  if (k > 0) return std::string(1, static_cast<char>(k));
  std::string s(1, '\0');
  s += static_cast<char>(-k);
  return s;
}

}  // namespace balanz::console
