#include "portmon/graphics_trace.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_devices.h"
#include "platform/fakes/fake_graphics.h"
#include "platform/fakes/fake_ports.h"
#include "portmon/monitor_screen.h"

namespace portmon {
namespace {

using platform::AdapterInputs;
using platform::fake::SetInputs;

class GraphicsTraceTest : public platform::fake::FakeDevicesTest {
 protected:
  GraphicsTraceTest() {
    devices_.ports = &adapter_.port();
    devices_.graphics = &graphics_;
    platform::Install(devices_);
    TraceX = 0;
    TraceColour = 5;
  }
  void OpenScreen() {
    Integer driver = platform::kDetectGraphics;
    Integer mode = 0;
    platform::StartGraphics(driver, mode, "");
    ASSERT_EQ(platform::TakeGraphicsStatus(), platform::kGraphicsOk);
  }
  // The rows of column x that hold something other than the background, as row -> colour.
  std::vector<std::pair<int, int>> Dots(int x) const {
    std::vector<std::pair<int, int>> dots;
    for (int y = 0; y < platform::kScreenHeight; ++y) {
      if (graphics_.screen().At(x, y) != 0) dots.emplace_back(y, graphics_.screen().At(x, y));
    }
    return dots;
  }
  SetInputs& inputs() { return adapter_.inputs(); }

  platform::fake::FakeAdapter adapter_;
  platform::fake::FakeGraphics graphics_;
};

using DotList = std::vector<std::pair<int, int>>;

TEST_F(GraphicsTraceTest, AColumnPutsTheFourDotsAndMovesOneToTheRight) {
  OpenScreen();
  inputs().SetAxes(200, 150, 579, 200);
  TraceColumn();
  EXPECT_EQ(Dots(0), (DotList{{50, 2}, {100, 5}, {200, 4}, {479, 3}}));
  EXPECT_EQ(TraceX, 1);
  EXPECT_EQ(TraceColour, 5);
  // Eight axis timings, then buttons 3 and 4 for the colour and once more for the wait.
  EXPECT_EQ(inputs().writes(), 12u);
}

TEST_F(GraphicsTraceTest, DotsOffTheScreenAreLeftOut) {
  OpenScreen();
  inputs().SetAxes(99, 580, 0, 480);  // above the top, below the bottom
  TraceColumn();
  EXPECT_TRUE(Dots(0).empty());
  // Samples of 32743 and 32792 in turn filter to 32792, the largest reading: far below.
  inputs().OnWrite([](SetInputs& in, std::uint64_t write) {
    const std::uint32_t value = write % 2 == 1 ? 32743 : 32792;
    in.SetAxes(value, value, value, value);
  });
  TraceColumn();
  EXPECT_TRUE(Dots(1).empty());
}

TEST_F(GraphicsTraceTest, EachColumnIsErasedBeforeItsDotsAndColumnZeroFollows639) {
  OpenScreen();
  graphics_.Screen().Line(0, 0, 0, 479, 9);  // what an earlier pass left in column 0
  graphics_.Screen().Line(639, 0, 639, 479, 9);
  inputs().SetAxes(300, 300, 300, 300);
  TraceX = 639;
  TraceColumn();
  EXPECT_EQ(Dots(639), (DotList{{200, 3}, {300, 4}}));  // axis 3 drawn over 1 and 2
  EXPECT_EQ(TraceX, 0);
  EXPECT_EQ(graphics_.screen().At(0, 7), 9);
  TraceColumn();
  EXPECT_EQ(Dots(0), (DotList{{200, 3}, {300, 4}}));
  EXPECT_EQ(TraceX, 1);
}

TEST_F(GraphicsTraceTest, ButtonsThreeAndFourStepTheColourOnceAndStopAtTheEnds) {
  OpenScreen();
  inputs().SetAxes(100, 100, 100, 100);
  const struct { Byte before; bool b3, b4; Byte after; } kCases[] = {
      {5, true, false, 6},     {5, false, true, 4},   {255, true, false, 255},
      {0, false, true, 0},     {5, true, true, 5},    {255, true, true, 254},
      {0, true, true, 0},      {5, false, false, 5},    {254, true, false, 255},
      {1, false, true, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int{c.before} << " b3=" << c.b3 << " b4=" << c.b4);
    TraceColour = c.before;
    // Held while the column takes its readings; released during the wait that follows.
    const std::uint64_t start = inputs().writes();
    inputs().OnWrite([&](SetInputs& in, std::uint64_t write) {
      const std::uint64_t n = write - start;
      const bool held = n <= 10 + 40;  // 8 timings, 2 colour reads, then 40 reads of waiting
      in.SetButton(3, c.b3 && held);
      in.SetButton(4, c.b4 && held);
    });
    TraceColumn();
    EXPECT_EQ(TraceColour, c.after);
  }
}

TEST_F(GraphicsTraceTest, AHeldButtonHoldsTheSweepUntilBothReadReleasedInTurn) {
  OpenScreen();
  inputs().SetAxes(100, 100, 100, 100);
  // Button 3 held until write 30; button 4 is pressed again while 3 is still held, and
  // lets go at write 40; the wait ends only once 3 and then 4 have read released.
  inputs().OnWrite([](SetInputs& in, std::uint64_t write) {
    in.SetButton(3, write <= 30);
    in.SetButton(4, write >= 20 && write <= 40);
  });
  TraceColumn();
  EXPECT_EQ(TraceColour, 6);  // button 3 stepped it up once; 4 was not down at step 8
  EXPECT_EQ(inputs().writes(), 42u);  // ... 41: button 3 released, 42: button 4 released
  EXPECT_EQ(TraceX, 1);
}

TEST_F(GraphicsTraceTest, AKeyAlreadyWaitingDrawsColumnZeroOnlyAndEndsWithZero) {
  inputs().SetAxes(250, 250, 250, 250);
  console_.keys().Push({72});  // the scan code of the cursor key that ended the monitor
  EXPECT_EQ(RunGraphicsTrace(), 0);
  EXPECT_EQ(Dots(0), (DotList{{150, 3}, {250, 4}}));
  EXPECT_TRUE(Dots(1).empty());
  EXPECT_FALSE(console_.keys().KeyPressed()) << "the key is read and dropped";
  EXPECT_EQ(graphics_.calls, (std::vector<std::string>{"open", "close"}));
  EXPECT_EQ(console_.Transcript(), "") << "nothing more is written";
}

TEST_F(GraphicsTraceTest, TheSweepRunsUntilTheNextKey) {
  // The first pass reads 100 on every axis, the second 200; the key comes at the 701st test.
  inputs().OnWrite([](SetInputs& in, std::uint64_t write) {
    const std::uint32_t value = write <= std::uint64_t{640} * 12 ? 100 : 200;
    in.SetAxes(value, value, value, value);
  });
  console_.keys().PushAfterTests(700, {'q'});
  TraceX = 123;  // the sweep starts at the left edge whatever came before
  TraceColour = 9;
  EXPECT_EQ(RunGraphicsTrace(), 0);
  EXPECT_EQ(TraceX, 701 - 640);
  // Left of TraceX the current pass, from TraceX on the previous one.
  EXPECT_EQ(Dots(0), (DotList{{100, 3}, {200, 4}}));
  EXPECT_EQ(Dots(60), (DotList{{100, 3}, {200, 4}}));
  EXPECT_EQ(Dots(61), (DotList{{0, 3}, {100, 4}}));
  EXPECT_EQ(Dots(639), (DotList{{0, 3}, {100, 4}}));
}

TEST_F(GraphicsTraceTest, AFailedStartWritesThreeLinesUnderTheMonitorWaitsForAKeyAndEndsWithOne) {
  graphics_.FailOpen(platform::kGraphicsNoDisplay, "no DISPLAY");
  inputs().SetAxes(1, 2, 3, 4);
  console_.keys().Push({'a'});      // typed before: dropped by the key wait
  console_.keys().PushAfterTests(3, {'b'});
  WriteMonitorScreen();
  EXPECT_EQ(RunGraphicsTrace(), 1);
  const std::vector<std::string> rows = console_.Rows();
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[7], "Graphics error:");
  EXPECT_EQ(rows[8], "No display for the graphics window (no DISPLAY)");
  EXPECT_EQ(rows[9], "Program aborted...");
  EXPECT_EQ(console_.clears(), 1) << "the monitor screen stays";
  EXPECT_FALSE(console_.keys().KeyPressed());
  EXPECT_EQ(graphics_.screen().At(0, 0), 0);
}

}  // namespace
}  // namespace portmon
