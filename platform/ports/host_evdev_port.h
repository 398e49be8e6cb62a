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

/// Shortest and longest timer of an emulated axis, in polling passes: 100 to 579. The monitor
/// shows these numbers; in the trace, axes 1 to 3 put their dot at the reading minus 100,
/// so their whole travel sweeps rows 0 to 479, while axis 4 puts it at the reading itself:
/// its travel spans rows 100 to 579, and the bottom hundred passes of it lie below the
/// window, as on a real game port.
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

/// What a look under /dev/input found: the first device (event0, event1, ...) that has
/// absolute X and Y axes and joystick or gamepad buttons and that can be opened (empty when
/// there is none), and the devices that may be gamepads but cannot be opened for want of
/// permission.
struct GamepadScan {
  std::string path;
  std::vector<std::string> denied;
};
GamepadScan ScanForGamepads();

/// The first gamepad's device, or empty.
std::string FindGamepadDevice();

/// Says that `denied` cannot be opened, and how to let the user open them: the input group,
/// or a udev rule, with the commands.
std::string PermissionHint(const std::vector<std::string>& denied);

/// A gamepad that may come and go: the one device named, or (with an empty path) the first
/// gamepad under /dev/input. While none is there every input reads as nothing connected;
/// one that appears, or comes back, is taken within half a second.
class HotplugInputs : public AdapterInputs {
 public:
  static constexpr std::uint64_t kRescanMs = 500;
  HotplugInputs(std::string path, std::unique_ptr<EvdevInputs> opened);
  State AtWrite() override;

 private:
  std::string path_;
  std::unique_ptr<EvdevInputs> device_;
  bool looked_ = false;
  std::uint64_t last_look_ms_ = 0;
};

/// Two pads as the adapter's two joysticks: the first gives axes 1 and 2 and buttons 1 and
/// 2, the second axes 3 and 4 (its X and Y) and buttons 3 and 4 (its first two).
class TwoPadInputs : public AdapterInputs {
 public:
  TwoPadInputs(std::unique_ptr<AdapterInputs> first, std::unique_ptr<AdapterInputs> second);
  void Begin() override;
  State AtWrite() override;

 private:
  std::unique_ptr<AdapterInputs> first_;
  std::unique_ptr<AdapterInputs> second_;
};

}  // namespace platform
