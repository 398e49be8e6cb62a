// The fixture of statplot's unit tests: the fakes, a statistics file to read, the plot to check.
#pragma once

#include <string>
#include <string_view>

#include "platform/fakes/fake_devices.h"

namespace statplot::testing {

inline constexpr char kPlotName[] = "out.plt";

class StatplotTest : public platform::fake::FakeDevicesTest {
 protected:
  void TearDown() override;

  /// Puts `bytes` as "statistk.vdo".
  void PutLog(std::string bytes);
  /// The plot file's bytes as they stand in the file system now.
  std::string PlotBytes() const;
  /// Runs EvaluateStatistics with `plot_name`: its result (kPlotted, kFailed), or the exit code
  /// of the runtime error that ended it.
  int Evaluate(const std::string& plot_name = kPlotName);
  /// Creates the plot file for tests that call the drawing steps directly.
  void CreatePlotFile();
  /// Writes out and closes the plot file, and returns its bytes.
  std::string ClosePlot();
};

/// A test data file's bytes.
std::string ReadTestData(std::string_view name);

/// How often `needle` occurs in `haystack`.
std::size_t Count(std::string_view haystack, std::string_view needle);

}  // namespace statplot::testing
