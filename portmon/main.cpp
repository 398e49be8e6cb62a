// portmon: shows the game port's axes and buttons on the text screen, then traces them in
// a window. Installs the real devices, chooses the port backend, runs the start-up steps.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "gameport/gameport.h"
#include "platform/console/console.h"
#include "platform/console/host_terminal_keys.h"
#include "platform/graphics/graphics.h"
#include "platform/host_devices.h"
#include "platform/ports/port_choice.h"
#include "platform/ports/port_io.h"
#include "platform/ports/port_recorder.h"
#include "platform/text.h"
#include "portmon/graphics_trace.h"
#include "portmon/monitor_screen.h"
#include "util/util.h"

namespace {

constexpr int kUsageError = 2;

void PrintHelp() {
  std::fputs(
      "Usage: portmon [--port=ADAPTER] [--record=FILE]\n"
      "       portmon --help | --version\n"
      "Shows the four axes and four buttons of the game port, drawn again until a key is\n"
      "pressed, then sweeps the axes across a 640 x 480 window until the next key.\n"
      "\n"
      "The port backend is ADAPTER from --port=ADAPTER or from the environment variable\n"
      "PORTMON_PORT=ADAPTER; the option wins. ADAPTER is one of:\n",
      stdout);
  std::fputs(std::string(platform::PortChoiceHelp()).c_str(), stdout);
  std::fputs(
      "Without a choice: evdev if such a device can be opened, else direct if an adapter\n"
      "answers on the port, else evdev waiting for a gamepad to be plugged in, else none.\n"
      "\n"
      "--record=FILE writes what the adapter answered to FILE as a scenario: played back\n"
      "with --port=sim:FILE it shows the same screens at the same times.\n"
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
  enum Option : int { kHelp = 'h', kPort = 'p', kRecord = 'r', kVersion = 'V' };
  const option kOptions[] = {{"help", no_argument, nullptr, kHelp},
                             {"port", required_argument, nullptr, kPort},
                             {"record", required_argument, nullptr, kRecord},
                             {"version", no_argument, nullptr, kVersion},
                             {nullptr, 0, nullptr, 0}};
  std::optional<std::string> choice_text;
  std::optional<std::string> record_path;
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
      case kRecord:
        record_path = optarg;
        break;
      case ':':
        return Refuse(std::string(argv[optind - 1]).starts_with("--record")
                          ? "--record needs a FILE; see portmon --help"
                          : "--port needs an ADAPTER; see portmon --help");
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
  std::string notice;  // the line that names the backend portmon chose itself
  if (choice_text) {
    platform::PortChoice choice;
    std::string error;
    if (!platform::ParsePortChoice(*choice_text, choice, error)) return Refuse(error);
    if (!platform::OpenPort(choice, port, error)) return Refuse(error);
    if (!port.warning.empty()) Refuse(port.warning);
  } else {
    port = platform::OpenDefaultPort(notice);
    notice = platform::EscapeControls(notice);
    if (!port.warning.empty()) std::fprintf(stderr, "%s\n", platform::EscapeControls(port.warning).c_str());
    std::fprintf(stderr, "%s\n", notice.c_str());
  }

  // The recording goes in front of the backend, whichever it is.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> record_file(nullptr, &std::fclose);
  std::unique_ptr<platform::PortRecorder> recorder;
  if (record_path) {
    record_file.reset(std::fopen(record_path->c_str(), "we"));
    if (!record_file) {
      return Refuse("--record: " + *record_path + ": " + std::strerror(errno));
    }
    std::fputs("# portmon --record: TIME (ms from the start) A1 A2 A3 A4 (timer lengths in "
               "polling passes) BUTTONS\n",
               record_file.get());
    recorder = std::make_unique<platform::PortRecorder>(
        *port.device, [file = record_file.get()](const std::string& line) {
          std::fputs(line.c_str(), file);
          std::fflush(file);  // a recording cut short by a signal keeps its lines
        });
  }

  // The console comes first: raw mode reports its failures there.
  platform::Devices devices = platform::HostDevices();
  platform::InstallHostDevices(devices);
  platform::HostTerminalKeys& keys = platform::StandardInputKeys();
  keys.EnterRawMode();
  keys.Join(&platform::WindowKeys());  // keys pressed in the window while it is open
  devices.ports = recorder ? static_cast<platform::PortDevice*>(recorder.get()) : port.device.get();
  devices.graphics = &platform::WindowGraphics();
  platform::SetWindowTitle(portmon::kTraceWindowTitle);
  platform::Install(devices);
  if (port.inputs) port.inputs->Begin();
  if (recorder) recorder->Begin();

  util::StartUp();
  gameport::StartUp();
  portmon::RunMonitor();
  const int exit_code = portmon::RunGraphicsTrace();
  if (recorder) {
    recorder->Finish();
    if (std::ferror(record_file.get()) != 0 || std::fclose(record_file.release()) != 0) {
      std::fprintf(stderr, "portmon: --record: %s: the recording could not be written\n",
                   platform::EscapeControls(*record_path).c_str());
    }
  }
  const int finished = platform::FinishProgram(exit_code);
  // The first screen cleared the line away: it is said again at the end.
  if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
  return finished;
}
