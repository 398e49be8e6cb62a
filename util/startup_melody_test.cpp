// The start-up melody, heard through the recording speaker on the virtual clock.
#include "util/startup_melody.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_devices.h"

namespace {

// Adds nothing to its base, from which the test takes `speaker_` and `clock_`.
class StartupMelodyTest : public platform::fake::FakeDevicesTest {};

TEST_F(StartupMelodyTest, PlaysTheTwentySixNotesWithTheirTimings) {
  // The notes are written out again rather than taken from kStartupMelody, so that a changed note
  // there fails here.
  const struct {
    Word frequency_hz, time_ms, pause_ms;
  } kNotes[] = {
      {280, 100, 10}, {280, 100, 10}, {320, 200, 10}, {280, 200, 10}, {380, 200, 10},
      {360, 300, 500}, {280, 100, 10}, {280, 100, 10}, {320, 200, 10}, {280, 200, 10},
      {420, 200, 10}, {380, 300, 500}, {280, 100, 10}, {280, 100, 10}, {560, 200, 10},
      {480, 200, 10}, {480, 100, 10}, {480, 100, 10}, {425, 200, 10}, {380, 200, 10},
      {500, 100, 10}, {500, 100, 10}, {480, 200, 10}, {380, 200, 10}, {420, 200, 10},
      {380, 400, 100},
  };
  util::PlayStartupMelody();

  // Each note leaves two events, tone on and tone off. The assertion stops the test before the
  // loop could index past a shorter record.
  ASSERT_EQ(speaker_.events.size(), 2 * std::size(kNotes));
  // The time at which the current note has to start.
  std::uint64_t at_ms = 0;
  for (std::size_t i = 0; i < std::size(kNotes); ++i) {
    SCOPED_TRACE("note " + std::to_string(i + 1));
    const auto& on = speaker_.events[2 * i];
    const auto& off = speaker_.events[2 * i + 1];
    EXPECT_EQ(on.frequency_hz, kNotes[i].frequency_hz);
    EXPECT_EQ(on.at_ms, at_ms);
    EXPECT_EQ(off.frequency_hz, 0);
    EXPECT_EQ(off.at_ms, at_ms + kNotes[i].time_ms);
    // Tone, equal silence, further pause: the first note takes 2 * 100 + 10 = 210 ms, the sixth 2
    // * 300 + 500 = 1100 ms.
    at_ms += 2u * kNotes[i].time_ms + kNotes[i].pause_ms;
  }
  // About 10.5 s in all, ending after the last note's pause.
  EXPECT_EQ(clock_.now_ms, 10530u);
  // The table's own sum, which guards against a mistake in the expected values.
  EXPECT_EQ(at_ms, 10530u);
}

}  // namespace
