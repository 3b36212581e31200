// The machine's clock: local time of day and date.
#pragma once

#include <string>

#include "console/console.h"

namespace balanz::console {

/* Reads the local time afresh on every call. */
class SystemClock : public Clock {
 public:
  std::string CurrentTime() override;
  std::string CurrentDate() override;
};

}  // namespace balanz::console
