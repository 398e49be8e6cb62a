/*
 * Checks the terminal line for given numbers, and a whole run off a terminal by the exact text
 * left in a string stream. In that run the test plays the sender: it moves the position variable
 * between calls, while the clock stands still at 0.
 */
#include "hpglsend/progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hpglsend {
namespace {

// The time left comes from the bytes still to go: (320000 - 45678) / 960 is about 285.8 s, shown
// as 4:46.
TEST(ProgressTest, TheTerminalLineShowsWhatIsKnown) {
  const struct {
    std::uint64_t sent, total;
    double rate;
    std::string_view line;
  } kCases[] = {
      {45678, 320000, 960, "p.plt: 45678 of 320000 bytes (14 %), 960 B/s, 4:46 left, "
                           "instruction 2345, page 1"},
      {320000, 320000, 959.6, "p.plt: 320000 of 320000 bytes (100 %), 960 B/s, "
                              "instruction 2345, page 1"},
      {10, 7200010, 1000, "p.plt: 10 of 7200010 bytes (0 %), 1000 B/s, 2:00:00 left, "
                          "instruction 2345, page 1"},
      {45678, 0, 960, "p.plt: 45678 bytes, 960 B/s, instruction 2345, page 1"},  // a pipe
      {0, 1000, 0, "p.plt: 0 of 1000 bytes (0 %), instruction 2345, page 1"},    // no rate yet
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ProgressLine("p.plt", c.sent, c.total, c.rate, 2345, 1), c.line);
  }
}

TEST(ProgressTest, OffATerminalThereIsOneLinePerPageAndOnePerPause) {
  std::ostringstream err;
  std::uint64_t position = 0;
  Progress progress(err, false, 1000, [&] { return position; }, [] { return 0u; });
  progress.At("p.plt", 1, 1);
  position = 400;
  progress.OnWritten();
  progress.PageSent(1, 1, 17);
  progress.OnPause("paper lever raised");
  progress.OnResume();
  position = 1000;
  // The bytes are counted from the end of the page before: 1000 - 400 gives 600.
  progress.PageSent(2, 18, 30);
  progress.Close();
  EXPECT_EQ(err.str(),
            "hpglsend: page 1 sent: instructions 1 to 17, 400 bytes\n"
            "hpglsend: paused: paper lever raised\n"
            "hpglsend: going on\n"
            "hpglsend: page 2 sent: instructions 18 to 30, 600 bytes\n");
}

}  // namespace
}  // namespace hpglsend
