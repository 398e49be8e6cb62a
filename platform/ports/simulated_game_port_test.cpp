/*
 * Drives the adapter model through port writes and reads and checks the bytes that come back. A
 * test sets axis lengths or buttons on the fake's inputs, and a write to kGamePort makes the model
 * sample them and restart its read count. Reads of kGamePort then advance one count that the four
 * timers share, whichever bit is being looked at, so the number and order of reads matter.
 */
#include "platform/ports/simulated_game_port.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_ports.h"

namespace platform {
namespace {

using fake::FakeAdapter;

// Reads the port until `mask` reads 0: the number of reads on which it read 1 (capped).
std::uint32_t ReadsWhileSet(PortDevice& port, Byte mask, std::uint32_t cap = 70000) {
  // The read that finds the bit at 0 is used up but not counted: a length of 3 takes four reads
  // and returns 3. At the cap the loop ends without reading again, which is what stops it on an
  // open input.
  std::uint32_t ones = 0;
  while (ones < cap && (port.Read(kGamePort) & mask) != 0) ++ones;
  return ones;
}

TEST(SimulatedGamePortTest, EachTimerBitReadsOneOnItsLengthOfReadsAfterAWrite) {
  FakeAdapter adapter;
  adapter.inputs().SetAxes(0, 1, 349, 65535);
  const struct { Byte mask; std::uint32_t length; } kCases[] = {
      {0x01, 0}, {0x02, 1}, {0x04, 349}, {0x08, 65535}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    // Restarts the shared count. Without it the length 1 case would begin at count 2, left by the
    // length 0 case, and see no ones.
    adapter.port().Write(kGamePort, 0);
    EXPECT_EQ(ReadsWhileSet(adapter.port(), c.mask), c.length);
    // Once run out, a timer stays out until the next write.
    EXPECT_EQ(adapter.port().Read(kGamePort) & c.mask, 0);
  }
}

TEST(SimulatedGamePortTest, AnOpenInputNeverRunsOutAndAWriteRestartsAllTimers) {
  FakeAdapter adapter;
  adapter.inputs().SetAxes(AdapterInputs::kOpen, 3, 3, 3);
  adapter.port().Write(kGamePort, 0x55);
  // These reads also run out the three timers of length 3, which the next check relies on.
  EXPECT_EQ(ReadsWhileSet(adapter.port(), 0x01, 200000), 200000u);
  EXPECT_EQ(adapter.port().Read(kGamePort) & 0x0E, 0);
  adapter.port().Write(kGamePort, 0);
  EXPECT_EQ(adapter.port().Read(kGamePort) & 0x0F, 0x0F);
  EXPECT_EQ(adapter.inputs().writes(), 2u);
}

TEST(SimulatedGamePortTest, ButtonBitsAreZeroWhilePressedAndSampledAtTheWrite) {
  FakeAdapter adapter;
  // With lengths of 0 the low four bits stay 0, so the whole byte can be compared; buttons 2 and 4
  // clear 0x20 and 0x80, giving 0x50.
  adapter.inputs().SetAxes(0, 0, 0, 0);
  const struct { bool b1, b2, b3, b4; Byte byte; } kCases[] = {
      {false, false, false, false, 0xF0}, {true, false, false, false, 0xE0},
      {false, true, false, true, 0x50}, {true, true, true, true, 0x00}};
  Byte before = 0xF0;
  for (const auto& c : kCases) {
    adapter.inputs().SetButtons(c.b1, c.b2, c.b3, c.b4);
    EXPECT_EQ(adapter.port().Read(kGamePort), before) << "changed without a write";
    adapter.port().Write(kGamePort, 0);
    EXPECT_EQ(adapter.port().Read(kGamePort), c.byte);
    before = c.byte;
  }
}

TEST(SimulatedGamePortTest, OtherPortsReadFFAndTheirWritesStartNothing) {
  FakeAdapter adapter;
  // Had the write to 0x200 started timers of length 5, the last read would give 0xFF instead of
  // 0xF0.
  adapter.inputs().SetAxes(5, 5, 5, 5);
  adapter.port().Write(0x200, 0);
  EXPECT_EQ(adapter.inputs().writes(), 0u);
  EXPECT_EQ(adapter.port().Read(0x200), 0xFF);
  EXPECT_EQ(adapter.port().Read(kGamePort), 0xF0);  // before any write: run out, released
}

}  // namespace
}  // namespace platform
