// Words of the PC's BIOS data area, as far as the programs read them.
#pragma once

#include "platform/numbers.h"

namespace platform {

/// Segment 0x0040 offset 0x0063: the base I/O port of the active video controller.
inline constexpr Word kBiosDataSegment = 0x0040;
inline constexpr Word kVideoPortOffset = 0x0063;
/// What this machine answers: a colour adapter's port.
inline constexpr Word kColourVideoPort = 0x3D4;

class BiosDevice {
 public:
  virtual ~BiosDevice() = default;
  virtual Word ReadWord(Word segment, Word offset) = 0;
};

/// The 16-bit word at segment:offset of the BIOS data area.
Word ReadBiosWord(Word segment, Word offset);

}  // namespace platform
