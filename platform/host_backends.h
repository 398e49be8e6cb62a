// The real backends of the clock, date, speaker, BIOS data and process.
#pragma once

#include <cstdint>

#include "platform/machine/bios_data.h"
#include "platform/machine/clock.h"
#include "platform/machine/date.h"
#include "platform/machine/speaker.h"
#include "platform/process.h"

namespace platform {

class SleepClock : public ClockDevice {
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
class PcSpeaker : public SpeakerDevice {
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

/// Ends the process: writes out the console, runs the exit steps, and exits without writing
/// out the program's open files.
class HostProcess : public ProcessDevice {
 public:
  [[noreturn]] void Halt(int exit_code) override;
};

}  // namespace platform
