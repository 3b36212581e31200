// The six moves of the selection through the register.
#pragma once

#include "shell/app.h"

namespace balanz::regscreen {

void MoveUp(App& app);
void MoveDown(App& app);
void MoveHome(App& app);
void MoveEnd(App& app);
void PageUp(App& app);
void PageDown(App& app);

}  // namespace balanz::regscreen
