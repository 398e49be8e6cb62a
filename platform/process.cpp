// The way out of the process and the steps that run on every way out, signals included.
#include "platform/process.h"

#include <csignal>

#include <atomic>
#include <cassert>

#include "platform/console/console.h"
#include "platform/devices.h"

namespace platform {
namespace {

constexpr int kMaxExitSteps = 8;
void (*g_exit_steps[kMaxExitSteps])() = {};
std::atomic<int> g_exit_step_count{0};

void OnSignal(int signal_number) {
  RunExitSteps();
  // End the way the signal would have, so the parent sees the signal.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace

void Halt(int exit_code) {
  ProcessDevice* process = InstalledDevices().process;
  assert(process != nullptr);
  process->Halt(exit_code);
  __builtin_unreachable();
}

void AtEveryExit(void (*restore)()) {
  const int slot = g_exit_step_count.load();
  if (slot >= kMaxExitSteps) return;
  for (int i = 0; i < slot; ++i) {
    if (g_exit_steps[i] == restore) return;
  }
  g_exit_steps[slot] = restore;
  g_exit_step_count.store(slot + 1);
}

void RunExitSteps() {
  for (int i = g_exit_step_count.load() - 1; i >= 0; --i) g_exit_steps[i]();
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
}

}  // namespace platform
