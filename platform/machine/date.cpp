// Today's date from the installed date device.
#include "platform/machine/date.h"

#include <cassert>

#include "platform/devices.h"

namespace platform {

Date GetDate() {
  DateDevice* date = InstalledDevices().date;
  assert(date != nullptr);
  return date->Today();
}

}  // namespace platform
