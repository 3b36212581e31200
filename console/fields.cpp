// Placeholder: the field editors are being built.
#include "console/fields.h"

namespace balanz::console {
std::string DateField(App&, std::string) { return {}; }
void LineEditor(App&, std::string&, int, int, int, int, int& Key, Attr, Attr) { Key = 27; }
}  // namespace balanz::console
