// The installed file system.
#include "platform/files/file_system.h"

#include <cassert>

#include "platform/devices.h"

namespace platform {

FileSystem& Files() {
  FileSystem* files = InstalledDevices().files;
  assert(files != nullptr);
  return *files;
}

}  // namespace platform
