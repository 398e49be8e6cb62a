// The game adapter emulated from a Linux input device (a USB or Bluetooth gamepad): axis
// positions become timer lengths, the device's first four joystick or gamepad buttons the
// four buttons.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/simulated_game_port.h"

namespace platform {

/// One of the adapter's axes as the input device reports it.
struct EvdevAxis {
  bool present = false;
  std::uint16_t code = 0;  // the device's absolute axis code
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t value = 0;
};

/// Which device axes and buttons stand for the adapter's, and their state.
struct EvdevLayout {
  std::array<EvdevAxis, 4> axes;
  std::array<int, 4> buttons{-1, -1, -1, -1};  // the device's key codes, -1 where it has none
  std::array<bool, 4> pressed{};
};

/// Shortest and longest timer of an emulated axis, in polling passes: 100 to 579, so that
/// the whole range of an axis sweeps the full height of the trace window.
inline constexpr std::uint32_t kEvdevShortestTimer = 100;
inline constexpr std::uint32_t kEvdevLongestTimer = 579;

/// The timer length for the axis's position, linear from its minimum to its maximum and
/// clamped to them; an axis whose range is empty stands in the middle.
std::uint32_t AxisTimerReads(const EvdevAxis& axis);

/// Adapter inputs from an event stream. Events are taken at every write to the port; an
/// axis or button the device lacks, and everything once the device has gone away (or the
/// stream has ended), reads as nothing connected.
class EvdevInputs : public AdapterInputs {
 public:
  /// Takes ownership of `fd`, a stream of the kernel's input events, and makes it
  /// non-blocking.
  EvdevInputs(int fd, const EvdevLayout& layout);
  ~EvdevInputs() override;
  EvdevInputs(const EvdevInputs&) = delete;
  EvdevInputs& operator=(const EvdevInputs&) = delete;

  State AtWrite() override;

  /// Takes one event: an absolute axis moves, a key goes down or up.
  void Apply(std::uint16_t type, std::uint16_t code, std::int32_t value);
  bool gone() const { return gone_; }
  const EvdevLayout& layout() const { return layout_; }

 private:
  void Drain();
  void Resync();

  int fd_;
  EvdevLayout layout_;
  bool gone_ = false;
  std::vector<unsigned char> partial_;  // the start of an event that a short read cut
};

/// Opens the input device `path` and reads which axes and buttons it has. On failure returns
/// nullptr and sets `error` (the path and the system's reason).
std::unique_ptr<EvdevInputs> OpenEvdevDevice(const std::string& path, std::string& error);

/// The first device under /dev/input (event0, event1, ...) that has absolute X and Y axes and
/// joystick or gamepad buttons, and that can be opened; empty when there is none.
std::string FindGamepadDevice();

}  // namespace platform
