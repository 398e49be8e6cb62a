/*
 * Runs the monitor's drawing and its key loop against a fake adapter, console and clock, then
 * compares what they recorded. A test sets the inputs, calls WriteMonitorScreen or RunMonitor, and
 * reads back the console's rows, cursor, transcript and counters. Expected rows are one-byte code
 * page 437 text, so a string index is a column less one, while Screen() gives the same picture in
 * UTF-8.
 */
#include "portmon/monitor_screen.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_devices.h"
#include "platform/fakes/fake_ports.h"
#include "platform/text.h"

namespace portmon {
namespace {

using platform::AdapterInputs;
using platform::fake::SetInputs;

const std::string kRule(63, '\xC4');
const std::string kBar = "\xB3";

class MonitorScreenTest : public platform::fake::FakeDevicesTest {
 protected:
  // The base has built devices_ and adapter_ exists by the time this body runs; the port is set
  // before Install, so the code under test reads this adapter.
  MonitorScreenTest() {
    devices_.ports = &adapter_.port();
    platform::Install(devices_);
  }
  SetInputs& inputs() { return adapter_.inputs(); }
  platform::fake::FakeAdapter adapter_;
};

TEST_F(MonitorScreenTest, SevenRowsWithAllButtonsReleased) {
  // The open axis 4 reads as 450 in the expected row. Values are right-aligned in four places, so
  // 7 gets three blanks.
  inputs().SetAxes(300, 1234, 7, AdapterInputs::kOpen);
  WriteMonitorScreen();
  EXPECT_EQ(console_.Rows(), (std::vector<std::string>{
                                 kRule,
                                 "Joy1 :  300 " + kBar + "   Joy2 : 1234 " + kBar +
                                     "   Joy3 :    7 " + kBar + "   Joy4 :  450",
                                 kRule,
                                 std::string(23, ' ') + "FALSE",
                                 std::string(17, ' ') + "FALSE" + std::string(7, ' ') + "FALSE",
                                 std::string(23, ' ') + "FALSE",
                                 kRule,
                                 "",
                             }));
  EXPECT_EQ(console_.CurrentRow(), 8);
  EXPECT_EQ(console_.Column(), 1);
  EXPECT_EQ(console_.Screen().substr(0, 3), "─");  // shown as box drawing in UTF-8
}

TEST_F(MonitorScreenTest, ButtonWordsFormACrossAndTrueShiftsButtonOneLeft) {
  inputs().SetAxes(0, 0, 0, 0);
  // The arguments run from button 1 to button 4, while the screen puts 3 on top, 2 left, 1 right
  // and 4 at the bottom.
  inputs().SetButtons(false, true, false, false);  // only button 2 held
  WriteMonitorScreen();
  std::vector<std::string> rows = console_.Rows();
  EXPECT_EQ(rows[4], std::string(17, ' ') + "TRUE" + std::string(7, ' ') + "FALSE");
  // The gap of seven blanks follows button 2's word, so that word's length moves button 1: 17 + 4
  // + 7 = 28 after TRUE, 17 + 5 + 7 = 29 after FALSE.
  EXPECT_EQ(rows[4].find("FALSE"), 28u);  // column 29

  // The opposite of the first state, so both middle words change.
  inputs().SetButtons(true, false, true, true);
  WriteMonitorScreen();
  rows = console_.Rows();
  EXPECT_EQ(rows[3], std::string(23, ' ') + "TRUE");
  EXPECT_EQ(rows[4], std::string(17, ' ') + "FALSE" + std::string(7, ' ') + "TRUE");
  EXPECT_EQ(rows[4].find("TRUE"), 29u);  // column 30
  EXPECT_EQ(rows[5], std::string(23, ' ') + "TRUE");
}

TEST_F(MonitorScreenTest, ReadingsOfFiveDigitsWidenRowTwoToSixtyThreeColumns) {
  // Four-digit readings make a row of 59 columns; a fifth digit is not cut off but adds one column
  // per axis, which gives the 63 of the rule.
  inputs().SetAxes(12345, 10000, 20000, 10001);
  WriteMonitorScreen();
  const std::string row = console_.Rows()[1];
  EXPECT_EQ(row, "Joy1 : 12345 " + kBar + "   Joy2 : 10000 " + kBar + "   Joy3 : 20000 " + kBar +
                     "   Joy4 : 10001");
  EXPECT_EQ(row.size(), 63u);
}

TEST_F(MonitorScreenTest, ReadingsAreTakenInTheirOrderAndNothingIsShownWhileTheyAreTaken) {
  // Writes 1 to 8 time the axes, two each; 9 to 12 read the buttons. Each write sets a state
  // that only the reading meant for it shows, so a reading out of order shows elsewhere.
  std::vector<std::size_t> shown_at_write;
  std::vector<std::string> written_at_write;
  inputs().OnWrite([&](SetInputs& in, std::uint64_t write) {
    shown_at_write.push_back(static_cast<std::size_t>(console_.flushes()));
    written_at_write.push_back(console_.Transcript());
    const std::uint64_t n = (write - 1) % 12 + 1;
    // Integer division pairs the writes: 1 and 2 give 100, 3 and 4 give 200, 7 and 8 give 400.
    const auto axis_value = static_cast<std::uint32_t>(((n - 1) / 2 + 1) * 100);
    in.SetAxes(axis_value, axis_value, axis_value, axis_value);
    in.SetButtons(n == 11, n == 10, n == 9, n == 12);  // 3, 2, 1, 4
  });
  WriteMonitorScreen();
  const std::vector<std::string> rows = console_.Rows();
  EXPECT_EQ(rows[1], "Joy1 :  100 " + kBar + "   Joy2 :  200 " + kBar + "   Joy3 :  300 " +
                         kBar + "   Joy4 :  400");
  EXPECT_EQ(rows[3], std::string(23, ' ') + "TRUE");
  EXPECT_EQ(rows[4], std::string(17, ' ') + "TRUE" + std::string(7, ' ') + "TRUE");
  EXPECT_EQ(rows[5], std::string(23, ' ') + "TRUE");
  // Stops here on a wrong count, because front(), back() and the fixed indexes below need all
  // twelve entries.
  ASSERT_EQ(shown_at_write.size(), 12u);
  EXPECT_EQ(shown_at_write.front(), shown_at_write.back())
      << "the console was written out mid-refresh";
  // Each reading is taken right before it is written: the first axis after the clear and the
  // rule, the last button after row 5.
  EXPECT_EQ(console_.Transcript().find("<CLS>"), 0u);
  // The size test comes first because the unsigned subtraction would wrap for a text shorter than
  // its end.
  const auto ends_with = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  EXPECT_TRUE(ends_with(written_at_write[0], kRule + "\nJoy1 : "));
  // Index 6 is write 7, the first of axis 4: its label is out but its value is not.
  EXPECT_TRUE(ends_with(written_at_write[6], "   Joy4 : "));
  EXPECT_TRUE(ends_with(written_at_write[8], kRule + "\n" + std::string(23, ' ')));
  EXPECT_TRUE(ends_with(written_at_write[11], "\n" + std::string(23, ' ')));
  EXPECT_EQ(console_.clears(), 1);
}

TEST_F(MonitorScreenTest, RefreshesUntilAKeyAfterEachPauseAndDropsOneCode) {
  inputs().SetAxes(1, 2, 3, 4);
  // The first two key tests find nothing and the third finds the 0, hence three refreshes.
  console_.keys().PushAfterTests(2, {0, 72});  // Up, pressed during the third refresh
  RunMonitor();
  EXPECT_EQ(console_.clears(), 3);
  EXPECT_EQ(console_.keys().tests(), 3);
  // Per refresh: eight axis readings with their 10 ms, then the 250 ms pause.
  std::vector<std::uint32_t> one_refresh(8, 10);
  // The pause comes last even in the final refresh, since the key is tested after it: 3 times 9
  // sleeps, 27 in all.
  one_refresh.push_back(250);
  std::vector<std::uint32_t> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), one_refresh.begin(), one_refresh.end());
  EXPECT_EQ(clock_.sleeps_ms, expected);
  ASSERT_TRUE(console_.keys().KeyPressed()) << "the scan code is left for the trace";
  EXPECT_EQ(console_.keys().ReadKey(), 72);
}

TEST_F(MonitorScreenTest, AKeyTypedBeforeTheStartEndsAfterTheFirstRefresh) {
  console_.keys().Push({'x'});
  RunMonitor();
  EXPECT_EQ(console_.clears(), 1);
  // Seven drawn rows and the empty one that holds the cursor.
  EXPECT_EQ(console_.Rows().size(), 8u);
  EXPECT_FALSE(console_.keys().KeyPressed());
}

}  // namespace
}  // namespace portmon
