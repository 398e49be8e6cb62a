// Installs the real backends and ends the process in order.
#include "platform/host_devices.h"

#include <unistd.h>

#include "platform/console.h"
#include "platform/host_backends.h"
#include "platform/posix_file_system.h"
#include "platform/terminal.h"

namespace platform {

void HostProcess::Halt(int exit_code) {
  Console().Flush();
  RunExitSteps();
  _exit(exit_code);
}

void InstallHostDevices() {
  static HostProcess process;
  static TerminalConsole console(STDOUT_FILENO, isatty(STDOUT_FILENO) != 0);
  static SleepClock clock;
  static HostDate date;
  static PcSpeaker speaker;
  static HostBios bios;
  static PosixFileSystem files;
  Install(process);
  Install(console);
  Install(clock);
  Install(date);
  Install(speaker);
  Install(bios);
  Install(files);
  InstallSignalHandlers();
}

int FinishProgram(int exit_code) {
  FlushConsole();
  RunExitSteps();
  return exit_code;
}

}  // namespace platform
