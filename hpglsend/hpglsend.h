// hpglsend's command line and its run: the plot files read in blocks, cut into instructions,
// and sent over the serial line with the chosen flow control.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial/serial_line.h"

namespace hpglsend {

inline constexpr int kExitDone = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

struct Options {
  std::string device;
  std::vector<std::string> plot_files;  // "-" is standard input
  platform::LineSettings settings;
  std::uint64_t from = 1;  // the instruction to start at, counted from 1
};

struct CommandLine {
  enum class Action : std::uint8_t { kSend, kHelp, kVersion, kUsageError };
  Action action = Action::kUsageError;
  Options options;
  std::string error;  // for kUsageError: what was wrong, without the program name
};

CommandLine ParseCommandLine(std::span<const std::string_view> args);

/// The usage lines, the help text and the version line.
std::string_view UsageText();
std::string_view HelpText();
std::string_view TryHelpText();
std::string_view VersionText();

/// "8N1", "7E2".
std::string FrameText(const platform::LineSettings& settings);
/// The option value of a flow control ("query").
std::string_view FlowName(platform::FlowControl flow);

/// An opened plot file.
struct PlotInput {
  std::string name;
  std::FILE* file = nullptr;
  std::uint64_t size = 0;  // 0 when not known (a pipe)
  bool owned = false;      // closed by ClosePlotInputs
};

/// Opens every plot file before anything is sent. False after a message on `err`.
bool OpenPlotInputs(const Options& options, std::vector<PlotInput>& inputs, std::ostream& err);
void ClosePlotInputs(std::vector<PlotInput>& inputs);

/// For XON/XOFF: finds an XON or XOFF byte in the plot files that can be read twice (not in
/// pipes; those are checked while sending). False after a message on `err`.
bool CheckForFlowBytes(std::vector<PlotInput>& inputs, std::ostream& err);

/// Sends the plot over the open line; returns the exit code.
int SendPlot(const Options& options, std::vector<PlotInput>& inputs, platform::SerialLine& line,
             std::ostream& err, bool err_is_terminal);

}  // namespace hpglsend
