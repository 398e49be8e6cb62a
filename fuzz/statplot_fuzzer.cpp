// Fuzz target: the whole evaluation of statplot, from the bytes of a statistics file to the
// bytes of the plot file, on in-memory devices (no disk, no pauses). Whatever the bytes, the
// run must end in one of the outcomes the program allows, and the plot file must hold only
// well-formed instruction lines of the plot format.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/plot_check.h"
#include "platform/fakes/fake_devices.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "statplot/curves.h"
#include "statplot/statistics_file.h"
#include "statplot/statplot.h"

namespace {

constexpr char kPlotName[] = "plot.plt";

struct Devices {
  platform::fake::FakeProcess process;
  platform::fake::FakeConsole console;
  platform::fake::FakeClock clock;
  platform::fake::FakeDate date;
  platform::fake::FakeSpeaker speaker{clock};
  platform::fake::FakeBios bios;
  platform::fake::FakeFileSystem files;
};

bool HasRow(const std::vector<std::string>& rows, std::string_view start) {
  for (const std::string& row : rows) {
    if (row.substr(0, start.size()) == start) return true;
  }
  return false;
}

std::string Screen(const std::vector<std::string>& rows) {
  std::string all;
  for (const std::string& row : rows) all += row + "\n";
  return all;
}

// Records a page holds at this step width: PlotY starts at 401 and a page is full above 10865.
std::int64_t RecordsPerPage(Word step_width) { return 10464 / (step_width + 1) + 1; }

void CheckCompletedPlot(const std::string& plot, const std::vector<std::string>& rows) {
  fuzz::PlotSummary summary;
  const std::string broken = fuzz::CheckPlot(plot, true, summary);
  FUZZ_CHECK(broken.empty(), broken);
  const LongInt count = statplot::RecordCount;
  const LongInt drawn = statplot::RecordsDrawn;
  FUZZ_CHECK(count >= 1 && drawn >= 1 && drawn <= count,
             std::to_string(drawn) + " of " + std::to_string(count));
  FUZZ_CHECK(statplot::StepWidth == statplot::StepWidthFor(count), "step width");
  FUZZ_CHECK(HasRow(rows, "Schrittweite = " + std::to_string(statplot::StepWidth)), Screen(rows));
  // One InitPlotter per page: a page break after every full page, and always a last page.
  const std::int64_t pages = drawn / RecordsPerPage(statplot::StepWidth) + 1;
  FUZZ_CHECK(summary.pages == pages,
             std::to_string(summary.pages) + " pages, expected " + std::to_string(pages));
  // The progress row ends with the last percentage.
  const auto percent = static_cast<std::int64_t>(
      std::round(static_cast<double>(drawn) * (100.0 / static_cast<double>(count))));
  const std::string progress =
      platform::Cp437("Auswertung läuft") + "  " + platform::FormatField(percent, 3) + "%";
  FUZZ_CHECK(HasRow(rows, progress), Screen(rows));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Devices devices;
  // Fresh devices at the same addresses, so nothing a halted run left behind points elsewhere.
  devices.console = platform::fake::FakeConsole();
  devices.clock = platform::fake::FakeClock();
  devices.speaker.events.clear();
  devices.files = platform::fake::FakeFileSystem();
  platform::Install(devices.process);
  platform::Install(devices.console);
  platform::Install(devices.clock);
  platform::Install(devices.date);
  platform::Install(devices.speaker);
  platform::Install(devices.bios);
  platform::Install(devices.files);

  devices.files.Put(std::string(statplot::kStatisticsFileName),
                    std::string(reinterpret_cast<const char*>(data), size));

  int halted_with = 0;
  try {
    statplot::EvaluateStatistics(kPlotName);
  } catch (const platform::fake::Halted& halted) {
    halted_with = halted.exit_code;
  }

  const std::vector<std::string> rows = devices.console.Rows();
  const auto plot = devices.files.Get(kPlotName);
  FUZZ_CHECK(plot.has_value(), "the plot file was not created");
  FUZZ_CHECK(devices.files.Get(std::string(statplot::kStatisticsFileName)) ==
                 std::string(reinterpret_cast<const char*>(data), size),
             "the statistics file was changed");
  FUZZ_CHECK(devices.clock.sleeps_ms.empty(), "the evaluation paused");
  FUZZ_CHECK(devices.speaker.events.empty(), "the evaluation made a sound");
  FUZZ_CHECK(HasRow(rows, "Schreibe in Datei plot.plt"), Screen(rows));
  FUZZ_CHECK(!HasRow(rows, platform::Cp437("FEHLER beim Öffnen der Statistik-Datei")), Screen(rows));

  if (halted_with == 0) {
    if (HasRow(rows, "FEHLER beim Einlesen der Daten")) {
      FUZZ_CHECK(plot->empty(), "a plot after a wrong line 3");
      FUZZ_CHECK(!HasRow(rows, "Schrittweite = "), Screen(rows));
    } else {
      CheckCompletedPlot(*plot, rows);
    }
    return 0;
  }

  // The runtime error paths: a malformed number, or a value out of range.
  FUZZ_CHECK(halted_with == 106 || halted_with == 201, "halted with " + std::to_string(halted_with));
  FUZZ_CHECK(HasRow(rows, "Runtime error " + std::to_string(halted_with) + " at "), Screen(rows));
  if (halted_with == 106 || !HasRow(rows, "Schrittweite = ")) {
    // Every token the plotting pass reads, the counting pass has read before.
    FUZZ_CHECK(plot->empty(), "a plot before the counting pass ended");
    return 0;
  }
  // A reading far below zero in the plotting pass: the file keeps the buffers written out.
  FUZZ_CHECK(plot->size() % platform::TextFile::kWriteBufferSize == 0,
             "a plot of " + std::to_string(plot->size()) + " bytes after a runtime error");
  fuzz::PlotSummary summary;
  const std::string broken = fuzz::CheckPlot(*plot, false, summary);
  FUZZ_CHECK(broken.empty(), broken);
  return 0;
}
