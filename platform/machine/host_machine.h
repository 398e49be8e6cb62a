// The real backends of the clock, date, speaker and BIOS data.
#pragma once

#include <cstdint>

#include "platform/machine/bios_data.h"
#include "platform/machine/clock.h"
#include "platform/machine/date.h"
#include "platform/machine/speaker.h"

namespace platform {

class HostClock : public ClockDevice {
 public:
  void Sleep(std::uint32_t ms) override;
  std::uint64_t NowMs() override;
};

class HostDate : public DateDevice {
 public:
  Date Today() override;
};

/// The PC speaker through the kernel: its PC-speaker input device (EV_SND, SND_TONE) where one
/// exists and may be written, else the console's tone ioctl, else silence. The tone is
/// switched off on every way out of the process.
class HostSpeaker : public SpeakerDevice {
 public:
  void ToneOn(Word frequency_hz) override;
  void ToneOff() override;
};

/// This machine has no BIOS data area; it answers as a PC with a colour adapter would.
class HostBios : public BiosDevice {
 public:
  Word ReadWord(Word segment, Word offset) override {
    return segment == kBiosDataSegment && offset == kVideoPortOffset ? kColourVideoPort : 0;
  }
};

}  // namespace platform
