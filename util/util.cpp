// The utility library's routines and start-up step; edition.h holds what the editions differ in.
#include "util/util.h"

#include "platform/console/console.h"
#include "platform/machine/bios_data.h"
#include "platform/machine/clock.h"
#include "platform/machine/date.h"
#include "platform/machine/speaker.h"
#include "platform/runtime.h"
#include "util/edition.h"
#include "util/startup_melody.h"

namespace util {

Byte LastKey = 0;
Byte LastKeyExtended = 0;
RealModeAddress GraphicsMemory;
RealModeAddress TextScreen;
Word TextScreenSegment = 0;
Word TodayYear = 0;
Word TodayMonth = 0;
Word TodayDay = 0;
Word TodayDayOfWeek = 0;

namespace {

constexpr Word kMonochromeVideoPort = 0x3B4;
constexpr Word kMonochromeSegment = 0xB000;
constexpr Word kColourSegment = 0xB800;
constexpr Word kGraphicsSegment = 0xA000;

/// Between two key tests the CPU rests this long; a key press is still taken at once.
constexpr std::uint32_t kKeyPollMs = 10;

// The argument of Beep as the 16-bit unsigned value the speaker and the delay take.
Word BeepArgument(Integer value, std::string_view location) {
  if (value < 0 && kEdition.beep_rejects_negative) {
    platform::RuntimeError(platform::kRangeCheckError, location);
  }
  return static_cast<Word>(value);  // edition 2.10: -1 becomes 65535
}

}  // namespace

void Beep(Integer frequency, Integer time, Integer count) {
  for (Integer i = 0; i < count; ++i) {
    // Each value is checked where it is used, so a bad time shows after the tone is on.
    platform::Sound(BeepArgument(frequency, "Beep (frequency)"));
    platform::Delay(BeepArgument(time, "Beep (time)"));
    platform::NoSound();
    platform::Delay(BeepArgument(time, "Beep (time)"));
  }
}

platform::Text DateText() {
  const platform::Date today = platform::GetDate();
  return platform::FormatField(today.day, 2) + "." + platform::FormatField(today.month, 2) + "." +
         platform::FormatField(today.year, 4);
}

Word ScreenSegment() {
  const Word port = platform::ReadBiosWord(platform::kBiosDataSegment, platform::kVideoPortOffset);
  return port == kMonochromeVideoPort ? kMonochromeSegment : kColourSegment;
}

void WaitKey() {
  LastKey = 0;
  LastKeyExtended = 0;
  while (platform::KeyPressed()) platform::ReadKey();
  while (!platform::KeyPressed()) platform::Clock().Sleep(kKeyPollMs);
  LastKey = platform::ReadKey();
  // An extended key delivers its two codes together, so the second one is waiting already.
  if (platform::KeyPressed()) LastKeyExtended = platform::ReadKey();
}

double AbsReal(double x) { return x >= 0.0 ? x : x * -1.0; }

void StartUp() {
  platform::WriteLine(kEdition.banner);
  if (kEdition.pause_after_banner_ms > 0) platform::Delay(kEdition.pause_after_banner_ms);

  GraphicsMemory = {kGraphicsSegment, 0};
  TextScreenSegment = ScreenSegment();
  TextScreen = {TextScreenSegment, 0};

  const platform::Date today = platform::GetDate();
  TodayYear = today.year;
  TodayMonth = today.month;
  TodayDay = today.day;
  TodayDayOfWeek = today.day_of_week;

  if (TodayMonth == 3 && TodayDay == 12) PlayStartupMelody();
}

}  // namespace util
