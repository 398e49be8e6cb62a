// statplot's main part: the banner, the command line, and the frame around one evaluation.
#pragma once

#include <span>
#include <string_view>

namespace statplot {

/// The program after the units' start-up steps: banner, then `EvaluateStatistics` with the one
/// argument, or "Dateiname benötigt!" for any other number of arguments. Returns the exit code.
int RunProgram(std::span<const std::string_view> arguments);

/// Creates the plot file `plot_file_name`, reads and plots "statistk.vdo" into it, and closes
/// it. A plot file that cannot be created, or that is the statistics file itself, is reported
/// on the console and nothing else is touched.
void EvaluateStatistics(std::string_view plot_file_name);

}  // namespace statplot
