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

class StepClock : public platform::ClockDevice {
 public:
  void Sleep(std::uint32_t ms) override { now_ms += ms; }
  std::uint64_t NowMs() override { return now_ms; }
  std::uint64_t now_ms = 0;
};

std::string Format(const platform::Scenario& scenario) {
  std::string text;
  for (const platform::ScenarioLine& line : scenario.lines) {
    text += std::to_string(line.time_ms);
    for (const auto& axis : line.axes) {
      text += ' ';
      for (std::size_t i = 0; i < axis.size(); ++i) {
        if (i > 0) text += ',';
        text += axis[i] == platform::AdapterInputs::kOpen ? "open" : std::to_string(axis[i]);
      }
    }
    text += ' ';
    for (bool pressed : line.pressed) text += pressed ? '1' : '0';
    text += '\n';
  }
  return text;
}

bool Same(const platform::Scenario& a, const platform::Scenario& b) {
  if (a.lines.size() != b.lines.size()) return false;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    const auto& x = a.lines[i];
    const auto& y = b.lines[i];
    if (x.time_ms != y.time_ms || x.pressed != y.pressed) return false;
    for (std::size_t n = 0; n < 4; ++n) {
      if (x.axes[n] != y.axes[n]) return false;
    }
  }
  return true;
}

void CheckPlayback(const platform::Scenario& scenario, FuzzedDataProvider& input) {
  static StepClock clock;
  clock.now_ms = 0;
  const platform::ScopedDevices installed(platform::Devices{.clock = &clock});
  platform::ScenarioInputs inputs(scenario);
  inputs.Begin();
  std::size_t in_force = SIZE_MAX;
  std::uint64_t writes = 0;
  for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
    clock.now_ms += input.ConsumeIntegralInRange<std::uint64_t>(0, 5000);
    // The line in force is the last one whose TIME has come.
    std::size_t expected = SIZE_MAX;
    for (std::size_t i = 0; i < scenario.lines.size(); ++i) {
      if (scenario.lines[i].time_ms <= clock.now_ms) expected = i;
    }
    if (expected != in_force) writes = 0;
    in_force = expected;
    const platform::AdapterInputs::State state = inputs.AtWrite();
    if (expected == SIZE_MAX) {
      for (std::uint32_t reads : state.timer_reads) {
        FUZZ_CHECK(reads == platform::AdapterInputs::kOpen, "connected before the first line");
      }
      continue;
    }
    const platform::ScenarioLine& line = scenario.lines[expected];
    for (std::size_t n = 0; n < 4; ++n) {
      FUZZ_CHECK(state.timer_reads[n] == line.axes[n][writes % line.axes[n].size()],
                 "axis " + std::to_string(n + 1) + " at write " + std::to_string(writes));
    }
    FUZZ_CHECK(state.pressed == line.pressed, "buttons");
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
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::size_t number = 0;
    const bool named = error.rfind("line ", 0) == 0 &&
                       std::sscanf(error.c_str(), "line %zu: ", &number) == 1;
    FUZZ_CHECK(named && number <= lines && (number >= 1 || text.empty()), error);
    return 0;
  }
  FUZZ_CHECK(!scenario.lines.empty(), "a scenario without lines");
  for (std::size_t i = 0; i < scenario.lines.size(); ++i) {
    const platform::ScenarioLine& line = scenario.lines[i];
    if (i > 0) FUZZ_CHECK(scenario.lines[i - 1].time_ms <= line.time_ms, "times out of order");
    for (const auto& axis : line.axes) {
      FUZZ_CHECK(!axis.empty(), "an axis without values");
      for (std::uint32_t reads : axis) {
        FUZZ_CHECK(reads <= 65535 || reads == platform::AdapterInputs::kOpen, std::to_string(reads));
      }
    }
  }
  platform::Scenario again;
  const std::string formatted = Format(scenario);
  FUZZ_CHECK(platform::ParseScenario(formatted, again, error), error + "\n" + formatted);
  FUZZ_CHECK(Same(scenario, again), formatted);
  CheckPlayback(scenario, input);
  return 0;
}
