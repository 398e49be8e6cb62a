// PortRead and PortWrite forward to the installed port backend.
#include "platform/ports/port_io.h"

#include <cstdint>

#include "platform/devices.h"

namespace platform {
namespace {
// It holds no state, so one shared object serves whenever the device set has no ports.
NoPort no_port;
}  // namespace

PortDevice& Ports() {
  PortDevice* ports = InstalledDevices().ports;
  if (ports == nullptr) return no_port;
  return *ports;
}

bool AdapterAnswers(PortDevice& ports) {
  ports.Write(kGamePort, 0);
  // Stops at the first read with a bit at 0; with NoPort all 65536 reads run and the result is
  // false.
  for (std::uint32_t read = 0; read < 65536; ++read) {
    if (ports.Read(kGamePort) != 0xFF) return true;
  }
  return false;
}

Byte PortRead(Word port) { return Ports().Read(port); }
void PortWrite(Word port, Byte value) { Ports().Write(port, value); }

}  // namespace platform
