// Byte-wide I/O ports: PortRead and PortWrite over the one installed port backend.
#pragma once

#include <memory>
#include <string>

#include "platform/numbers.h"

namespace platform {

/// The game control adapter's I/O port.
inline constexpr Word kGamePort = 0x201;

/// A backend that answers port reads and takes port writes: the real ports, an emulated
/// adapter, or a test double.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual Byte Read(Word port) = 0;
  virtual void Write(Word port, Byte value) = 0;
};

/// No adapter at all: every port reads 0xFF and writes go nowhere.
class NoPort : public PortDevice {
 public:
  Byte Read(Word /*port*/) override { return 0xFF; }
  void Write(Word /*port*/, Byte /*value*/) override {}
};

/// The machine's own game port, reached through the kernel (ioperm, else /dev/port); both
/// need CAP_SYS_RAWIO. On failure returns nullptr and sets `error` to the system's reason.
std::unique_ptr<PortDevice> OpenDirectPort(std::string& error);

/// True when something answers on the game port: after a write, some read within the
/// longest timing shows a bit at 0. A port that reads 0xFF throughout has no adapter (or
/// nothing plugged into it).
bool AdapterAnswers(PortDevice& ports);

/// The installed port backend; NoPort when the device set has none.
PortDevice& Ports();

/// Reads one byte from `port`.
Byte PortRead(Word port);
/// Writes `value` to `port`.
void PortWrite(Word port, Byte value);

}  // namespace platform
