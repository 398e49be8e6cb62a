// Real backend: the end of the process, standard error and the signal handlers.
#include "platform/host_process.h"

#include <unistd.h>

#include <csignal>

#include "platform/console/console.h"
#include "platform/console/host_terminal.h"

namespace platform {
namespace {

void OnSignal(int signal_number) {
  RunExitSteps();
  // What the console still holds (all of it when it is a pipe or a file), after the terminal
  // has its own modes back.
  WriteOutConsoleAtSignal();
  // End the way the signal would have, so the parent sees the signal.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void HostProcess::Halt(int exit_code) {
  Console().Flush();
  RunExitSteps();
  _exit(exit_code);
}

void HostProcess::WriteError(std::string_view line) {
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
}

void InstallSignalHandlers() {
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaction(signal_number, &action, nullptr);
  }
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  // Under a file-size limit (ulimit -f) the write that passes it fails with EFBIG and is
  // reported like a full disk, instead of the signal killing the process without a word.
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace platform
