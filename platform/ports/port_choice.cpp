// Port backend choice.
#include "platform/ports/port_choice.h"

#include "platform/ports/host_evdev_port.h"
#include "platform/ports/sim_scenario.h"

namespace platform {
namespace {

constexpr std::string_view kHowToChoose =
    "choose a backend with --port=ADAPTER or PORTMON_PORT=ADAPTER "
    "(direct, evdev, evdev:DEVICE, sim:FILE, none)";

// An emulated adapter owns its inputs; the port device refers to them.
OpenedPort Emulated(std::unique_ptr<AdapterInputs> inputs, std::string description) {
  OpenedPort port;
  port.device = std::make_unique<SimulatedGamePort>(*inputs);
  port.inputs = std::move(inputs);
  port.description = std::move(description);
  return port;
}

}  // namespace

std::string_view PortChoiceHelp() {
  return "  direct        the machine's game port 0x201 (needs CAP_SYS_RAWIO)\n"
         "  evdev         the first gamepad or joystick under /dev/input\n"
         "  evdev:DEVICE  that input device, for example evdev:/dev/input/event5\n"
         "  sim:FILE      a simulated adapter playing the scenario FILE\n"
         "  none          no adapter: all axes 65535, no button pressed\n";
}

bool ParsePortChoice(std::string_view text, PortChoice& choice, std::string& error) {
  choice = PortChoice{};
  if (text == "direct") {
    choice.kind = PortKind::kDirect;
  } else if (text == "none") {
    choice.kind = PortKind::kNone;
  } else if (text == "evdev") {
    choice.kind = PortKind::kEvdev;
  } else if (text.starts_with("evdev:") && text.size() > 6) {
    choice.kind = PortKind::kEvdev;
    choice.argument = text.substr(6);
  } else if (text.starts_with("sim:") && text.size() > 4) {
    choice.kind = PortKind::kSim;
    choice.argument = text.substr(4);
  } else {
    error = "unknown port '" + std::string(text) + "'; " + std::string(kHowToChoose);
    return false;
  }
  return true;
}

bool OpenPort(const PortChoice& choice, OpenedPort& port, std::string& error) {
  port = OpenedPort{};
  switch (choice.kind) {
    case PortKind::kNone:
      port.device = std::make_unique<NoPort>();
      port.description = "none";
      return true;
    case PortKind::kDirect: {
      std::string reason;
      port.device = OpenDirectPort(reason);
      if (!port.device) {
        error = "direct: cannot reach I/O port 0x201 (" + reason +
                "); this needs CAP_SYS_RAWIO and a kernel that allows port access; " +
                std::string(kHowToChoose);
        return false;
      }
      port.description = "direct";
      return true;
    }
    case PortKind::kEvdev: {
      std::string path = choice.argument;
      if (path.empty()) path = FindGamepadDevice();
      if (path.empty()) {
        error = "evdev: no input device with X and Y axes and joystick or gamepad buttons "
                "under /dev/input; " + std::string(kHowToChoose);
        return false;
      }
      std::string reason;
      std::unique_ptr<EvdevInputs> inputs = OpenEvdevDevice(path, reason);
      if (!inputs) {
        error = "evdev: " + reason + "; " + std::string(kHowToChoose);
        return false;
      }
      port = Emulated(std::move(inputs), "evdev:" + path);
      return true;
    }
    case PortKind::kSim: {
      Scenario scenario;
      std::string reason;
      if (!LoadScenario(choice.argument, scenario, reason)) {
        error = "sim: " + reason;
        return false;
      }
      port = Emulated(std::make_unique<ScenarioInputs>(std::move(scenario)),
                      "sim:" + choice.argument);
      return true;
    }
  }
  return false;
}

OpenedPort OpenDefaultPort(std::string& notice) {
  OpenedPort port;
  std::string ignored;
  PortChoice choice;
  for (PortKind kind : {PortKind::kEvdev, PortKind::kDirect, PortKind::kNone}) {
    choice.kind = kind;
    if (OpenPort(choice, port, ignored)) break;
  }
  notice = "portmon: using port " + port.description + "; " + std::string(kHowToChoose);
  return port;
}

}  // namespace platform
