// A model of the game control adapter: a write starts four one-shot timers whose lengths
// are counted in reads of the port, so a reading never depends on the machine's speed.
#pragma once

#include <array>
#include <cstdint>

#include "platform/numbers.h"
#include "platform/ports/port_io.h"

namespace platform {

/// What drives the adapter model: an emulated device, a scenario, a test.
class AdapterInputs {
 public:
  /// Timer length of an input with nothing connected: its bit never reads 0.
  static constexpr std::uint32_t kOpen = UINT32_MAX;

  struct State {
    /// Per axis, the number of reads after a write on which the axis bit reads 1.
    std::array<std::uint32_t, 4> timer_reads{kOpen, kOpen, kOpen, kOpen};
    /// Per button, true while pressed.
    std::array<bool, 4> pressed{};
  };

  virtual ~AdapterInputs() = default;
  /// Called once when the program starts, after the clock is installed.
  virtual void Begin() {}
  /// The adapter's state at a write to the port; it holds until the next write.
  virtual State AtWrite() = 0;
};

/// Answers the game port from `inputs`; every other port reads 0xFF. Before the first write
/// every timer bit reads 0 and no button is pressed.
class SimulatedGamePort : public PortDevice {
 public:
  explicit SimulatedGamePort(AdapterInputs& inputs);

  Byte Read(Word port) override;
  void Write(Word port, Byte value) override;

  /// Writes to the game port so far.
  std::uint64_t writes() const { return writes_; }

 private:
  void Take(const AdapterInputs::State& state);

  AdapterInputs& inputs_;
  std::array<std::uint32_t, 4> timer_reads_{};
  Byte button_bits_ = 0xF0;          // bits 4 to 7, 0 while pressed
  std::uint32_t reads_ = UINT32_MAX;  // reads since the last write, saturating
  std::uint64_t writes_ = 0;
};

}  // namespace platform
