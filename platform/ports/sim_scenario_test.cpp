/*
 * Checks scenarios from text to playback: parsing and formatting, error messages, values over
 * time, and loading from disk. The playback tests move a fake clock by hand and call AtWrite once
 * for each simulated port write, so the order of clock changes and calls decides every expected
 * value. The file tests work in a scratch directory and also cover paths that are not regular
 * files. The last one compares the heap held by a large scenario with the size of its file.
 */
#include "platform/ports/sim_scenario.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's own count of the heap (its allocator replaces the C library's).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "platform/fakes/fake_devices.h"
#include "testing/scratch_directory.h"

namespace platform {
namespace {

constexpr std::uint32_t kOpen = AdapterInputs::kOpen;

TEST(SimScenarioTest, ParsesTimesAxesListsOpenInputsAndButtons) {
  Scenario scenario;
  std::string error;
  // The text mixes tabs, repeated blanks, a "\r\n" ending, an indented comment and a line of
  // blanks only, so the count of two lines below shows that the others were skipped.
  ASSERT_TRUE(ParseScenario("# a comment\n"
                            "\n"
                            "0 100 200 open 579 0000\r\n"
                            "   \t\n"
                            "  # indented comment\n"
                            "1500\t300,349  0,65535 open,7 1 1010\n",
                            scenario, error))
      << error;
  ASSERT_EQ(scenario.size(), 2u);
  // Copies the span into a vector, because std::span has no equality operator.
  const auto axis = [&](std::size_t line, std::size_t n) {
    const auto values = scenario.Axis(line, n);
    return std::vector<std::uint32_t>(values.begin(), values.end());
  };
  EXPECT_EQ(scenario.TimeMs(0), 0u);
  EXPECT_EQ(axis(0, 0), std::vector<std::uint32_t>{100});
  EXPECT_EQ(axis(0, 2), std::vector<std::uint32_t>{kOpen});
  EXPECT_EQ(scenario.Pressed(0), (std::array<bool, 4>{false, false, false, false}));
  EXPECT_EQ(scenario.TimeMs(1), 1500u);
  EXPECT_EQ(axis(1, 0), (std::vector<std::uint32_t>{300, 349}));
  EXPECT_EQ(axis(1, 1), (std::vector<std::uint32_t>{0, 65535}));
  EXPECT_EQ(axis(1, 2), (std::vector<std::uint32_t>{kOpen, 7}));
  EXPECT_EQ(axis(1, 3), std::vector<std::uint32_t>{1});
  EXPECT_EQ(scenario.Pressed(1), (std::array<bool, 4>{true, false, true, false}));
  // Formatting does not give back the input: comments and empty lines are gone and each separator
  // is one space.
  EXPECT_EQ(scenario.Format(),
            "0 100 200 open 579 0000\n1500 300,349 0,65535 open,7 1 1010\n");
}

TEST(SimScenarioTest, AMalformedLineIsAnErrorWithItsLineNumber) {
  const struct { const char* text; const char* error; } kCases[] = {
      {"0 1 2 3 4\n", "line 1: expected 6 fields"},
      {"# c\n0 1 2 3 4 0000 extra\n", "line 2: expected 6 fields"},
      {"x 1 2 3 4 0000\n", "line 1: TIME 'x'"},
      {"-5 1 2 3 4 0000\n", "line 1: TIME '-5'"},
      {"0 65536 2 3 4 0000\n", "line 1: axis value '65536'"},
      {"0 1 -2 3 4 0000\n", "line 1: axis value '-2'"},
      {"0 1 2 3,,4 4 0000\n", "line 1: axis value ''"},
      {"0 1 2 3 4, 0000\n", "line 1: axis value ''"},
      {"0 1 2 OPEN 4 0000\n", "line 1: axis value 'OPEN'"},
      {"0 1 2 3 4 000\n", "line 1: BUTTONS '000'"},
      {"0 1 2 3 4 0020\n", "line 1: BUTTONS '0020'"},
      {"10 1 2 3 4 0000\n\n5 1 2 3 4 0000\n", "line 3: TIME 5 is earlier"},
      {"99999999999999999999 1 2 3 4 0000\n", "line 1: TIME"},
      {"", "the scenario has no line"},
      {"# only comments\n\n", "line 2: the scenario has no line"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Scenario scenario;
    std::string error;
    EXPECT_FALSE(ParseScenario(c.text, scenario, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

class ScenarioPlaybackTest : public fake::FakeDevicesTest {
 protected:
  // EXPECT_TRUE is used because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  ScenarioInputs Play(const char* text) {
    Scenario scenario;
    std::string error;
    EXPECT_TRUE(ParseScenario(text, scenario, error)) << error;
    return ScenarioInputs(std::move(scenario));
  }
};

TEST_F(ScenarioPlaybackTest, EachLineHoldsFromItsTimeUntilTheNextLinesTime) {
  // Set before Begin, which takes the current time as zero; the line at 100 is then due at 5100 on
  // the clock.
  clock_.now_ms = 5000;  // the program's start
  ScenarioInputs inputs = Play("100 10 20 30 40 1000\n300 11 21 31 41 0001\n");
  inputs.Begin();
  // The times lie on both sides of each change, 99 and 100, then 299 and 300. They must stay in
  // rising order, since playback only moves forward.
  const struct { std::uint64_t at_ms; std::uint32_t axis1; bool button1, button4; } kCases[] = {
      {0, kOpen, false, false},  // before the first line nothing is connected
      {99, kOpen, false, false},  {100, 10, true, false}, {299, 10, true, false},
      {300, 11, false, true},     {100000, 11, false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.at_ms);
    clock_.now_ms = 5000 + c.at_ms;
    const AdapterInputs::State state = inputs.AtWrite();
    EXPECT_EQ(state.timer_reads[0], c.axis1);
    EXPECT_EQ(state.pressed[0], c.button1);
    EXPECT_EQ(state.pressed[3], c.button4);
  }
}

TEST_F(ScenarioPlaybackTest, ListsAdvanceAtEveryWriteAndStartAgainWithANewLine) {
  // Begin is not called, so the first write starts the time.
  ScenarioInputs inputs = Play("0 1,2,3 5 open,9 7,8 0000\n50 4,5 5 5 5 0000\n");
  const std::uint32_t kAxis1[] = {1, 2, 3, 1, 2};
  // Axis 3 repeats after two writes while axis 1 repeats after three, although both follow the
  // same count of writes.
  const std::uint32_t kAxis3[] = {kOpen, 9, kOpen, 9, kOpen};
  for (int write = 0; write < 5; ++write) {
    SCOPED_TRACE(write);
    const AdapterInputs::State state = inputs.AtWrite();
    EXPECT_EQ(state.timer_reads[0], kAxis1[write]);
    EXPECT_EQ(state.timer_reads[1], 5u);
    EXPECT_EQ(state.timer_reads[2], kAxis3[write]);
  }
  // The next write is the first under the second line and also comes 50 ms after the previous one;
  // either is enough to start the list again.
  clock_.now_ms = 50;
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 4u);
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 5u);
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 4u);
}

// A burst of writes that came late meets its list from the start all the same.
TEST_F(ScenarioPlaybackTest, ListsStartAgainWithEachBurstOfWrites) {
  ScenarioInputs inputs = Play("0 1,2,3 5 5 5 0000\n");
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 1u);
  // A pause of 49 ms is one short of the limit, so the list goes on to its second value.
  clock_.now_ms = kBurstPauseMs - 1;  // the same burst
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 2u);
  // The clock now reads 99, exactly 50 ms after the last write at 49, and a pause equal to the
  // limit already counts.
  clock_.now_ms += kBurstPauseMs;  // the next
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 1u);
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 2u);
}

TEST_F(ScenarioPlaybackTest, ALongPauseSkipsTheLinesItPassed) {
  ScenarioInputs inputs = Play("0 1 1 1 1 0000\n10 2 2 2 2 0000\n20 3 3 3 3 0000\n");
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 1u);
  // The lines at 10 and 20 are both due by now; the one at 10 is passed over without any write
  // having seen it.
  clock_.now_ms = 25;
  EXPECT_EQ(inputs.AtWrite().timer_reads[0], 3u);
}

TEST(SimScenarioFileTest, LoadingNamesTheFileAndTheReason) {
  Scenario scenario;
  std::string error;
  EXPECT_FALSE(LoadScenario("/nonexistent/dir/x.sim", scenario, error));
  EXPECT_EQ(error, "/nonexistent/dir/x.sim: No such file or directory");

  const harness::ScratchDirectory scratch;
  const std::string path = scratch.File("scenario.sim");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << "0 1 2 3 4 0000\nbroken\n";
  EXPECT_FALSE(LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": line 2: expected 6 fields (TIME A1 A2 A3 A4 BUTTONS), found 1");
  // Opening the same path again empties it first, so the broken line is gone. The `scenario` and
  // `error` left by the failed load are reused on purpose of showing that a later load still
  // succeeds.
  std::ofstream(path) << "0 1 2 3 4 0000\n";
  EXPECT_TRUE(LoadScenario(path, scenario, error)) << error;
}

TEST(SimScenarioFileTest, AFifoOrADirectoryIsRefusedWithoutWaitingForAWriter) {
  const harness::ScratchDirectory scratch;
  const std::string fifo = scratch.File("scenario.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  Scenario scenario;
  std::string error;
  EXPECT_FALSE(LoadScenario(fifo, scenario, error));  // no writer: a blocking open never returns
  EXPECT_EQ(error, fifo + ": not a regular file");

  // A directory must get the same message as the FIFO, not the system's text for a failed read.
  EXPECT_FALSE(LoadScenario("/", scenario, error));
  EXPECT_EQ(error, "/: not a regular file");
}

// Bytes the heap holds for the program now.
std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

TEST(SimScenarioFileTest, AScenarioOfManyShortLinesTakesAboutAsMuchMemoryAsItsFile) {
  const harness::ScratchDirectory scratch;
  const std::string path = scratch.File("big.sim");
  std::size_t file_size = 0;
  {
    // The inner block closes the file and frees `text` before the first heap reading, which would
    // otherwise include the text.
    std::ofstream out(path);
    std::string text;
    for (int line = 0; line < 300000; ++line) {
      // A hundred lines share each time, from 0 to 2999, which the parser allows. Every tenth line
      // has a list, so the list storage is part of the measurement.
      text += std::to_string(line / 100) + " 1 2 3 " + (line % 10 == 0 ? "4,5" : "4") + " 0000\n";
    }
    out << text;
    file_size = text.size();
  }
  const std::size_t before = HeapInUse();
  {
    Scenario scenario;
    std::string error;
    ASSERT_TRUE(LoadScenario(path, scenario, error)) << error;
    ASSERT_EQ(scenario.size(), 300000u);
    // 299990 is a multiple of 10, so this line near the end must have kept both values of "4,5".
    EXPECT_EQ(scenario.Axis(299990, 3).size(), 2u);
    const std::size_t held = HeapInUse() - before;
    // A line takes 8 bytes for its time, 16 for its axes and 1 for its buttons, plus 12 for each
    // list, so about 26 on average against about 18 in the file. The factor 3 leaves room for the
    // spare capacity of growing vectors.
    EXPECT_LT(held, 3 * file_size) << held << " bytes for a file of " << file_size;
  }
}

}  // namespace
}  // namespace platform
