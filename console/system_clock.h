// The machine's clock: local time of day and date.
#pragma once

#include <ctime>
#include <string>

#include "console/console.h"

namespace balanz::console {

/* Reads the clock afresh on every call: "hh:mm:ss" and "mm-dd-yyyy" of the local time. */
class SystemClock : public Clock {
 public:
  std::string CurrentTime() override;
  std::string CurrentDate() override;

 private:
  /* The local time of the clock's current second. */
  const std::tm& LocalNow();
  std::time_t second_ = 0;
  std::tm local_{};
  bool known_ = false;
};

}  // namespace balanz::console
