/*
 * Checks the two-sample axis filter first as plain arithmetic on given pairs, then through the
 * four axis functions on a simulated adapter whose inputs change with every write. The second part
 * also counts port writes and recorded waits, so it covers the raw sampling underneath.
 */
#include "gameport/filtered_axis.h"

#include <gtest/gtest.h>

#include "platform/fakes/fake_devices.h"
#include "platform/fakes/fake_ports.h"

namespace gameport {
namespace {

TEST(FilteredAxisTest, WorkedExamples) {
  // The mean is rounded before the strict comparison: 300 and 349 have mean 325, so 300 lies
  // exactly 25 away and only 349 counts. With 65535 and 10 the sum wraps to 9, the mean is 5, and
  // only 10 is kept.
  const struct { Word sample1, sample2, result; } kCases[] = {
      {300, 310, 305},     {310, 300, 305},     {300, 301, 301},     {300, 348, 324},
      {300, 349, 349},     {300, 350, 450},     {300, 400, 450},     {0, 0, 0},
      {65535, 65535, 450}, {65535, 10, 10},     {65535, 0, 450},     {40000, 40000, 450},
      {32767, 32768, 32768}, {32743, 32792, 32792}, {400, 400, 400},  {349, 300, 349},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.sample1 << ", " << c.sample2);
    EXPECT_EQ(FilterSamples(c.sample1, c.sample2), c.result);
  }
}

class FilteredAxisPortTest : public platform::fake::FakeDevicesTest {
 protected:
  FilteredAxisPortTest() {
    devices_.ports = &adapter_.port();
    platform::Install(devices_);
  }
  platform::fake::FakeAdapter adapter_;
};

TEST_F(FilteredAxisPortTest, EachReadingTimesItsOwnAxisTwiceAndWaitsAfterEach) {
  Word (*const kAxes[4])() = {JoyAxis1, JoyAxis2, JoyAxis3, JoyAxis4};
  // The second sample of each reading differs, so a reading of the wrong axis or a single
  // sample shows in the result.
  adapter_.inputs().OnWrite([](platform::fake::SetInputs& inputs, std::uint64_t write) {
    const std::uint32_t odd = write % 2;
    inputs.SetAxes(100 + odd * 10, 200 + odd * 20, 300 + odd * 49,
                   platform::AdapterInputs::kOpen);
  });
  // Two writes per reading give one even and one odd, in whichever order. Open axis 4 gives 65535
  // twice, hence 450.
  const Word kExpected[4] = {105, 210, 349, 450};
  for (int axis = 0; axis < 4; ++axis) {
    SCOPED_TRACE(axis + 1);
    clock_.sleeps_ms.clear();
    const std::uint64_t writes = adapter_.inputs().writes();
    EXPECT_EQ(kAxes[axis](), kExpected[axis]);
    EXPECT_EQ(adapter_.inputs().writes(), writes + 2);
    EXPECT_EQ(clock_.sleeps_ms, (std::vector<std::uint32_t>{10, 10}));
  }
}

}  // namespace
}  // namespace gameport
