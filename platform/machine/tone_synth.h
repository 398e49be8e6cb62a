// Square-wave tones as 16-bit mono samples, switched on and off at given sample positions:
// what the sound card plays for the speaker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace platform {

class ToneSynth {
 public:
  static constexpr unsigned kSampleRate = 48000;
  /// Each tone fades in and out over this many samples (1 ms), so it starts and stops
  /// without a click.
  static constexpr unsigned kRampSamples = 48;
  static constexpr std::int16_t kAmplitude = 8000;

  /// From sample `at` on, a tone of `frequency_hz`, or silence for 0. Positions come in
  /// order; one already rendered takes effect at the next sample rendered.
  void Schedule(std::uint64_t at, unsigned frequency_hz);
  /// The next `count` samples.
  void Render(std::int16_t* out, std::size_t count);
  /// Ends the tone at once, without the fade; changes scheduled later still come.
  void Cut();

  /// Samples rendered so far.
  std::uint64_t position() const { return position_; }
  /// True when every scheduled change is rendered and the last tone has faded out.
  bool Done() const { return changes_.empty() && gain_ == 0 && target_hz_ == 0; }
  /// The position of the last scheduled change (0 when there was none).
  std::uint64_t last_change() const { return last_change_; }

 private:
  struct Change {
    std::uint64_t at;
    unsigned frequency_hz;
  };
  std::deque<Change> changes_;
  std::uint64_t position_ = 0;
  std::uint64_t last_change_ = 0;
  unsigned target_hz_ = 0;    // the tone asked for, 0 for silence
  unsigned sounding_hz_ = 0;  // the tone heard, fading out after the tone is off
  unsigned gain_ = 0;         // 0 to kRampSamples
  double phase_ = 0.0;        // in periods, 0 to 1
};

}  // namespace platform
