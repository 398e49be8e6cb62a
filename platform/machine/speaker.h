// The PC speaker: a tone at a frequency, and silence.
#pragma once

#include "platform/numbers.h"

namespace platform {

class SpeakerDevice {
 public:
  virtual ~SpeakerDevice() = default;
  virtual void ToneOn(Word frequency_hz) = 0;
  virtual void ToneOff() = 0;
};

/// Switches the tone on at `frequency_hz`; 18 Hz or less leaves the speaker silent.
/// Tones at or below this frequency are silence.
inline constexpr Word kLowestSilentHz = 18;

void Sound(Word frequency_hz);
/// Switches the tone off.
void NoSound();

}  // namespace platform
