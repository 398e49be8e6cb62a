// The way out of the process and the steps that run on every way out, signals included.
#include "platform/process.h"

#include <atomic>
#include <cassert>

#include "platform/devices.h"

namespace platform {
namespace {

constexpr int kMaxExitSteps = 8;
void (*g_exit_steps[kMaxExitSteps])() = {};
std::atomic<int> g_exit_step_count{0};

}  // namespace

void Halt(int exit_code) {
  ProcessDevice* process = InstalledDevices().process;
  assert(process != nullptr);
  process->Halt(exit_code);
  __builtin_unreachable();
}

void WriteError(std::string_view line) {
  ProcessDevice* process = InstalledDevices().process;
  assert(process != nullptr);
  process->WriteError(line);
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

}  // namespace platform
