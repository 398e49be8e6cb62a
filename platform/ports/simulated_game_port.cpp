// The adapter model behind the sim and evdev backends.
#include "platform/ports/simulated_game_port.h"

namespace platform {

SimulatedGamePort::SimulatedGamePort(AdapterInputs& inputs) : inputs_(inputs) {
  AdapterInputs::State idle;
  idle.timer_reads = {};
  Take(idle);
}

void SimulatedGamePort::Take(const AdapterInputs::State& state) {
  timer_reads_ = state.timer_reads;
  button_bits_ = 0xF0;
  for (unsigned n = 0; n < 4; ++n) {
    if (state.pressed[n]) button_bits_ = static_cast<Byte>(button_bits_ & ~(0x10u << n));
  }
}

Byte SimulatedGamePort::Read(Word port) {
  if (port != kGamePort) return 0xFF;
  // A timer of length L keeps its bit at 1 on reads 1 to L after the write; an open input
  // (kOpen) on all of them, since reads_ saturates one below it.
  unsigned bits = button_bits_;
  for (unsigned n = 0; n < 4; ++n) {
    if (reads_ < timer_reads_[n]) bits |= 1u << n;
  }
  if (reads_ < UINT32_MAX - 1) ++reads_;
  return static_cast<Byte>(bits);
}

void SimulatedGamePort::Write(Word port, Byte /*value*/) {
  if (port != kGamePort) return;
  ++writes_;
  Take(inputs_.AtWrite());
  reads_ = 0;
}

}  // namespace platform
