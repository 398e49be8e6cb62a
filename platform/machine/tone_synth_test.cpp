/*
 * Renders scheduled tones into memory and checks single samples, so no sound device is needed. The
 * tests cover the shape of one tone with its fades, the independence of changes from buffer
 * boundaries, and what happens to late changes and cuts. The helper feeds the synthesiser in
 * pieces, as an audio device would, and each test uses a synthesiser of its own.
 */
#include "platform/machine/tone_synth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

std::vector<std::int16_t> Render(ToneSynth& synth, std::size_t count, std::size_t piece = 512) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t at = 0; at < count; at += piece) {
    synth.Render(samples.data() + at, std::min(piece, count - at));
  }
  return samples;
}

TEST(ToneSynthTest, ATonesSoundsFromItsOnToItsOffAsASquareWaveThatFadesInAndOut) {
  ToneSynth synth;
  synth.Schedule(1000, 400);   // 120 samples a period
  synth.Schedule(5800, 0);     // 100 ms later
  const std::vector<std::int16_t> samples = Render(synth, 8000);
  EXPECT_TRUE(synth.Done());
  std::size_t first = 0, last = 0, sign_changes = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (first == 0) first = i;
    last = i;
    if (i > first && (samples[i] > 0) != (samples[i - 1] > 0)) ++sign_changes;
  }
  EXPECT_EQ(first, 1000u);
  // The gain is 47 at sample 5800 and reaches 0 at 5847, so 5846 is the last sample heard.
  EXPECT_EQ(last, 5800u + ToneSynth::kRampSamples - 2);  // the fade after the off
  // 4800 / 120 is 40 periods with two flips each, 80 in all; the last falls where the fade begins.
  EXPECT_EQ(sign_changes, 2u * 4800 / 120);
  // The fade: no step larger than a ramp's share at the edges, full level inside.
  EXPECT_LT(std::abs(samples[1000]), ToneSynth::kAmplitude / 40);
  // The gain has reached 48 by now, and the phase of 48 / 120 = 0.4 is still in the positive half.
  EXPECT_EQ(samples[1000 + ToneSynth::kRampSamples], ToneSynth::kAmplitude);
  EXPECT_LT(std::abs(samples[5800 + ToneSynth::kRampSamples - 2]), ToneSynth::kAmplitude / 40);
}

TEST(ToneSynthTest, ChangesTakeEffectAtTheirSampleHoweverTheBuffersFall) {
  // A piece of 1 puts a buffer boundary at every sample, while 4096 renders all 3000 in one call.
  for (const std::size_t piece : {1u, 7u, 512u, 4096u}) {
    SCOPED_TRACE(piece);
    ToneSynth synth;
    synth.Schedule(300, 1000);
    synth.Schedule(700, 0);
    synth.Schedule(2000, 500);
    synth.Schedule(2500, 0);
    const std::vector<std::int16_t> samples = Render(synth, 3000, piece);
    EXPECT_EQ(samples[299], 0);
    EXPECT_NE(samples[300], 0);
    EXPECT_EQ(samples[700 + ToneSynth::kRampSamples], 0);
    EXPECT_EQ(samples[1999], 0);
    EXPECT_NE(samples[2000], 0);
  }
}

TEST(ToneSynthTest, AChangeThatComesLateTakesEffectAtOnceAndCutEndsTheToneAtOnce) {
  ToneSynth synth;
  std::vector<std::int16_t> samples = Render(synth, 1000);
  synth.Schedule(10, 440);  // already rendered: takes the next sample
  samples = Render(synth, 100);
  EXPECT_NE(samples[0], 0);
  EXPECT_FALSE(synth.Done());
  synth.Cut();
  samples = Render(synth, 100);
  for (std::int16_t sample : samples) ASSERT_EQ(sample, 0);
  EXPECT_TRUE(synth.Done());
}

}  // namespace
}  // namespace platform
