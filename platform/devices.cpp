// The installed device set.
#include "platform/devices.h"

namespace platform {
namespace {
Devices g_devices;
std::uint64_t g_generation = 0;
}  // namespace

void Install(const Devices& devices) {
  g_devices = devices;
  ++g_generation;
}

const Devices& InstalledDevices() { return g_devices; }

std::uint64_t DevicesGeneration() { return g_generation; }

ScopedDevices::ScopedDevices(const Devices& devices) : previous_(g_devices) { Install(devices); }

ScopedDevices::~ScopedDevices() { Install(previous_); }

}  // namespace platform
