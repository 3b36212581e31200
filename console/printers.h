// Printer targets chosen by the BALANZ_PRINTER environment variable.
#pragma once

#include <memory>

#include "console/console.h"

namespace balanz::console {

/* unset: the default print queue; "lp:NAME": that queue; a character device; any other path: a file. */
std::unique_ptr<Printer> MakePrinter(const char* target);

}  // namespace balanz::console
