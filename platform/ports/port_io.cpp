// PortRead and PortWrite forward to the installed port backend.
#include "platform/ports/port_io.h"

#include "platform/devices.h"

namespace platform {
namespace {
NoPort no_port;
}  // namespace

PortDevice& Ports() {
  PortDevice* ports = InstalledDevices().ports;
  if (ports == nullptr) return no_port;
  return *ports;
}

Byte PortRead(Word port) { return Ports().Read(port); }
void PortWrite(Word port, Byte value) { Ports().Write(port, value); }

}  // namespace platform
