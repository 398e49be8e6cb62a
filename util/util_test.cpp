// The utility library's routines and start-up step, built and run once per edition.
#include "util/util.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/fakes/fake_devices.h"

namespace {

// UTIL_EDITION comes from the build, so each test program takes only one side of the branches on
// this constant, though both sides must compile.
constexpr bool kEdition210 = UTIL_EDITION == 210;

// The speaker's record as (time in ms, frequency in Hz; 0 = off) pairs.
using Event = std::pair<std::uint64_t, Word>;

class UtilTest : public platform::fake::FakeDevicesTest {
 protected:
  // Turns the record into pairs in the order played, so that a test can compare times and
  // frequencies in one step.
  std::vector<Event> Events() const {
    std::vector<Event> events;
    for (const auto& e : speaker_.events) events.emplace_back(e.at_ms, e.frequency_hz);
    return events;
  }
};

TEST_F(UtilTest, DateTextPadsDayAndMonthWithBlanks) {
  // The cases cover both fields padded, neither padded, and a change of year between calls.
  const struct {
    Word year, month, day;
    std::string_view text;
  } kCases[] = {{1996, 3, 5, " 5. 3.1996"},
                {1996, 11, 12, "12.11.1996"},
                {2000, 1, 1, " 1. 1.2000"},
                {2026, 12, 31, "31.12.2026"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Read afresh at every call: the date changes between the cases.
    date_.Set(c.year, c.month, c.day);
    EXPECT_EQ(util::DateText(), c.text);
  }
}

TEST_F(UtilTest, BeepSoundsForTheTimeThenStaysSilentAsLong) {
  util::Beep(440, 50, 2);
  // Each round lasts 100 ms: on at 0, off at 50, and on again at 100 once the silence is over.
  const std::vector<Event> expected = {{0, 440}, {50, 0}, {100, 440}, {150, 0}};
  EXPECT_EQ(Events(), expected);
  // Two waits per round, one for the tone and one for the silence after it.
  EXPECT_EQ(clock_.sleeps_ms, (std::vector<std::uint32_t>{50, 50, 50, 50}));
}

TEST_F(UtilTest, BeepWithACountOfZeroOrLessDoesNothing) {
  for (Integer count : {Integer{0}, Integer{-3}, Integer{-32768}}) {
    SCOPED_TRACE(count);
    // In edition 2.0 a single pass through the loop would end with error 201 on these values.
    util::Beep(-440, -1, count);  // nothing is used, so nothing is checked either
    EXPECT_TRUE(speaker_.events.empty());
    EXPECT_TRUE(clock_.sleeps_ms.empty());
  }
}

TEST_F(UtilTest, BeepAtEighteenHertzOrLessIsSilentButKeepsItsTime) {
  const struct {
    Integer frequency_hz;
    Word sounded_hz;  // 0: silent
  } kCases[] = {{10, 0}, {18, 0}, {19, 19}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.frequency_hz);
    // The fakes keep adding to their records, so each case starts by emptying them.
    speaker_.events.clear();
    clock_.sleeps_ms.clear();
    util::Beep(c.frequency_hz, 30, 3);
    const std::vector<Event> events = Events();
    // A silent tone is still recorded, with frequency 0, so three rounds give six events in every
    // case.
    ASSERT_EQ(events.size(), 6u);
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Even positions are the starts of tones, odd positions their ends.
      EXPECT_EQ(events[i].second, i % 2 == 0 ? c.sounded_hz : 0) << events[i].first;
    }
    // Tone and silence of 30 ms each, three times: 180 ms, whether or not the tone is heard.
    EXPECT_EQ(clock_.TotalSleptMs(), 2u * 30u * 3u);
  }
}

TEST_F(UtilTest, BeepWithNegativeValuesFollowsTheEdition) {
  if (kEdition210) {
    // Taken as the unsigned 16-bit value: -25536 is 40000 Hz, -1 is 65535 ms.
    util::Beep(-25536, -1, 1);
    // The conversion adds 65536 to a negative value: -25536 + 65536 = 40000 and -1 + 65536 =
    // 65535. The tone goes off only after the full 65535 ms.
    const std::vector<Event> expected = {{0, 40000}, {65535, 0}};
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(clock_.sleeps_ms, (std::vector<std::uint32_t>{65535, 65535}));
  } else {
    EXPECT_HALTS_WITH(util::Beep(-440, 100, 1), 201);
    // The frequency is checked before Sound is called, so no tone was started.
    EXPECT_TRUE(speaker_.events.empty());
    EXPECT_NE(console_.Screen().find("Runtime error 201 at Beep (frequency)."), std::string::npos)
        << console_.Screen();

    // The time is checked where it is first used, after the tone went on.
    speaker_.events.clear();
    EXPECT_HALTS_WITH(util::Beep(440, -100, 1), 201);
    // The frequency passes and the tone starts, then the check of the time halts before the first
    // Delay and before NoSound. That leaves one event and no sleep.
    EXPECT_EQ(Events(), (std::vector<Event>{{0, 440}}));
    EXPECT_TRUE(clock_.sleeps_ms.empty());
  }
}

TEST_F(UtilTest, ScreenSegmentIsMonochromeOnlyForPort3B4) {
  // 0x3B5 lies next to the monochrome port and still gives the colour segment: the comparison is
  // for the exact value, and whatever else is found, even 0, counts as colour.
  const struct {
    Word video_port;
    Word segment;
  } kCases[] = {{0x3B4, 0xB000}, {0x3D4, 0xB800}, {0, 0xB800}, {0x3B5, 0xB800}, {0xFFFF, 0xB800}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.video_port);
    bios_.video_port = c.video_port;
    EXPECT_EQ(util::ScreenSegment(), c.segment);
  }
}

TEST_F(UtilTest, WaitKeyIgnoresKeysTypedBeforeAndTakesBothCodesOfAnExtendedKey) {
  // Values that WaitKey has to overwrite; left at 0, the variables could not show that it sets
  // them.
  util::LastKey = 'x';
  util::LastKeyExtended = 'y';
  console_.keys().Push({'a', 'b', 0, 0x3B});
  // This key has to arrive after WaitKey has emptied the queue, or it would be thrown away with
  // the codes pushed above.
  console_.keys().PushAfterTests(3, {0, 0x48});  // cursor up
  util::WaitKey();
  // An extended key sends 0 first and its scan code second, so 0 here is a code that was read, not
  // a missing key.
  EXPECT_EQ(util::LastKey, 0);
  EXPECT_EQ(util::LastKeyExtended, 0x48);
  // Had the scan code stayed in the queue, the next reader would take it for a key of its own.
  EXPECT_FALSE(console_.keys().KeyPressed());
  // The poll rests between key tests instead of spinning.
  ASSERT_FALSE(clock_.sleeps_ms.empty());
  // The limit is looser than the 10 ms poll in WaitKey, which can change a little without breaking
  // the test.
  for (auto ms : clock_.sleeps_ms) EXPECT_LE(ms, 50u);
}

TEST_F(UtilTest, WaitKeyForAnOrdinaryKeyLeavesTheSecondCodeZero) {
  // A code left from an earlier key; WaitKey must clear it, since an ordinary key brings no second
  // code to replace it.
  util::LastKeyExtended = 'y';
  console_.keys().PushAfterTests(1, {'q'});
  util::WaitKey();
  EXPECT_EQ(util::LastKey, 'q');
  EXPECT_EQ(util::LastKeyExtended, 0);
}

TEST_F(UtilTest, WaitKeyTakesASecondKeyThatIsAlreadyWaiting) {
  // WaitKey does not look at whether the first code is 0: any code already waiting after it
  // becomes the second one. So 'r' lands in LastKeyExtended, and 's' is not read.
  console_.keys().PushAfterTests(1, {'q', 'r', 's'});
  util::WaitKey();
  EXPECT_EQ(util::LastKey, 'q');
  EXPECT_EQ(util::LastKeyExtended, 'r');
}

TEST_F(UtilTest, AbsReal) {
  // Exact comparison works at both ends of the range because multiplying by -1 changes only the
  // sign.
  const struct {
    double x, abs;
  } kCases[] = {{-2.5, 2.5}, {0.0, 0.0}, {3.0, 3.0}, {-1e300, 1e300}, {1e-300, 1e-300}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(util::AbsReal(c.x), c.abs);
  }
}

TEST_F(UtilTest, StartUpPrintsTheEditionsBannerAndSetsTheVariables) {
  bios_.video_port = 0x3B4;
  // A Tuesday, hence 2 with Sunday as 0. The day is 12 but the month is not March, so the melody
  // must stay off.
  date_.Set(1996, 11, 12, 2);
  util::StartUp();

  const auto rows = console_.Rows();
  ASSERT_GE(rows.size(), 1u);
  if (kEdition210) {
    const std::string_view kStart = "Nubi Unit, Version 2.10";
    ASSERT_EQ(std::string_view(rows[0]).substr(0, kStart.size()), kStart);
    // The rest of this banner is checked only by its length and its leading blank.
    const std::string_view credit = std::string_view(rows[0]).substr(kStart.size());
    EXPECT_EQ(credit.size(), 27u);
    EXPECT_EQ(credit.front(), ' ');
    // With a pause of 0 StartUp skips Delay altogether, so not even a sleep of 0 ms is recorded.
    EXPECT_TRUE(clock_.sleeps_ms.empty());
  } else {
    EXPECT_EQ(rows[0], "Nubi-Lib, Version 2.0");
    EXPECT_EQ(clock_.sleeps_ms, std::vector<std::uint32_t>{1000});
  }
  // The banner line is all that StartUp writes.
  EXPECT_EQ(console_.Transcript(), rows[0] + "\n");

  EXPECT_EQ(util::GraphicsMemory.segment, 0xA000);
  EXPECT_EQ(util::GraphicsMemory.offset, 0);
  // Follows from the port 0x3B4 set above; TextScreen must carry the same segment.
  EXPECT_EQ(util::TextScreenSegment, 0xB000);
  EXPECT_EQ(util::TextScreen.segment, 0xB000);
  EXPECT_EQ(util::TextScreen.offset, 0);
  EXPECT_EQ(util::TodayYear, 1996);
  EXPECT_EQ(util::TodayMonth, 11);
  EXPECT_EQ(util::TodayDay, 12);
  EXPECT_EQ(util::TodayDayOfWeek, 2);
  EXPECT_TRUE(speaker_.events.empty());
}

TEST_F(UtilTest, StartUpPlaysTheMelodyOnTwelfthMarchOnly) {
  // Two different years show that the year does not matter. The others miss by a day on either
  // side, by a month, and by swapping day and month (3 December).
  const struct {
    Word year, month, day;
    bool melody;
  } kCases[] = {{1996, 3, 12, true},  {2027, 3, 12, true},  {1996, 3, 11, false},
                {1996, 3, 13, false}, {1996, 4, 12, false}, {1996, 12, 3, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." +
                 std::to_string(c.year));
    speaker_.events.clear();
    clock_.sleeps_ms.clear();
    date_.Set(c.year, c.month, c.day);
    util::StartUp();
    // Edition 2.0 rests 1000 ms after its banner on every date, so the pause counts in both
    // branches below.
    const std::uint64_t banner_pause_ms = kEdition210 ? 0 : 1000;
    if (c.melody) {
      EXPECT_EQ(speaker_.events.size(), 52u);  // 26 notes, each on and off
      // The melody's waits come on top of the banner's: 10530 ms in edition 2.10, 11530 ms in
      // edition 2.0.
      EXPECT_EQ(clock_.TotalSleptMs(), banner_pause_ms + 10530);
    } else {
      EXPECT_TRUE(speaker_.events.empty());
      EXPECT_EQ(clock_.TotalSleptMs(), banner_pause_ms);
    }
  }
}

}  // namespace
