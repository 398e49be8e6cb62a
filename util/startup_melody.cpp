// The start-up melody: each note one Beep with count 1, then its further pause.
#include "util/startup_melody.h"

#include "platform/machine/clock.h"
#include "util/util.h"

namespace util {

const std::array<Note, 26> kStartupMelody = {{
    {280, 100, 10}, {280, 100, 10}, {320, 200, 10}, {280, 200, 10}, {380, 200, 10},
    {360, 300, 500},
    {280, 100, 10}, {280, 100, 10}, {320, 200, 10}, {280, 200, 10}, {420, 200, 10},
    {380, 300, 500},
    {280, 100, 10}, {280, 100, 10}, {560, 200, 10}, {480, 200, 10}, {480, 100, 10},
    {480, 100, 10}, {425, 200, 10},  // 425 Hz here, not the 420 of the phrases around it
    {380, 200, 10}, {500, 100, 10}, {500, 100, 10}, {480, 200, 10}, {380, 200, 10},
    {420, 200, 10}, {380, 400, 100},
}};

void PlayStartupMelody() {
  for (const Note& note : kStartupMelody) {
    Beep(note.frequency_hz, note.time_ms, 1);
    platform::Delay(note.pause_ms);
  }
}

}  // namespace util
