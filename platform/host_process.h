// The real way out of the process.
#pragma once

#include <string_view>

#include "platform/process.h"

namespace platform {

/// Ends the process: writes out the console, runs the exit steps, and exits without writing
/// out the program's open files. Reports that cannot reach the console go to standard error.
class HostProcess : public ProcessDevice {
 public:
  [[noreturn]] void Halt(int exit_code) override;
  void WriteError(std::string_view line) override;
};

/// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT that run the exit steps and then
/// end the process the way the signal would have. Also ignores SIGPIPE and SIGXFSZ, so that a
/// console or file whose reader went away, or a file that reaches the file-size limit, reports
/// an error status instead of killing the process.
void InstallSignalHandlers();

}  // namespace platform
