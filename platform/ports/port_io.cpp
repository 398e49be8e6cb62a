// PortRead and PortWrite forward to the installed port backend.
#include "platform/ports/port_io.h"

namespace platform {
namespace {
NoPort no_port;
PortDevice* installed_ports = &no_port;
}  // namespace

void Install(PortDevice& ports) { installed_ports = &ports; }
PortDevice& Ports() { return *installed_ports; }

Byte PortRead(Word port) { return installed_ports->Read(port); }
void PortWrite(Word port, Byte value) { installed_ports->Write(port, value); }

}  // namespace platform
