// The evdev backend fed with the kernel's input events through a pipe.
#include "platform/ports/host_evdev_port.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstring>

namespace platform {
namespace {

constexpr std::uint32_t kOpen = AdapterInputs::kOpen;

TEST(EvdevAxisTest, APositionMapsLinearlyOntoOneHundredTo579Passes) {
  const struct { std::int32_t minimum, maximum, value; std::uint32_t passes; } kCases[] = {
      {0, 255, 0, 100},          {0, 255, 255, 579},        {0, 255, 128, 340},
      {-32768, 32767, -32768, 100}, {-32768, 32767, 32767, 579}, {-32768, 32767, 0, 340},
      {0, 1000, 500, 340},       {0, 1000, 1, 100},         {0, 1000, 999, 579},
      {0, 255, -40, 100},        {0, 255, 900, 579},        // clamped to the range
      {7, 7, 7, 340},            {10, 0, 5, 340},           // an empty range stands in the middle
      {INT32_MIN, INT32_MAX, INT32_MAX, 579}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.value);
    EvdevAxis axis{true, ABS_X, c.minimum, c.maximum, c.value};
    EXPECT_EQ(AxisTimerReads(axis), c.passes);
  }
}

// A pipe stands in for the device: the tests write kernel events into one end and EvdevInputs
// reads the other. Everything runs on one thread, so AtWrite must return when the pipe is empty
// instead of waiting for more.
class EvdevInputsTest : public testing::Test {
 protected:
  EvdevInputsTest() {
    int fds[2];
    // A constructor cannot use ASSERT_EQ, which returns from the function it stands in, so this
    // check is an EXPECT.
    EXPECT_EQ(pipe(fds), 0);
    writer_ = fds[1];
    EvdevLayout layout;
    // The starting values give three different readings: the minimum is 100, the maximum 579, and
    // 0 in -100..100 is the middle, 340.
    layout.axes[0] = {true, ABS_X, 0, 255, 0};
    layout.axes[1] = {true, ABS_Y, 0, 255, 255};
    layout.axes[2] = {true, ABS_Z, -100, 100, 0};  // no ABS_RX on this device
    // axis 4 missing
    layout.buttons = {BTN_SOUTH, BTN_EAST, BTN_NORTH, -1};
    // The read end now belongs to the inputs, so the fixture closes only the write end.
    inputs_ = std::make_unique<EvdevInputs>(fds[0], layout);
  }
  ~EvdevInputsTest() override {
    if (writer_ >= 0) close(writer_);
  }

  // The ASSERT leaves only this helper, not the test that called it.
  void Send(std::uint16_t type, std::uint16_t code, std::int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    ASSERT_EQ(write(writer_, &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }
  void CloseWriter() {
    close(writer_);
    // The -1 keeps the destructor from closing the same descriptor a second time.
    writer_ = -1;
  }

  int writer_ = -1;
  std::unique_ptr<EvdevInputs> inputs_;
};

TEST_F(EvdevInputsTest, TheDevicesStateBeforeAnyEventAndWhatItLacks) {
  const AdapterInputs::State state = inputs_->AtWrite();
  EXPECT_EQ(state.timer_reads, (std::array<std::uint32_t, 4>{100, 579, 340, kOpen}));
  EXPECT_EQ(state.pressed, (std::array<bool, 4>{false, false, false, false}));
}

TEST_F(EvdevInputsTest, EventsMoveAxesAndButtonsAtTheNextWrite) {
  Send(EV_ABS, ABS_X, 255);
  Send(EV_ABS, ABS_Z, -100);
  Send(EV_ABS, ABS_RY, 10);     // an axis the layout does not use
  Send(EV_KEY, BTN_EAST, 1);
  Send(EV_KEY, BTN_NORTH, 1);
  Send(EV_KEY, BTN_NORTH, 2);   // autorepeat keeps it down
  Send(EV_KEY, BTN_WEST, 1);    // not one of the four
  Send(EV_SYN, SYN_REPORT, 0);
  // One call takes all eight queued events.
  AdapterInputs::State state = inputs_->AtWrite();
  EXPECT_EQ(state.timer_reads, (std::array<std::uint32_t, 4>{579, 579, 100, kOpen}));
  EXPECT_EQ(state.pressed, (std::array<bool, 4>{false, true, true, false}));

  // No SYN_REPORT follows these two events, yet the next write must show them: a change counts by
  // itself and is not held back until a report ends.
  Send(EV_KEY, BTN_EAST, 0);
  Send(EV_ABS, ABS_Y, 0);
  state = inputs_->AtWrite();
  EXPECT_EQ(state.timer_reads[1], 100u);
  EXPECT_EQ(state.pressed, (std::array<bool, 4>{false, false, true, false}));
}

TEST_F(EvdevInputsTest, AnEventSplitAcrossTwoReadsIsTakenWhole) {
  input_event event{};
  event.type = EV_ABS;
  event.code = ABS_X;
  event.value = 255;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&event);
  // Ten bytes end inside the event, so the first AtWrite has to keep them and still report the old
  // position. If it dropped them, the rest would be read as the start of another event.
  ASSERT_EQ(write(writer_, bytes, 10), 10);
  EXPECT_EQ(inputs_->AtWrite().timer_reads[0], 100u);
  ASSERT_EQ(write(writer_, bytes + 10, sizeof event - 10), static_cast<ssize_t>(sizeof event - 10));
  EXPECT_EQ(inputs_->AtWrite().timer_reads[0], 579u);
}

TEST_F(EvdevInputsTest, ADeviceThatGoesAwayReadsAsNothingConnectedFromThenOn) {
  // The button is down when the stream ends, so the checks below show that a held button is
  // released and not left at its last state.
  Send(EV_KEY, BTN_SOUTH, 1);
  EXPECT_TRUE(inputs_->AtWrite().pressed[0]);
  CloseWriter();
  for (int write = 0; write < 3; ++write) {
    const AdapterInputs::State state = inputs_->AtWrite();
    EXPECT_EQ(state.timer_reads, (std::array<std::uint32_t, 4>{kOpen, kOpen, kOpen, kOpen}));
    EXPECT_EQ(state.pressed, (std::array<bool, 4>{false, false, false, false}));
  }
  EXPECT_TRUE(inputs_->gone());
}

TEST(EvdevOpenTest, AFileThatIsNoInputDeviceIsRefusedWithAReason) {
  std::string error;
  EXPECT_EQ(OpenEvdevDevice("/nonexistent/event0", error), nullptr);
  EXPECT_EQ(error, "/nonexistent/event0: No such file or directory");
  // /dev/null can be opened, so this case gets past the open and fails because it is no input
  // device, with a fixed text in place of the system's reason.
  EXPECT_EQ(OpenEvdevDevice("/dev/null", error), nullptr);
  EXPECT_EQ(error, "/dev/null: not an input event device");
}

}  // namespace
}  // namespace platform
