// Port backend choice.
#include "platform/ports/port_choice.h"

#include <dirent.h>

#include <cerrno>
#include <vector>

#include "platform/ports/host_evdev_port.h"
#include "platform/ports/sim_scenario.h"

namespace platform {
namespace {

// A warning, not an error: OpenPort still succeeds with it. OpenDefaultPort reads a direct port
// that carries any warning as one not to pick.
constexpr std::string_view kNoAdapter =
    "direct: I/O port 0x201 reads 0xFF and no timer ever runs out: no game adapter answers "
    "there";
// Also serves as a marker: OpenDefaultPort compares the description with this text to tell a
// waiting backend from an opened gamepad, so OpenPort must use it unchanged as the description.
constexpr std::string_view kWaiting =
    "evdev (no gamepad yet; one plugged in is taken within a second)";

constexpr std::string_view kHowToChoose =
    "choose a backend with --port=ADAPTER or PORTMON_PORT=ADAPTER "
    "(direct, evdev, evdev:DEVICE, sim:FILE, none)";

// An emulated adapter owns its inputs; the port device refers to them.
OpenedPort Emulated(std::unique_ptr<AdapterInputs> inputs, std::string description) {
  // The device is built on *inputs before the pointer is moved. The move hands over the pointer
  // and leaves the object where it is, so the device's reference stays good. OpenedPort declares
  // inputs before device, so on destruction the device goes first.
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
         "  evdev:DEV1+DEV2  two pads: the first gives axes 1, 2 and buttons 1, 2, the second\n"
         "                axes 3, 4 and buttons 3, 4\n"
         "  sim:FILE      a simulated adapter playing the scenario FILE\n"
         "  none          no adapter: all axes 65535, no button pressed\n";
}

bool ParsePortChoice(std::string_view text, PortChoice& choice, std::string& error) {
  // Starting from a fresh choice means that a refused text leaves kNone and an empty argument, not
  // remains of an earlier parse.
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
  // Every failure below leaves the port without a device, whatever the caller passed in.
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
      // A port that can be reached but stays silent still opens, as the user may have asked for it
      // by name.
      if (!AdapterAnswers(*port.device)) port.warning = std::string(kNoAdapter);
      port.description = "direct";
      return true;
    }
    case PortKind::kEvdev: {
      // Without a named device this branch cannot fail: when no gamepad can be opened, the inputs
      // start empty and HotplugInputs goes on looking.
      if (choice.argument.empty()) {
        const GamepadScan scan = ScanForGamepads();
        std::string reason;
        // The device found by the scan may be gone by the time it is opened. That counts as no
        // gamepad yet, and the reason is dropped.
        std::unique_ptr<EvdevInputs> inputs =
            scan.path.empty() ? nullptr : OpenEvdevDevice(scan.path, reason);
        const std::string description = inputs ? "evdev:" + scan.path : std::string(kWaiting);
        if (!inputs && !scan.denied.empty()) port.warning = "evdev: " + PermissionHint(scan.denied);
        // Emulated returns a whole new OpenedPort with an empty warning, so the warning is set
        // aside before the assignment and put back after it.
        std::string warning = std::move(port.warning);
        port = Emulated(std::make_unique<HotplugInputs>("", std::move(inputs)), description);
        port.warning = std::move(warning);
        return true;
      }
      const std::size_t plus = choice.argument.find('+');
      std::vector<std::string> paths;
      if (plus == std::string::npos) {
        paths = {choice.argument};
      } else {
        paths = {choice.argument.substr(0, plus), choice.argument.substr(plus + 1)};
        // The split is at the first '+', so "A+B+C" gives "A" and "B+C" and is refused for the
        // second '+'. It follows that a device path containing '+' cannot be named.
        if (paths[0].empty() || paths[1].empty() || paths[1].find('+') != std::string::npos) {
          error = "evdev: '" + choice.argument + "' names no two devices DEV1+DEV2; " +
                  std::string(kHowToChoose);
          return false;
        }
      }
      std::vector<std::unique_ptr<AdapterInputs>> pads;
      for (const std::string& path : paths) {
        std::string reason;
        // Cleared so that an old EACCES or EPERM does not add the permission hint to a failure of
        // another kind. The test below reads errno as the open left it, so no call that may change
        // it belongs in between.
        errno = 0;
        std::unique_ptr<EvdevInputs> inputs = OpenEvdevDevice(path, reason);
        // A named device has to be there at the start, unlike with plain evdev. Only after that
        // may it go away and come back, through HotplugInputs.
        if (!inputs) {
          error = "evdev: " + reason + "; " +
                  (errno == EACCES || errno == EPERM ? PermissionHint({path}) + "; " : "") +
                  std::string(kHowToChoose);
          return false;
        }
        pads.push_back(std::make_unique<HotplugInputs>(path, std::move(inputs)));
      }
      if (pads.size() == 1) {
        port = Emulated(std::move(pads[0]), "evdev:" + choice.argument);
      } else {
        port = Emulated(std::make_unique<TwoPadInputs>(std::move(pads[0]), std::move(pads[1])),
                        "evdev:" + choice.argument);
      }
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
  // Each case returns, so only a value outside the four kinds gets here.
  return false;
}

OpenedPort OpenDefaultPort(std::string& notice) {
  OpenedPort port;
  std::string warnings;
  // Gathers the warnings one to a line, each with the program's prefix, and skips empty ones so
  // that callers need not check.
  const auto warn = [&](const std::string& warning) {
    if (!warning.empty()) warnings += (warnings.empty() ? "" : "\n") + ("portmon: " + warning);
  };
  std::string ignored;
  // A gamepad there now; else the machine's own port if an adapter answers on it; else a
  // gamepad that may still be plugged in (while /dev/input exists); else none.
  const bool found = OpenPort(PortChoice{PortKind::kEvdev, ""}, port, ignored) &&
                     port.description != kWaiting;
  if (!found) {
    // Copied now because the port may be replaced below. It is reported only if the direct port is
    // not taken either.
    const std::string evdev_warning = port.warning;
    OpenedPort direct;
    // An empty warning means that an adapter answered. If the port could not be reached at all,
    // the error goes to `ignored` and direct.warning is empty, so nothing is said about it.
    if (OpenPort(PortChoice{PortKind::kDirect, ""}, direct, ignored) && direct.warning.empty()) {
      port = std::move(direct);
    } else {
      warn(direct.warning);
      warn(evdev_warning);
      DIR* input = opendir("/dev/input");
      // The port still holds the waiting evdev backend, which is kept if the directory opens and
      // replaced by none if it does not.
      if (input != nullptr) {
        closedir(input);
      } else {
        OpenPort(PortChoice{PortKind::kNone, ""}, port, ignored);
      }
    }
  }
  // Replaces the backend's own text with the gathered, prefixed lines, which are empty when a
  // gamepad or an answering adapter was found.
  port.warning = warnings;
  notice = "portmon: using port " + port.description + "; " + std::string(kHowToChoose);
  return port;
}

}  // namespace platform
