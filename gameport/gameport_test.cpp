/*
 * Drives the raw axis and button reads on a scripted port, and the start-up step on a fake console
 * and clock. Port traffic and waits are checked along with the results, because an axis count is
 * itself a number of port reads.
 */
#include "gameport/gameport.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_devices.h"
#include "platform/fakes/fake_ports.h"

namespace gameport {
namespace {

class GamePortTest : public platform::fake::FakeDevicesTest {
 protected:
  GamePortTest() {
    devices_.ports = &port_;
    platform::Install(devices_);
  }
  platform::fake::ScriptedPort port_;
};

TEST_F(GamePortTest, RawCountIsThePassesBeforeTheFirstReadOfZeroCappedAt65535) {
  // The count is one less than the read that first finds the bit 0: after 1000 passes the counter
  // is 64536, and 65535 - 64536 = 999. Pass 65536 brings the counter back to 0 and ends the loop
  // whatever the bit says.
  const struct { std::uint32_t first_zero_read; Word count; std::uint32_t reads; } kCases[] = {
      {1, 0, 1},           {2, 1, 2},           {1000, 999, 1000},
      {65535, 65534, 65535}, {65536, 65535, 65536}, {65537, 65535, 65536},  // never reads 0
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.first_zero_read);
    // Assigned in place, so the pointer in devices_ still refers to this port.
    port_ = {};
    clock_.sleeps_ms.clear();
    port_.ClearBitsFromRead(0x01, c.first_zero_read);
    EXPECT_EQ(JoyAxisRaw1(), c.count);
    EXPECT_EQ(port_.reads_before_first_write(), 0u);
    EXPECT_EQ(port_.reads_per_write(), std::vector<std::uint32_t>{c.reads});
    EXPECT_EQ(clock_.sleeps_ms, std::vector<std::uint32_t>{10});
  }
}

TEST_F(GamePortTest, EachAxisLooksOnlyAtItsOwnBit) {
  Word (*const kAxes[4])() = {JoyAxisRaw1, JoyAxisRaw2, JoyAxisRaw3, JoyAxisRaw4};
  for (unsigned bit = 0; bit < 4; ++bit) {
    SCOPED_TRACE(bit);
    port_.AlwaysRead(static_cast<Byte>(0xFF & ~(1u << bit)));  // 0xFB for axis 3
    for (unsigned axis = 0; axis < 4; ++axis) {
      // The other three bits stay 1, so those axes run to the cap.
      EXPECT_EQ(kAxes[axis](), axis == bit ? 0 : 65535);
    }
  }
  EXPECT_EQ(port_.foreign_accesses(), 0);
}

TEST_F(GamePortTest, AButtonReadsOnceAfterOneWriteAndIsPressedWhileItsBitIsZero) {
  bool (*const kButtons[4])() = {JoyButton1, JoyButton2, JoyButton3, JoyButton4};
  // 0xB0 clears bit 6, which is button 3, and also the four axis bits, which must not count as
  // presses.
  const struct { Byte byte; bool pressed[4]; } kCases[] = {
      {0xEF, {true, false, false, false}}, {0x00, {true, true, true, true}},
      {0xFF, {false, false, false, false}}, {0x7F, {false, false, false, true}},
      {0xB0, {false, false, true, false}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    port_ = {};
    port_.AlwaysRead(c.byte);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(kButtons[n](), c.pressed[n]) << "button " << n + 1;
    EXPECT_EQ(port_.reads_per_write(), (std::vector<std::uint32_t>{1, 1, 1, 1}));
  }
  EXPECT_TRUE(clock_.sleeps_ms.empty());
}

TEST_F(GamePortTest, StartUpPrintsOneLineAndWaitsOneSecondWithoutTouchingThePort) {
  StartUp();
  EXPECT_EQ(console_.Transcript(), "Joystick Unit, Version 1.10\n");
  EXPECT_EQ(clock_.sleeps_ms, std::vector<std::uint32_t>{1000});
  EXPECT_EQ(port_.reads(), 0u);
  EXPECT_EQ(port_.writes(), 0u);
}

TEST_F(GamePortTest, AFailingConsoleEndsTheStartUpWithTheRuntimeError) {
  // The halt must carry the same number the console write failed with.
  console_.FailWrites(5);
  EXPECT_HALTS_WITH(StartUp(), 5);
}

}  // namespace
}  // namespace gameport
