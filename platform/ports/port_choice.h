// Choosing the port backend: the --port=ADAPTER option, the PORTMON_PORT variable, and the
// default when neither is given.
//
//   direct         the machine's I/O port 0x201
//   evdev          the first input device with X and Y axes and joystick or gamepad buttons
//   evdev:DEVICE   that input device (/dev/input/eventN)
//   evdev:A+B      two pads as the adapter's two joysticks
//   sim:FILE       the simulated adapter playing the scenario FILE
//   none           no adapter: every read gives 0xFF
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ports/port_io.h"
#include "platform/ports/simulated_game_port.h"

namespace platform {

enum class PortKind { kDirect, kEvdev, kSim, kNone };

struct PortChoice {
  PortKind kind = PortKind::kNone;
  std::string argument;  // the device of evdev (empty: find one), the file of sim
};

/// Parses an ADAPTER. On failure returns false and sets `error` to say what is wrong and what
/// ADAPTER can be.
bool ParsePortChoice(std::string_view text, PortChoice& choice, std::string& error);

/// An opened backend, ready to install.
struct OpenedPort {
  std::unique_ptr<AdapterInputs> inputs;  // what drives an emulated adapter, if any
  std::unique_ptr<PortDevice> device;
  std::string description;  // "evdev:/dev/input/event3", "none", ...
  std::string warning;      // said once on standard error: no adapter answers, no permission
};

/// Opens the backend that `choice` names. On failure returns false and sets `error` to the
/// reason and how to choose another backend.
bool OpenPort(const PortChoice& choice, OpenedPort& port, std::string& error);

/// Without a choice: evdev if a device can be opened, else direct if the port can be
/// reached, else none. `notice` is the line that names the choice and how to make another.
OpenedPort OpenDefaultPort(std::string& notice);

/// The words of --help about ADAPTER, one line each.
std::string_view PortChoiceHelp();

}  // namespace platform
