// The hpglview program: reads an HP-GL plot file and writes one SVG file per page.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hpglview {

/// Every page of a plot held in memory, as SVG text, and the warnings about the input.
struct RenderedPlot {
  std::vector<std::string> pages;
  std::vector<std::string> warnings;
};

/// Interprets any bytes as HP-GL; never fails. This is the core the program streams through,
/// offered whole for tests and fuzzing.
RenderedPlot RenderPlot(std::string_view plot_bytes);

/// The common start of the page file names: OUTPUT without a ".svg" ending, a directory
/// OUTPUT joined with the plot file's name, or else the plot file's path without its
/// extension. Page n is then written to "<stem>-<n>.svg".
std::string PageStem(std::string_view plot_path, std::string_view output, bool output_is_directory);

/// Runs the program with its arguments (without the program name); returns the exit code:
/// 0 done, 1 the plot could not be read or a page not written, 2 wrong usage.
int RunHpglView(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace hpglview
