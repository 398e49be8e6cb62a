/*
 * Runs the graphics procedures against a fake device and checks both what callers see, the status
 * and the in-out driver and mode, and what reaches the device, its pixels and its open and close
 * calls. The status is held between calls and cleared by taking it, so the order of the checks
 * matters.
 */
#include "platform/graphics/graphics.h"

#include <gtest/gtest.h>

#include "platform/devices.h"
#include "platform/fakes/fake_graphics.h"

namespace platform {
namespace {

// The fake is declared before the installation that points to it, so it is constructed first and
// destroyed last.
class GraphicsTest : public testing::Test {
 protected:
  fake::FakeGraphics graphics_;
  ScopedDevices installed_{Devices{.graphics = &graphics_}};
};

TEST_F(GraphicsTest, DetectionOpensTheScreenAndTheStatusIsTakenOnce) {
  Integer driver = kDetectGraphics;
  // A value other than kMode640x480, so the check below proves that the start wrote it.
  Integer mode = -7;
  StartGraphics(driver, mode, "");
  EXPECT_EQ(driver, kWindowDriver);
  EXPECT_EQ(mode, kMode640x480);
  EXPECT_EQ(TakeGraphicsStatus(), kGraphicsOk);
  EXPECT_TRUE(graphics_.is_open);

  SetDrawColour(6);
  GraphicsLine(1, 0, 1, 2);
  PutDot(2, 2, 200);  // passed unchanged; the window shows it modulo 16
  GraphicsLine(3, 0, 3, 0);
  EXPECT_EQ(graphics_.screen().At(1, 2), 6);
  EXPECT_EQ(graphics_.screen().At(2, 2), 200);
  EXPECT_EQ(graphics_.screen().At(3, 0), 6) << "a dot leaves the drawing colour alone";
  StopGraphics();
  EXPECT_EQ(graphics_.calls, (std::vector<std::string>{"open", "close"}));
}

TEST_F(GraphicsTest, AFailedStartKeepsItsStatusUntilTakenAndDrawingDoesNothing) {
  graphics_.FailOpen(kGraphicsNoDisplay, "no DISPLAY");
  Integer driver = kDetectGraphics;
  Integer mode = 0;
  StartGraphics(driver, mode, "");
  EXPECT_EQ(driver, kGraphicsNoDisplay);
  // Kept in a variable because the next take returns kGraphicsOk, while the message is asked for
  // afterwards.
  const Integer status = TakeGraphicsStatus();
  EXPECT_EQ(status, kGraphicsNoDisplay);
  EXPECT_EQ(TakeGraphicsStatus(), kGraphicsOk) << "taking the status resets it";
  EXPECT_EQ(GraphicsMessage(status), "No display for the graphics window (no DISPLAY)");
  PutDot(0, 0, 5);
  EXPECT_EQ(graphics_.screen().At(0, 0), 0);
  EXPECT_EQ(TakeGraphicsStatus(), kGraphicsNotStarted);
}

TEST_F(GraphicsTest, OnlyDetectionIsASupportedDriverSelection) {
  Integer driver = 9;
  Integer mode = 0;
  StartGraphics(driver, mode, "");
  EXPECT_EQ(TakeGraphicsStatus(), kGraphicsUnsupported);
  // The selection is refused before the device's Open is reached.
  EXPECT_TRUE(graphics_.calls.empty());
}

}  // namespace
}  // namespace platform
