// The statplot evaluation on in-memory devices.
#include "fuzz/statplot_run.h"

#include <cerrno>

#include "platform/fakes/fake_devices.h"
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
  int Create(const std::string& name, std::unique_ptr<platform::WritableFile>& file) override {
    return files_.Create(name, file);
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

struct Devices {
  platform::fake::FakeProcess process;
  platform::fake::FakeConsole console;
  platform::fake::FakeClock clock;
  platform::fake::FakeDate date;
  platform::fake::FakeSpeaker speaker{clock};
  platform::fake::FakeBios bios;
  platform::fake::FakeFileSystem files;
  VanishingFiles vanishing{files};
};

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
  static Devices devices;
  // Fresh devices at the same addresses, so nothing a halted run left behind points elsewhere.
  devices.console = platform::fake::FakeConsole();
  devices.clock = platform::fake::FakeClock();
  devices.speaker.events.clear();
  devices.files = platform::fake::FakeFileSystem();
  devices.vanishing.Reset(faults.vanish_before_second_open);
  platform::Install(devices.process);
  platform::Install(devices.console);
  platform::Install(devices.clock);
  platform::Install(devices.date);
  platform::Install(devices.speaker);
  platform::Install(devices.bios);
  platform::Install(devices.vanishing);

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

}  // namespace fuzz
