// Tones on the installed speaker.
#include "platform/machine/speaker.h"

#include <cassert>

#include "platform/devices.h"

namespace platform {
namespace {

SpeakerDevice& Speaker() {
  SpeakerDevice* speaker = InstalledDevices().speaker;
  assert(speaker != nullptr);
  return *speaker;
}

}  // namespace

void Sound(Word frequency_hz) {
  // The speaker cannot make tones this low; the caller's timing stays as it is.
  if (frequency_hz <= kLowestSilentHz) {
    Speaker().ToneOff();
    return;
  }
  Speaker().ToneOn(frequency_hz);
}

void NoSound() { Speaker().ToneOff(); }

}  // namespace platform
