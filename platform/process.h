// How the program ends: normally with an exit code, or at once from a failed check.
#pragma once

#include <string_view>

namespace platform {

/// The way out of the process. The real one restores the terminal and the speaker and ends
/// the process without closing files; the test double throws `Halted` instead.
class ProcessDevice {
 public:
  virtual ~ProcessDevice() = default;
  [[noreturn]] virtual void Halt(int exit_code) = 0;
  /// Writes `line` to the process's error output (standard error), unbuffered: the way a
  /// report still reaches a developer when the console itself has gone.
  virtual void WriteError(std::string_view line) = 0;
};

/// Writes out the console and ends the program with `exit_code` at once. Open files are not
/// written out or closed: they keep only what had already been handed to the system.
[[noreturn]] void Halt(int exit_code);

/// Registers a step that must run on every way out of the process, signals included
/// (the terminal's settings, the speaker's tone). The function must be async-signal-safe.
/// At most a handful can be registered; they run in reverse order of registration.
void AtEveryExit(void (*restore)());

/// Runs the registered steps. Safe to call from a signal handler and more than once.
void RunExitSteps();

/// Writes `line` to the installed process's error output.
void WriteError(std::string_view line);

}  // namespace platform
