// Installs the real backends and ends the process in order.
#include "platform/host_devices.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "platform/console/console.h"
#include "platform/console/host_terminal.h"
#include "platform/files/host_file_system.h"
#include "platform/host_process.h"
#include "platform/machine/host_machine.h"

namespace platform {

namespace {

// The character set the user's terminal shows, from the locale. Without a locale (the "C"
// locale's plain ASCII) a terminal of today is taken to be UTF-8.
const char* TerminalCharset() {
  static std::string charset;
  if (charset.empty()) {
    setlocale(LC_CTYPE, "");
    charset = nl_langinfo(CODESET);
    if (charset.empty() || charset == "ANSI_X3.4-1968" || charset == "ASCII") charset = "UTF-8";
  }
  return charset.c_str();
}

HostSpeaker g_speaker;

}  // namespace

bool ChooseSpeakerFromEnvironment(std::string& error) {
  const char* setting = std::getenv(kSpeakerVariable);
  SpeakerKind kind = SpeakerKind::kDefault;
  if (!ParseSpeakerChoice(setting != nullptr ? setting : "", kind, error)) return false;
  g_speaker.Choose(kind);
  return true;
}

Devices HostDevices() {
  static HostProcess process;
  static HostTerminal console(STDOUT_FILENO, isatty(STDOUT_FILENO) != 0, TerminalCharset());
  static HostClock clock;
  static HostDate date;
  static HostBios bios;
  static HostFileSystem files;
  return Devices{.process = &process,
                 .console = &console,
                 .clock = &clock,
                 .date = &date,
                 .speaker = &g_speaker,
                 .bios = &bios,
                 .files = &files};
}

void InstallHostDevices(const Devices& devices) {
  Install(devices);
  InstallSignalHandlers();
}

int FinishProgram(int exit_code) {
  FlushConsole();
  g_speaker.Finish();
  RunExitSteps();
  return exit_code;
}

}  // namespace platform
