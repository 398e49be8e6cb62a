// One evaluation of statplot on in-memory devices, for the fuzz targets: a statistics file's
// bytes in, the outcome, the console rows and the plot file's bytes out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline constexpr char kPlotName[] = "plot.plt";

/// Faults the file system shows during the run.
struct StatplotFaults {
  std::optional<std::size_t> disk_space;     // the disk is full after this many bytes
  std::optional<std::size_t> read_error_at;  // reading the statistics file fails from here (EIO)
  bool vanish_before_second_open = false;    // the statistics file is gone for the plotting pass
  int close_error = 0;                       // closing the plot file fails with this
};

struct StatplotRun {
  int halted_with = 0;  // the runtime error number, 0 when the evaluation returned
  std::optional<std::string> plot;
  std::vector<std::string> rows;  // the console, CP437
  bool statistics_file_unchanged = true;
  bool paused = false;  // the clock was asked to wait
  bool sounded = false;
  bool counting_finished = false;  // the "Schrittweite = " line was shown

  bool HasRow(std::string_view start) const;
  std::string Screen() const;
};

/// Runs `EvaluateStatistics` on "statistk.vdo" holding `bytes`, with fresh fakes.
StatplotRun RunStatplot(std::string_view bytes, const StatplotFaults& faults = {});

/// Checks a run without faults: it ended in one of the outcomes the program allows (a complete
/// plot of well-formed lines with one InitPlotter per page, the wrong-line-3 message with an
/// empty plot, or runtime error 106 or 201 with only whole buffers written), and it neither
/// paused, sounded nor changed the statistics file. A broken check aborts.
void CheckOutcome(const StatplotRun& run);

}  // namespace fuzz
