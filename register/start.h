// The register as start-up builds it.
#pragma once

#include "shell/app.h"

namespace balanz::regscreen {

/* Every entry listed and counted, the last one selected, the Register screen drawn with the
 * balance. */
void StartRegister(App& app);

}  // namespace balanz::regscreen
