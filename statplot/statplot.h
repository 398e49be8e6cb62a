// statplot's main part: the banner, the command line, and the frame around one evaluation.
#pragma once

#include <span>
#include <string_view>

namespace statplot {

/// Exit codes: a complete plot, a failure reported with a "FEHLER beim ..." message, and a
/// wrong number of arguments. Runtime errors end the program with their own number.
inline constexpr int kPlotted = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsageError = 2;

/// The program after the units' start-up steps: banner, then `EvaluateStatistics` with the one
/// argument, or "Dateiname benötigt!" (kUsageError) for any other number of arguments.
/// Returns the exit code.
int RunProgram(std::span<const std::string_view> arguments);

/// Creates the plot file `plot_file_name`, reads and plots "statistk.vdo" into it, and closes
/// it: kPlotted, or kFailed after a "FEHLER beim ..." message. A plot file that cannot be
/// created, or that is the statistics file itself, is reported and nothing else is touched.
/// An existing plot file is emptied only when the plot begins.
int EvaluateStatistics(std::string_view plot_file_name);

}  // namespace statplot
