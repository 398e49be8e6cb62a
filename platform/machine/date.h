// Today's local date.
#pragma once

#include "platform/numbers.h"

namespace platform {

struct Date {
  Word year = 0;         // four digits
  Word month = 0;        // 1 to 12
  Word day = 0;          // 1 to 31
  Word day_of_week = 0;  // 0 = Sunday
};

class DateDevice {
 public:
  virtual ~DateDevice() = default;
  virtual Date Today() = 0;
};

/// Today's date, read afresh.
Date GetDate();

}  // namespace platform
