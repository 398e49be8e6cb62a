// Fuzz target: the event stream of an input device behind the emulated adapter. Any bytes,
// cut anywhere, keep every present axis's timer within its range and every absent axis
// unconnected; once the stream ends the adapter reads as nothing connected.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ports/host_evdev_port.h"

namespace {

void CheckState(const platform::AdapterInputs::State& state, const platform::EvdevLayout& layout,
                bool gone) {
  for (std::size_t n = 0; n < 4; ++n) {
    const std::uint32_t reads = state.timer_reads[n];
    if (gone || !layout.axes[n].present) {
      FUZZ_CHECK(reads == platform::AdapterInputs::kOpen, "axis " + std::to_string(n + 1));
    } else {
      FUZZ_CHECK(reads >= platform::kEvdevShortestTimer && reads <= platform::kEvdevLongestTimer,
                 "axis " + std::to_string(n + 1) + ": " + std::to_string(reads));
    }
    if (gone || layout.buttons[n] < 0) FUZZ_CHECK(!state.pressed[n], "button " + std::to_string(n + 1));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  platform::EvdevLayout layout;
  for (auto& axis : layout.axes) {
    axis.present = input.ConsumeBool();
    axis.code = input.ConsumeIntegralInRange<std::uint16_t>(0, 8);
    axis.minimum = input.ConsumeIntegral<std::int32_t>();
    axis.maximum = input.ConsumeIntegral<std::int32_t>();
    axis.value = input.ConsumeIntegral<std::int32_t>();
  }
  for (int& button : layout.buttons) {
    button = input.ConsumeBool() ? input.ConsumeIntegralInRange(0x120, 0x13f) : -1;
  }
  const std::size_t cut = input.ConsumeIntegralInRange<std::size_t>(0, input.remaining_bytes());
  const std::string stream = input.ConsumeRemainingBytesAsString();

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return 0;
  platform::EvdevInputs inputs(fds[0], layout);
  // The first part of the stream, an adapter write, then the rest and the end of the stream.
  const std::size_t first = std::min(cut, stream.size());
  if (first > 0 && write(fds[1], stream.data(), first) < 0) std::abort();
  CheckState(inputs.AtWrite(), inputs.layout(), inputs.gone());
  FUZZ_CHECK(!inputs.gone(), "gone while the stream is open");
  if (stream.size() > first && write(fds[1], stream.data() + first, stream.size() - first) < 0) std::abort();
  close(fds[1]);
  CheckState(inputs.AtWrite(), inputs.layout(), inputs.gone());
  FUZZ_CHECK(inputs.gone(), "not gone after the end of the stream");
  CheckState(inputs.AtWrite(), inputs.layout(), true);
  return 0;
}
