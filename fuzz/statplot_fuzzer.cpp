// Fuzz target: the whole evaluation of statplot, from the bytes of a statistics file to the
// bytes of the plot file, on in-memory devices (no disk, no pauses). Whatever the bytes, the
// run must end in one of the outcomes the program allows, and the plot file must hold only
// well-formed instruction lines of the plot format.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/plot_check.h"
#include "fuzz/statplot_run.h"
#include "platform/console.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "statplot/curves.h"
#include "statplot/statistics_file.h"

namespace {

// Records a page holds at this step width: PlotY starts at 401 and a page is full above 10865.
std::int64_t RecordsPerPage(Word step_width) { return 10464 / (step_width + 1) + 1; }

void CheckCompletedPlot(const fuzz::StatplotRun& run) {
  fuzz::PlotSummary summary;
  const std::string broken = fuzz::CheckPlot(*run.plot, true, summary);
  FUZZ_CHECK(broken.empty(), broken);
  const LongInt count = statplot::RecordCount;
  const LongInt drawn = statplot::RecordsDrawn;
  FUZZ_CHECK(count >= 1 && drawn >= 1 && drawn <= count,
             std::to_string(drawn) + " of " + std::to_string(count));
  FUZZ_CHECK(statplot::StepWidth == statplot::StepWidthFor(count), "step width");
  FUZZ_CHECK(run.HasRow("Schrittweite = " + std::to_string(statplot::StepWidth)), run.Screen());
  // One InitPlotter per page: a page break after every full page, and always a last page.
  const std::int64_t pages = drawn / RecordsPerPage(statplot::StepWidth) + 1;
  FUZZ_CHECK(summary.pages == pages,
             std::to_string(summary.pages) + " pages, expected " + std::to_string(pages));
  // The progress row ends with the last percentage.
  const auto percent = static_cast<std::int64_t>(
      std::round(static_cast<double>(drawn) * (100.0 / static_cast<double>(count))));
  FUZZ_CHECK(run.HasRow(platform::Cp437("Auswertung läuft") + "  " +
                        platform::FormatField(percent, 3) + "%"),
             run.Screen());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::StatplotRun run =
      fuzz::RunStatplot(std::string_view(reinterpret_cast<const char*>(data), size));

  FUZZ_CHECK(run.plot.has_value(), "the plot file was not created");
  FUZZ_CHECK(run.statistics_file_unchanged, "the statistics file was changed");
  FUZZ_CHECK(!run.paused, "the evaluation paused");
  FUZZ_CHECK(!run.sounded, "the evaluation made a sound");
  FUZZ_CHECK(run.HasRow("Schreibe in Datei plot.plt"), run.Screen());
  FUZZ_CHECK(!run.HasRow(platform::Cp437("FEHLER beim Öffnen der Statistik-Datei")), run.Screen());

  if (run.halted_with == 0) {
    if (run.HasRow("FEHLER beim Einlesen der Daten")) {
      FUZZ_CHECK(run.plot->empty(), "a plot after a wrong line 3");
      FUZZ_CHECK(!run.counting_finished, run.Screen());
    } else {
      CheckCompletedPlot(run);
    }
    return 0;
  }

  // The runtime error paths: a malformed number, or a value out of range.
  FUZZ_CHECK(run.halted_with == 106 || run.halted_with == 201,
             "halted with " + std::to_string(run.halted_with));
  FUZZ_CHECK(run.HasRow("Runtime error " + std::to_string(run.halted_with) + " at "), run.Screen());
  if (run.halted_with == 106 || !run.counting_finished) {
    // Every token the plotting pass reads, the counting pass has read before.
    FUZZ_CHECK(run.plot->empty(), "a plot before the counting pass ended");
    return 0;
  }
  // A reading far below zero in the plotting pass: the file keeps the buffers written out.
  FUZZ_CHECK(run.plot->size() % platform::TextFile::kWriteBufferSize == 0,
             "a plot of " + std::to_string(run.plot->size()) + " bytes after a runtime error");
  fuzz::PlotSummary summary;
  const std::string broken = fuzz::CheckPlot(*run.plot, false, summary);
  FUZZ_CHECK(broken.empty(), broken);
  return 0;
}
