// Today's date from the local time.
#include <time.h>

#include "platform/machine/host_machine.h"

namespace platform {

Date HostDate::Today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return Date{static_cast<Word>(local.tm_year + 1900), static_cast<Word>(local.tm_mon + 1),
              static_cast<Word>(local.tm_mday), static_cast<Word>(local.tm_wday)};
}

}  // namespace platform
