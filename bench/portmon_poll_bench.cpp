// One polling pass of the game-port reader against the emulated adapters: an axis with
// nothing connected makes 65536 passes, so the cost of a pass decides whether such a
// reading stays well under a millisecond.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>

#include "gameport/gameport.h"
#include "platform/devices.h"
#include "platform/fakes/fake_ports.h"
#include "platform/machine/clock.h"
#include "platform/ports/host_evdev_port.h"
#include "platform/ports/port_io.h"
#include "platform/ports/simulated_game_port.h"

namespace {

// The 10 ms after each reading is not what is measured here.
class NoWaitClock : public platform::ClockDevice {
 public:
  void Sleep(std::uint32_t /*ms*/) override {}
  std::uint64_t NowMs() override { return 0; }
};

// Items are polling passes: items_per_second is passes per second, 1e9 / it the ns per pass.
void ReportPasses(benchmark::State& state, std::int64_t passes_per_reading) {
  state.SetItemsProcessed(state.iterations() * passes_per_reading);
}

void TimeAxis(benchmark::State& state, platform::PortDevice& port, std::int64_t passes) {
  NoWaitClock clock;
  const platform::ScopedDevices installed(platform::Devices{.clock = &clock, .ports = &port});
  for (auto _ : state) benchmark::DoNotOptimize(gameport::JoyAxisRaw1());
  ReportPasses(state, passes);
}

void BM_SimulatedAdapter(benchmark::State& state) {
  platform::fake::SetInputs inputs;
  const auto length = static_cast<std::uint32_t>(state.range(0));
  inputs.SetAxes(length, 100, 100, 100);
  platform::SimulatedGamePort port(inputs);
  const std::int64_t passes = length >= 65536 ? 65536 : length + 1;
  TimeAxis(state, port, passes);
}
BENCHMARK(BM_SimulatedAdapter)->Arg(400)->Arg(65536)->Unit(benchmark::kMicrosecond);

// The evdev adapter reads its event stream (here a quiet pipe) once per write, then serves
// the passes from the same adapter model; axis 1 is missing, so it reads as open.
void BM_EvdevAdapterOpenAxis(benchmark::State& state) {
  int fds[2];
  if (pipe(fds) != 0) {
    state.SkipWithError("pipe");
    return;
  }
  platform::EvdevLayout layout;
  layout.axes[1] = {true, 1, 0, 255, 128};
  platform::EvdevInputs inputs(fds[0], layout);
  platform::SimulatedGamePort port(inputs);
  TimeAxis(state, port, 65536);
  close(fds[1]);
}
BENCHMARK(BM_EvdevAdapterOpenAxis)->Unit(benchmark::kMicrosecond);

// The byte-level floor: a port that always answers 0xFF through the same virtual call.
void BM_NoAdapter(benchmark::State& state) {
  platform::NoPort port;
  TimeAxis(state, port, 65536);
}
BENCHMARK(BM_NoAdapter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
