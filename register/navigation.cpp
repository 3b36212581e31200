// Placeholder: navigation is being built.
#include "register/navigation.h"

namespace balanz::regscreen {
void MoveUp(App&) {}
void MoveDown(App&) {}
void MoveHome(App&) {}
void MoveEnd(App&) {}
void PageUp(App&) {}
void PageDown(App&) {}
}  // namespace balanz::regscreen
