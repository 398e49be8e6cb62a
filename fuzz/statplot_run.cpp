// The statplot evaluation on in-memory devices, and the checks of its outcome.
#include "fuzz/statplot_run.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <optional>

#include "fuzz/fuzz_check.h"
#include "fuzz/plot_check.h"
#include "platform/console/console.h"
#include "platform/fakes/fake_devices.h"
#include "platform/files/text_file.h"
#include "platform/text.h"
#include "statplot/curves.h"
#include "statplot/statistics_file.h"
#include "statplot/statplot.h"

namespace fuzz {
namespace {

// Forwards to the in-memory files, and takes the statistics file away before its second opening.
class VanishingFiles : public platform::FileSystem {
 public:
  explicit VanishingFiles(platform::fake::FakeFileSystem& files) : files_(files) {}
  int Open(const std::string& name, std::unique_ptr<platform::ReadableFile>& file) override {
    if (name == statplot::kStatisticsFileName && ++opens_ == 2 && vanish) files_.Remove(name);
    return files_.Open(name, file);
  }
  int Create(const std::string& name, std::unique_ptr<platform::WritableFile>& file,
             platform::Emptying emptying) override {
    return files_.Create(name, file, emptying);
  }
  bool SameFile(const std::string& a, const std::string& b) override { return files_.SameFile(a, b); }
  void Reset(bool vanish_on_second_open) {
    opens_ = 0;
    vanish = vanish_on_second_open;
  }

 private:
  platform::fake::FakeFileSystem& files_;
  int opens_ = 0;
  bool vanish = false;
};

// The fake set, its files reached through VanishingFiles.
struct RunDevices {
  platform::fake::FakeDevices fakes;
  VanishingFiles vanishing{fakes.files};
};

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

bool StatplotRun::HasRow(std::string_view start) const {
  for (const std::string& row : rows) {
    if (row.substr(0, start.size()) == start) return true;
  }
  return false;
}

std::string StatplotRun::Screen() const {
  std::string all;
  for (const std::string& row : rows) all += row + "\n";
  return all;
}

StatplotRun RunStatplot(std::string_view bytes, const StatplotFaults& faults) {
  static std::optional<RunDevices> run_devices;
  // Fresh devices at the same addresses, so nothing a halted run left behind points elsewhere.
  run_devices.emplace();
  platform::fake::FakeDevices& devices = run_devices->fakes;
  run_devices->vanishing.Reset(faults.vanish_before_second_open);
  platform::Devices set = devices.Set();
  set.files = &run_devices->vanishing;
  const platform::ScopedDevices installed(set);

  const std::string name(statplot::kStatisticsFileName);
  devices.files.Put(name, std::string(bytes));
  if (faults.disk_space) devices.files.FillDiskAfter(*faults.disk_space);
  if (faults.read_error_at) devices.files.FailReadAfter(name, *faults.read_error_at, EIO);
  if (faults.close_error != 0) devices.files.FailClose(faults.close_error);

  StatplotRun run;
  try {
    statplot::EvaluateStatistics(kPlotName);
  } catch (const platform::fake::Halted& halted) {
    run.halted_with = halted.exit_code;
  }
  run.plot = devices.files.Get(kPlotName);
  run.rows = devices.console.Rows();
  const auto left = devices.files.Get(name);
  run.statistics_file_unchanged = !left || *left == bytes;
  run.paused = !devices.clock.sleeps_ms.empty();
  run.sounded = !devices.speaker.events.empty();
  run.counting_finished = run.HasRow("Schrittweite = ");
  return run;
}

void CheckOutcome(const StatplotRun& run) {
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
    return;
  }

  // The runtime error paths: a malformed number, or a value out of range.
  FUZZ_CHECK(run.halted_with == 106 || run.halted_with == 201,
             "halted with " + std::to_string(run.halted_with));
  FUZZ_CHECK(run.HasRow("Runtime error " + std::to_string(run.halted_with) + " at "), run.Screen());
  if (run.halted_with == 106 || !run.counting_finished) {
    // Every token the plotting pass reads, the counting pass has read before.
    FUZZ_CHECK(run.plot->empty(), "a plot before the counting pass ended");
    return;
  }
  // A reading far below zero in the plotting pass: the file keeps the buffers written out.
  FUZZ_CHECK(run.plot->size() % platform::TextFile::kWriteBufferSize == 0,
             "a plot of " + std::to_string(run.plot->size()) + " bytes after a runtime error");
  fuzz::PlotSummary summary;
  const std::string broken = fuzz::CheckPlot(*run.plot, false, summary);
  FUZZ_CHECK(broken.empty(), broken);
}

}  // namespace fuzz
