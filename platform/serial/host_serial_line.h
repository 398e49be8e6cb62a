// The real serial line: a terminal device opened without becoming the controlling terminal,
// locked against a second sender, set raw with the chosen settings, and put back as it was
// when the line is closed. Ctrl-C, SIGTERM and a hang-up become stop requests while it is open.
#pragma once

#include <memory>
#include <string>

#include "platform/serial/serial_line.h"

namespace platform {

enum class OpenProblem : std::uint8_t {
  kNone,
  kCannotOpen,       // open() failed; error_number says why
  kNotATerminal,     // the path is no terminal device
  kBusy,             // another process holds the device's lock
  kSettingsRefused,  // the driver refused the settings (error_number), or changed the baud
};

struct OpenedLine {
  std::unique_ptr<SerialLine> line;  // null when `problem` is not kNone
  OpenProblem problem = OpenProblem::kNone;
  int error_number = 0;
};

/// Opens `path` with `settings`. Only one line may be open at a time in a process (it owns
/// the stop signals).
OpenedLine OpenSerialLine(const std::string& path, const LineSettings& settings);

}  // namespace platform
