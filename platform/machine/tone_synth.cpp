// The square-wave synthesiser of the sound-card speaker.
#include "platform/machine/tone_synth.h"

namespace platform {

void ToneSynth::Schedule(std::uint64_t at, unsigned frequency_hz) {
  // Render looks only at the front of the queue, so positions must not go backwards: 700 scheduled
  // after 1000 becomes 1000.
  if (at < last_change_) at = last_change_;
  changes_.push_back({at, frequency_hz});
  last_change_ = at;
}

// Changes already due are dropped unplayed, or the next Render would start them again.
void ToneSynth::Cut() {
  target_hz_ = 0;
  sounding_hz_ = 0;
  gain_ = 0;
  while (!changes_.empty() && changes_.front().at <= position_) changes_.pop_front();
}

void ToneSynth::Render(std::int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, ++position_) {
    while (!changes_.empty() && changes_.front().at <= position_) {
      target_hz_ = changes_.front().frequency_hz;
      changes_.pop_front();
      // Silence leaves sounding_hz_ alone, so the fade-out keeps its pitch.
      if (target_hz_ != 0) {
        if (gain_ == 0) phase_ = 0.0;  // a new tone starts at the start of a period
        sounding_hz_ = target_hz_;
      }
    }
    if (target_hz_ != 0) {
      if (gain_ < kRampSamples) ++gain_;
    } else if (gain_ > 0) {
      --gain_;
    }
    if (gain_ == 0) {
      sounding_hz_ = 0;
      out[i] = 0;
      continue;
    }
    // Gain 1 gives 8000 * 1 / 48, about 166; gain 48 gives the full 8000.
    const double level = static_cast<double>(kAmplitude) * gain_ / kRampSamples;
    out[i] = static_cast<std::int16_t>(phase_ < 0.5 ? level : -level);
    phase_ += static_cast<double>(sounding_hz_) / kSampleRate;
    if (phase_ >= 1.0) phase_ -= 1.0;
  }
}

}  // namespace platform
