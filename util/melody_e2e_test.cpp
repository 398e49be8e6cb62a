// The 12 March melody through the sound card, end to end: both programs run on the date,
// SDL's disk audio driver records what they played, and the recording is taken apart into
// its notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testing/program_run.h"
#include "testing/scratch_directory.h"
#include "util/startup_melody.h"

namespace {

using harness::RunResult;
using harness::RunProgram;
using harness::ScratchDirectory;

constexpr double kSampleRate = 48000.0;
constexpr double kFadeOutMs = 1.0;  // the sound card fades each tone out over 1 ms

struct Heard {
  double start_ms;
  double length_ms;
  double frequency_hz;
};

std::vector<std::int16_t> Samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  }
  return samples;
}

// The notes of a recording: each a run of samples that are not silent; its frequency from
// the zero crossings of the square wave between the first and the last.
std::vector<Heard> Notes(const std::vector<std::int16_t>& samples) {
  std::vector<Heard> notes;
  std::size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::size_t first_crossing = 0, last_crossing = 0, crossings = 0;
    for (++i; i < samples.size() && samples[i] != 0; ++i) {
      if ((samples[i] > 0) == (samples[i - 1] > 0)) continue;
      if (crossings++ == 0) first_crossing = i;
      last_crossing = i;
    }
    const double span_s = static_cast<double>(last_crossing - first_crossing) / kSampleRate;
    notes.push_back({static_cast<double>(start) * 1000.0 / kSampleRate,
                     static_cast<double>(i - start) * 1000.0 / kSampleRate - kFadeOutMs,
                     crossings > 2 ? static_cast<double>(crossings - 1) / 2.0 / span_s : 0.0});
  }
  return notes;
}

class MelodyEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(std::string(FAKETIME_LIBRARY).empty()) << "Debian's faketime library is missing";
    dir_.Write("statistk.vdo", "Keller\r\n1\r\n*\r\n20 20 20 20\r\n");
  }

  // The environment of a run on `date` with the sound card recorded to `recording`; the
  // monitor of portmon ends at the end of its input, and without a display so does the trace.
  std::map<std::string, std::string> Environment(const std::string& date,
                                                 const std::string& recording) const {
    return {{"LD_PRELOAD", FAKETIME_LIBRARY},
            {"FAKETIME", "@" + date},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            {"ASAN_OPTIONS", "verify_asan_link_order=0"},
            {"SPEAKER", "sound"},
            {"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", dir_.File(recording)},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
  }

  // Runs both programs at once on `date`; their recordings are statplot.raw and portmon.raw.
  void RunBoth(const std::string& date) {
    std::thread statplot([&] {
      // The dynamic loader lists every library statplot loads on standard error.
      std::map<std::string, std::string> env = Environment(date, "statplot.raw");
      env["LD_DEBUG"] = "files";
      statplot_ = RunProgram({STATPLOT_BINARY, "out.plt"}, dir_.path(), env);
    });
    portmon_ = RunProgram({PORTMON_BINARY, "--port=none"}, dir_.path(),
                          Environment(date, "portmon.raw"));
    statplot.join();
    EXPECT_EQ(statplot_.exit_code, 0) << statplot_.errors;
    EXPECT_EQ(portmon_.exit_code, 1) << "the graphics error without a display\n" << portmon_.errors;
  }

  ScratchDirectory dir_;
  RunResult statplot_, portmon_;
};

TEST_F(MelodyEndToEnd, OnTwelfthMarchBothProgramsPlayTheTwentySixNotesOnTheSoundCard) {
  RunBoth("2026-03-12 10:00:00");
  for (const char* recording : {"statplot.raw", "portmon.raw"}) {
    SCOPED_TRACE(recording);
    ASSERT_TRUE(dir_.Exists(recording));
    const std::vector<Heard> notes = Notes(Samples(dir_.File(recording)));
    ASSERT_EQ(notes.size(), util::kStartupMelody.size());
    for (std::size_t n = 0; n < notes.size(); ++n) {
      SCOPED_TRACE("note " + std::to_string(n + 1));
      const util::Note& note = util::kStartupMelody[n];
      EXPECT_NEAR(notes[n].frequency_hz, note.frequency_hz, 0.02 * note.frequency_hz);
      EXPECT_NEAR(notes[n].length_ms, note.time_ms, 15.0);
      if (n > 0) {
        // The silence after the tone, and the further pause, also keep their length.
        const util::Note& before = util::kStartupMelody[n - 1];
        EXPECT_NEAR(notes[n].start_ms - notes[n - 1].start_ms,
                    2.0 * before.time_ms + before.pause_ms, 15.0);
      }
    }
  }
}

TEST_F(MelodyEndToEnd, OnOtherDaysTheSoundCardStaysSilent) {
  RunBoth("2026-03-11 10:00:00");
  for (const char* recording : {"statplot.raw", "portmon.raw"}) {
    SCOPED_TRACE(recording);
    // The device is not even opened; a recording there may be, holds silence only.
    const std::vector<std::int16_t> samples =
        dir_.Exists(recording) ? Samples(dir_.File(recording)) : std::vector<std::int16_t>{};
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
  }
  // SDL2 comes in with the sound card's first tone only: statplot never loads it otherwise.
  EXPECT_EQ(statplot_.errors.find("libSDL2"), std::string::npos) << statplot_.errors;
}

TEST_F(MelodyEndToEnd, ASpeakerSettingThatNamesNoBackendEndsBothProgramsBeforeTheirBanners) {
  const std::map<std::string, std::string> env = {{"SPEAKER", "beeper"}};
  const RunResult statplot = RunProgram({STATPLOT_BINARY, "out.plt"}, dir_.path(), env);
  const RunResult portmon = RunProgram({PORTMON_BINARY, "--port=none"}, dir_.path(), env);
  for (const RunResult* run : {&statplot, &portmon}) {
    EXPECT_EQ(run->exit_code, 2);
    EXPECT_EQ(run->output, "");
    EXPECT_NE(run->errors.find(": SPEAKER=beeper: no such speaker backend; choose pcspkr"),
              std::string::npos)
        << run->errors;
  }
  EXPECT_FALSE(dir_.Exists("out.plt"));
}

}  // namespace
