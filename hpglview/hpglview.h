// The hpglview program: reads an HP-GL plot file and writes its pages as SVG, PDF or PNG,
// or shows them in a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hpglview/options.h"
#include "hpglview/plotter.h"

namespace hpglview {

/// The window's part of the program, given the plot file's name ("-" for standard input)
/// and the options; returns the exit code. Supplied by main, which links the window.
using WindowRunner =
    std::function<int(const std::string& plot_path, const ViewOptions& options, std::ostream& err)>;

/// Every page of a plot held in memory, as SVG text, and the warnings about the input.
struct RenderedPlot {
  std::vector<std::string> pages;
  std::vector<std::string> warnings;
  bool over_limit = false;  // the pages passed the bar on output; those before it are given
};

/// Interprets any bytes as HP-GL; never fails. This is the core the program streams through,
/// offered whole for tests and fuzzing. The bytes are fed to it at once, or in pieces of
/// `piece_bytes`; the common instructions are read straight from them or, without
/// `direct_reading`, the general way; the strokes are drawn as they come or, with
/// `drawing_thread`, on a thread of their own (StrokePipe): the pages are the same every way.
RenderedPlot RenderPlot(std::string_view plot_bytes, const ViewOptions& options = {},
                        std::size_t piece_bytes = 0, bool direct_reading = true,
                        bool drawing_thread = false);

/// The common start of the page file names: OUTPUT without a ".svg", ".pdf" or ".png" ending, a directory
/// OUTPUT joined with the plot file's name, or else the plot file's path without its
/// extension. Page n is then written to "<stem>-<n>.svg" (or .png); a PDF to "<stem>.pdf".
std::string PageStem(std::string_view plot_path, std::string_view output, bool output_is_directory);

/// Whether SVG pages are drawn on a thread of their own while the plot is read: where that
/// pays (StrokePipe::Pays), as the program does, or always, as tests do to run that way on
/// any machine.
enum class DrawingThread { kWherePays, kAlways };

/// Runs the program with its arguments (without the program name); returns the exit code:
/// 0 done, 1 the plot could not be read or a page not written, 2 wrong usage.
/// `output_allowance` is the allowance of the bar on SVG and PDF output (see
/// kOutputBytesPerByteRead); tests lower it to reach the bar with a small plot.
int RunHpglView(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
                const WindowRunner& window = {},
                std::uint64_t output_allowance = kOutputAllowanceBytes,
                DrawingThread drawing_thread = DrawingThread::kWherePays);

}  // namespace hpglview
