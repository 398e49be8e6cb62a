// The installed backend of each device, and the small procedures that forward to them.
#include <cassert>

#include "platform/console/console.h"
#include "platform/files/file_system.h"
#include "platform/machine/bios_data.h"
#include "platform/machine/clock.h"
#include "platform/machine/date.h"
#include "platform/machine/speaker.h"

namespace platform {
namespace {
ClockDevice* g_clock = nullptr;
DateDevice* g_date = nullptr;
SpeakerDevice* g_speaker = nullptr;
BiosDevice* g_bios = nullptr;
FileSystem* g_files = nullptr;
}  // namespace

void Install(ClockDevice& clock) { g_clock = &clock; }
ClockDevice& Clock() {
  assert(g_clock != nullptr);
  return *g_clock;
}

void Install(DateDevice& date) { g_date = &date; }
Date GetDate() {
  assert(g_date != nullptr);
  return g_date->Today();
}

void Install(SpeakerDevice& speaker) { g_speaker = &speaker; }
void Sound(Word frequency_hz) {
  assert(g_speaker != nullptr);
  // The speaker cannot make tones this low; the caller's timing stays as it is.
  if (frequency_hz <= 18) {
    g_speaker->ToneOff();
    return;
  }
  g_speaker->ToneOn(frequency_hz);
}
void NoSound() {
  assert(g_speaker != nullptr);
  g_speaker->ToneOff();
}

void Install(BiosDevice& bios) { g_bios = &bios; }
Word ReadBiosWord(Word segment, Word offset) {
  assert(g_bios != nullptr);
  return g_bios->ReadWord(segment, offset);
}

void Install(FileSystem& files) { g_files = &files; }
FileSystem& Files() {
  assert(g_files != nullptr);
  return *g_files;
}

}  // namespace platform
