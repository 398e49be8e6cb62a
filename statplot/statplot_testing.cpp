// The fixture of statplot's unit tests.
#include "statplot/statplot_testing.h"

#include <fstream>
#include <sstream>

#include "hpgl/hpgl.h"
#include "statplot/statistics_file.h"
#include "statplot/statplot.h"

namespace statplot::testing {

// The status is taken before and after closing, so that neither an error the test left behind nor
// one from this Close reaches the next test.
void StatplotTest::TearDown() {
  // The plot file outlives the test; close it while its fake file system is still there.
  hpgl::PlotFile.TakeStatus();
  hpgl::PlotFile.Close();
  hpgl::PlotFile.TakeStatus();
}

void StatplotTest::PutLog(std::string bytes) {
  files_.Put(std::string(kStatisticsFileName), std::move(bytes));
}

std::string StatplotTest::PlotBytes() const { return files_.Get(kPlotName).value_or("<none>"); }

// A halt's exit code comes back without an offset, so tests compare with plain codes such as 101.
int StatplotTest::Evaluate(const std::string& plot_name) {
  try {
    return EvaluateStatistics(plot_name);
  } catch (const platform::fake::Halted& halted) {
    return halted.exit_code;
  }
}

void StatplotTest::CreatePlotFile() {
  hpgl::PlotFile.Assign(kPlotName);
  hpgl::PlotFile.Rewrite();
  ASSERT_EQ(hpgl::PlotFile.TakeStatus(), 0);
}

// Closing comes first because it writes out what is still held back. EXPECT is used since ASSERT
// needs a function returning void.
std::string StatplotTest::ClosePlot() {
  hpgl::PlotFile.Close();
  EXPECT_EQ(hpgl::PlotFile.TakeStatus(), 0);
  return PlotBytes();
}

// A missing file is recorded as a test failure and read as empty; the caller goes on.
std::string ReadTestData(std::string_view name) {
  const std::string path = std::string(STATPLOT_TESTDATA_DIR) + "/" + std::string(name);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "missing test data " << path;
    return {};
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Matches don't overlap: "aa" is found twice in "aaaa". The needle must not be empty, or the
// search would not advance.
std::size_t Count(std::string_view haystack, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace statplot::testing
