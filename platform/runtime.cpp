// The runtime's error report.
#include "platform/runtime.h"

#include <string>

#include "platform/console/console.h"
#include "platform/process.h"

namespace platform {

std::string RuntimeErrorText(int code, std::string_view location) {
  std::string text = "Runtime error " + std::to_string(code) + " at ";
  text += location;
  text += '.';
  return text;
}

void RuntimeError(int code, std::string_view location) {
  const std::string text = RuntimeErrorText(code, location);
  ConsoleDevice& console = Console();
  if (console.Status() == 0) {
    // The report stands on a line of its own, below whatever the program wrote last.
    console.LineEnd();
    // The location holds file names as the host spells them (größe.plt), the rest is ASCII.
    console.WriteHostText(text);
    console.LineEnd();
    console.Flush();
  }
  if (console.Status() != 0) {
    // The console itself has gone: say it where a developer can still see it.
    WriteError(text + "\n");
  }
  Halt(code);
}

}  // namespace platform
