// Fuzz target: the scenario files of the simulated adapter. A scenario that parses must come
// back the same from its own text and play back only the values its lines hold; one that
// does not parse must name a line of the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/devices.h"
#include "platform/machine/clock.h"
#include "platform/ports/sim_scenario.h"

namespace {

// Parses fuzzed text as a scenario; a refusal must name a line, while an accepted scenario has its
// values checked, is formatted and parsed again, and is then played back. CheckPlayback works out
// the expected line and list position itself and compares them with what ScenarioInputs returns.
// StepClock supplies the time for this, which moves only through Sleep or by setting now_ms. The
// text is taken from the input first, and the bytes left over drive the time steps.
class StepClock : public platform::ClockDevice {
 public:
  void Sleep(std::uint32_t ms) override { now_ms += ms; }
  std::uint64_t NowMs() override { return now_ms; }
  std::uint64_t now_ms = 0;
};

bool Same(const platform::Scenario& a, const platform::Scenario& b) {
  // Equal sizes make each index below valid for both scenarios.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a.TimeMs(i) != b.TimeMs(i) || a.Pressed(i) != b.Pressed(i)) return false;
    for (std::size_t n = 0; n < 4; ++n) {
      if (!std::ranges::equal(a.Axis(i, n), b.Axis(i, n))) return false;
    }
  }
  return true;
}

void CheckPlayback(const platform::Scenario& scenario, FuzzedDataProvider& input) {
  static StepClock clock;
  // The static clock survives from one input to the next; without this, a result would depend on
  // the inputs run before.
  clock.now_ms = 0;
  const platform::ScopedDevices installed(platform::Devices{.clock = &clock});
  platform::ScenarioInputs inputs(scenario);
  inputs.Begin();
  std::size_t in_force = SIZE_MAX;
  std::uint64_t writes = 0;
  std::uint64_t last_write_ms = 0;
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    clock.now_ms += input.ConsumeIntegralInRange<std::uint64_t>(0, 5000);
    // The line in force is the last one whose TIME has come.
    std::size_t expected = SIZE_MAX;
    for (std::size_t i = 0; i < scenario.size(); ++i) {
      // Among lines with equal times the later one wins: with times 0, 100 and 100, a clock at 100
      // selects index 2.
      if (scenario.TimeMs(i) <= clock.now_ms) expected = i;
    }
    // A list starts again with a new line and with the first write after a pause.
    if (expected != in_force || clock.now_ms - last_write_ms >= platform::kBurstPauseMs) writes = 0;
    in_force = expected;
    // Updated on every step, also before the first line, because the pause is measured from the
    // previous AtWrite.
    last_write_ms = clock.now_ms;
    const platform::AdapterInputs::State state = inputs.AtWrite();
    if (expected == SIZE_MAX) {
      for (std::uint32_t reads : state.timer_reads) {
        FUZZ_CHECK(reads == platform::AdapterInputs::kOpen, "connected before the first line");
      }
      // Skips the count, so the first line starts at the head of its lists.
      continue;
    }
    for (std::size_t n = 0; n < 4; ++n) {
      const auto values = scenario.Axis(expected, n);
      // The list repeats: with three values, writes 0, 1, 2 and 3 expect values 0, 1, 2 and 0. The
      // modulo needs the non-empty lists that the caller has checked.
      FUZZ_CHECK(state.timer_reads[n] == values[writes % values.size()],
                 "axis " + std::to_string(n + 1) + " at write " + std::to_string(writes));
    }
    FUZZ_CHECK(state.pressed == scenario.Pressed(expected), "buttons");
    ++writes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string text = input.ConsumeRandomLengthString(size);
  platform::Scenario scenario;
  std::string error;
  if (!platform::ParseScenario(text, scenario, error)) {
    // Text after the last newline counts as a line even when empty, so "a\nb" and "a\n" both have
    // two.
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::size_t number = 0;
    const bool named = error.rfind("line ", 0) == 0 &&
                       std::sscanf(error.c_str(), "line %zu: ", &number) == 1;
    FUZZ_CHECK(named && number <= lines && (number >= 1 || text.empty()), error);
    return 0;
  }
  FUZZ_CHECK(!scenario.empty(), "a scenario without lines");
  for (std::size_t i = 0; i < scenario.size(); ++i) {
    if (i > 0) FUZZ_CHECK(scenario.TimeMs(i - 1) <= scenario.TimeMs(i), "times out of order");
    for (std::size_t n = 0; n < 4; ++n) {
      const auto axis = scenario.Axis(i, n);
      FUZZ_CHECK(!axis.empty(), "an axis without values");
      for (std::uint32_t reads : axis) {
        FUZZ_CHECK(reads <= 65535 || reads == platform::AdapterInputs::kOpen, std::to_string(reads));
      }
    }
  }
  platform::Scenario again;
  const std::string formatted = scenario.Format();
  FUZZ_CHECK(platform::ParseScenario(formatted, again, error), error + "\n" + formatted);
  // Compares the parsed content, so the formatted text may be spelled differently from the input.
  FUZZ_CHECK(Same(scenario, again), formatted);
  CheckPlayback(scenario, input);
  return 0;
}
