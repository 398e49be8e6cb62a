// The installed device set.
#include "platform/devices.h"

namespace platform {

// Copies the given set over the installed one and counts it, so a ScopedDevices raises the
// generation twice: at its start and at its end.
void Install(const Devices& devices) {
  detail::g_devices = devices;
  ++detail::g_generation;
}

ScopedDevices::ScopedDevices(const Devices& devices) : previous_(detail::g_devices) {
  Install(devices);
}

ScopedDevices::~ScopedDevices() { Install(previous_); }

}  // namespace platform
