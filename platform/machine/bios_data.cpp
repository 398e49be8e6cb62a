// Words of the installed BIOS data.
#include "platform/machine/bios_data.h"

#include <cassert>

#include "platform/devices.h"

namespace platform {

Word ReadBiosWord(Word segment, Word offset) {
  BiosDevice* bios = InstalledDevices().bios;
  assert(bios != nullptr);
  return bios->ReadWord(segment, offset);
}

}  // namespace platform
