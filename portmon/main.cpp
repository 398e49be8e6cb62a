// portmon: shows the game port's axes and buttons on the text screen, then traces them in
// a window. Installs the real devices, chooses the port backend, runs the start-up steps.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "gameport/gameport.h"
#include "platform/console/console.h"
#include "platform/console/host_terminal_keys.h"
#include "platform/graphics/graphics.h"
#include "platform/host_devices.h"
#include "platform/ports/port_choice.h"
#include "platform/ports/port_io.h"
#include "platform/text.h"
#include "portmon/graphics_trace.h"
#include "portmon/monitor_screen.h"
#include "util/util.h"

namespace {

constexpr int kUsageError = 2;

void PrintHelp() {
  std::fputs(
      "Usage: portmon [--port=ADAPTER]\n"
      "Shows the four axes and four buttons of the game port, drawn again until a key is\n"
      "pressed, then sweeps the axes across a 640 x 480 window until the next key.\n"
      "\n"
      "The port backend is ADAPTER from --port=ADAPTER or from the environment variable\n"
      "PORTMON_PORT=ADAPTER; the option wins. ADAPTER is one of:\n",
      stdout);
  std::fputs(std::string(platform::PortChoiceHelp()).c_str(), stdout);
  std::fputs(
      "Without a choice: evdev if such a device can be opened, else direct if the port can\n"
      "be reached, else none.\n"
      "\n"
      "Exit codes: 0 done, 1 the graphics window could not be opened, 2 bad arguments or a\n"
      "port that cannot be opened.\n",
      stdout);
}

// Messages quote outside data (a file's field, an argument): its control bytes are shown
// escaped, never sent to the terminal.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "portmon: %s\n", platform::EscapeControls(message).c_str());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::string> choice_text;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      PrintHelp();
      return 0;
    }
    if (argument.starts_with("--port=")) {
      choice_text = std::string(argument.substr(7));
    } else {
      return Refuse("unknown argument '" + std::string(argument) + "'; see portmon --help");
    }
  }
  if (!choice_text) {
    const char* from_environment = std::getenv("PORTMON_PORT");
    if (from_environment != nullptr && *from_environment != '\0') choice_text = from_environment;
  }

  // The port is chosen before anything is shown, so a bad choice ends before the banners.
  platform::OpenedPort port;
  if (choice_text) {
    platform::PortChoice choice;
    std::string error;
    if (!platform::ParsePortChoice(*choice_text, choice, error)) return Refuse(error);
    if (!platform::OpenPort(choice, port, error)) return Refuse(error);
  } else {
    std::string notice;
    port = platform::OpenDefaultPort(notice);
    std::fprintf(stderr, "%s\n", platform::EscapeControls(notice).c_str());
  }

  // The console comes first: raw mode reports its failures there.
  platform::Devices devices = platform::HostDevices();
  platform::InstallHostDevices(devices);
  platform::HostTerminalKeys& keys = platform::StandardInputKeys();
  keys.EnterRawMode();
  keys.Join(&platform::WindowKeys());  // keys pressed in the window while it is open
  devices.ports = port.device.get();
  devices.graphics = &platform::WindowGraphics();
  platform::Install(devices);
  if (port.inputs) port.inputs->Begin();

  util::StartUp();
  gameport::StartUp();
  portmon::RunMonitor();
  return platform::FinishProgram(portmon::RunGraphicsTrace());
}
