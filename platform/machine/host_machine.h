// The real backends of the clock, date, speaker and BIOS data.
#pragma once

#include <cstdint>

#include "platform/machine/bios_data.h"
#include "platform/machine/clock.h"
#include "platform/machine/date.h"
#include "platform/machine/speaker.h"
#include "platform/machine/speaker_choice.h"

namespace platform {

class HostClock : public ClockDevice {
 public:
  void Sleep(std::uint32_t ms) override;
  std::uint64_t NowMs() override;
};

/// The time on the monotonic clock, in ns, that the program's waits have reached: the end
/// of its last wait as asked for, counted on from the wait before when they follow each
/// other, while the program woke from it less than 250 ms ago (and never more than 250 ms
/// behind); else now. Sound placed on it keeps the waits' lengths exactly even when the
/// system wakes the program late.
std::int64_t ProgramTimeNs();

class HostDate : public DateDevice {
 public:
  Date Today() override;
};

/// The speaker: the kernel's PC-speaker input device (EV_SND, SND_TONE) where one exists and
/// may be written, else the console's tone ioctl, else the sound card, else silence; or the
/// one backend that `kind` names. The backend is opened at the first tone. The tone ends on
/// every way out of the process, and at a stop.
class HostSpeaker : public SpeakerDevice {
 public:
  void Choose(SpeakerKind kind) { kind_ = kind; }
  void ToneOn(Word frequency_hz) override;
  void ToneOff() override;
  /// Lets the sound card play what it was asked to, then closes it.
  void Finish();

 private:
  SpeakerKind kind_ = SpeakerKind::kDefault;
};

/// This machine has no BIOS data area; it answers as a PC with a colour adapter would.
class HostBios : public BiosDevice {
 public:
  Word ReadWord(Word segment, Word offset) override {
    return segment == kBiosDataSegment && offset == kVideoPortOffset ? kColourVideoPort : 0;
  }
};

}  // namespace platform
