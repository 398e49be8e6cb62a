// Entry point of hpglsend: the command line, the plot files, the serial line, the send.
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <string_view>
#include <vector>

#include "hpglsend/hpglsend.h"
#include "platform/serial/host_serial_line.h"

namespace {

// The error number is used only for kCannotOpen and kSettingsRefused; the other problems have
// fixed texts. kNone gives an empty string, and main calls this only when no line came back.
std::string OpenProblemText(const platform::OpenedLine& opened) {
  switch (opened.problem) {
    case platform::OpenProblem::kNone:
      break;
    case platform::OpenProblem::kCannotOpen:
      return std::strerror(opened.error_number);
    case platform::OpenProblem::kNotATerminal:
      return "not a serial device";
    case platform::OpenProblem::kBusy:
      return "in use: another program (a second hpglsend?) holds its lock";
    case platform::OpenProblem::kSettingsRefused:
      return std::string("the device refuses these line settings (") +
             std::strerror(opened.error_number) + ")";
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name. With argc 0 the range is empty instead of starting past its end. The
  // views point into argv, which outlasts them.
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const hpglsend::CommandLine command = hpglsend::ParseCommandLine(args);
  switch (command.action) {
    case hpglsend::CommandLine::Action::kHelp:
      std::cout << hpglsend::UsageText() << hpglsend::HelpText();
      return hpglsend::kExitDone;
    case hpglsend::CommandLine::Action::kVersion:
      std::cout << hpglsend::VersionText();
      return hpglsend::kExitDone;
    case hpglsend::CommandLine::Action::kUsageError:
      std::cerr << "hpglsend: " << command.error << '\n'
                << hpglsend::UsageText() << hpglsend::TryHelpText();
      return hpglsend::kExitUsage;
    case hpglsend::CommandLine::Action::kSend:
      break;
  }
  const hpglsend::Options& options = command.options;

  // Plot files are opened and checked before the device is touched, so a bad file ends the run
  // with the serial line still unopened.
  std::vector<hpglsend::PlotInput> inputs;
  if (!hpglsend::OpenPlotInputs(options, inputs, std::cerr)) return hpglsend::kExitError;
  // The inputs are checked for flow bytes only under XON/XOFF, where those byte values steer the
  // line itself. From here on, each early return closes the inputs first.
  if (options.settings.flow == platform::FlowControl::kXonXoff &&
      !hpglsend::CheckForFlowBytes(inputs, std::cerr)) {
    hpglsend::ClosePlotInputs(inputs);
    return hpglsend::kExitError;
  }

  platform::OpenedLine opened = platform::OpenSerialLine(options.device, options.settings);
  if (opened.line == nullptr) {
    std::cerr << "hpglsend: " << options.device << ": " << OpenProblemText(opened) << '\n';
    hpglsend::ClosePlotInputs(inputs);
    return hpglsend::kExitError;
  }
  // Progress goes to standard error; a reader that went away must not end the plot midway.
  std::signal(SIGPIPE, SIG_IGN);
  // SendPlot borrows the line, which `opened` still owns. Its result is held in a variable so that
  // the line and the inputs are closed before main returns, whatever the outcome.
  const int exit_code =
      hpglsend::SendPlot(options, inputs, *opened.line, std::cerr, isatty(STDERR_FILENO) == 1);
  opened.line.reset();  // the device's settings back, the lock released
  hpglsend::ClosePlotInputs(inputs);
  return exit_code;
}
