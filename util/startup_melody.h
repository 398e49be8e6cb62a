// The melody the utility library plays at start-up on 12 March.
#pragma once

#include <array>

#include "platform/numbers.h"

namespace util {

struct Note {
  Integer frequency_hz;
  Integer time_ms;   // the tone sounds this long, and is followed by silence of the same length
  Word pause_ms;     // a further pause after the silence
};

/// The 26 notes, in the order they are played.
extern const std::array<Note, 26> kStartupMelody;

/// Plays the 26 notes (about 10.5 s); nothing can interrupt it.
void PlayStartupMelody();

}  // namespace util
