// portmon: shows the game port's axes and buttons on the text screen, then traces them in
// a window. Installs the real devices, chooses the port backend, runs the start-up steps.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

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
      "       portmon --help | --version\n"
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
  enum Option : int { kHelp = 'h', kPort = 'p', kVersion = 'V' };
  const option kOptions[] = {{"help", no_argument, nullptr, kHelp},
                             {"port", required_argument, nullptr, kPort},
                             {"version", no_argument, nullptr, kVersion},
                             {nullptr, 0, nullptr, 0}};
  std::optional<std::string> choice_text;
  opterr = 0;  // our own messages, in the words of the port messages
  for (int option; (option = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1;) {
    switch (option) {
      case kHelp:
        PrintHelp();
        return 0;
      case kVersion:
        std::puts("portmon " PORTMON_VERSION);
        return 0;
      case kPort:
        choice_text = optarg;
        break;
      case ':':
        return Refuse("--port needs an ADAPTER; see portmon --help");
      default: {  // an unknown short option is in optopt, an unknown long one ends argv[optind - 1]
        const std::string argument =
            optopt != 0 ? std::string{'-', static_cast<char>(optopt)} : argv[optind - 1];
        return Refuse("unknown argument '" + argument + "'; see portmon --help");
      }
    }
  }
  if (optind < argc) {
    return Refuse("unknown argument '" + std::string(argv[optind]) + "'; see portmon --help");
  }
  if (!choice_text) {
    const char* from_environment = std::getenv("PORTMON_PORT");
    if (from_environment != nullptr && *from_environment != '\0') choice_text = from_environment;
  }

  // The speaker and the port are chosen before anything is shown, so a bad choice ends
  // before the banners.
  if (std::string error; !platform::ChooseSpeakerFromEnvironment(error)) return Refuse(error);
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
