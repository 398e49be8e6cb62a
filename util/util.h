// The utility library: a speaker tone, today's date as text, the text screen's segment, a wait
// for one key, the absolute value of a real, and the library's start-up step.
#pragma once

#include "platform/numbers.h"
#include "platform/text.h"

namespace util {

/// A real-mode address: 16-bit segment and 16-bit offset.
struct RealModeAddress {
  Word segment = 0;
  Word offset = 0;
};

// The library's exported variables. The start-up step sets all but the key codes.

/// The first code read by the last WaitKey.
extern Byte LastKey;
/// The second code read by the last WaitKey (an extended key's scan code), or 0.
extern Byte LastKeyExtended;
/// Start of the graphics memory: A000:0000.
extern RealModeAddress GraphicsMemory;
/// Start of the text-screen memory: TextScreenSegment:0000.
extern RealModeAddress TextScreen;
/// ScreenSegment's answer at start-up: 0xB000 or 0xB800.
extern Word TextScreenSegment;
/// The system date at start-up: year in four digits, month 1..12, day 1..31, 0 = Sunday.
extern Word TodayYear;
extern Word TodayMonth;
extern Word TodayDay;
extern Word TodayDayOfWeek;

/// `count` times: the tone at `frequency` Hz for `time` ms, then `time` ms of silence.
/// A count of 0 or less does nothing. Frequencies of 18 Hz or less stay silent but still wait.
/// A negative frequency or time is taken as its unsigned 16-bit value by edition 2.10 and ends
/// the program with runtime error 201 in edition 2.0.
void Beep(Integer frequency, Integer time, Integer count);

/// Today's date, read afresh: day and month right-aligned in 2, the year in 4, joined by
/// full stops, padded with blanks (" 5. 3.1996").
platform::Text DateText();

/// The segment of the text-screen memory: 0xB000 for a monochrome adapter (video port 0x3B4
/// in the BIOS data area), else 0xB800.
Word ScreenSegment();

/// Waits for one key press, ignoring keys typed before the call; sets LastKey and
/// LastKeyExtended (0, then the scan code, for a cursor or function key).
void WaitKey();

/// `x` if it is 0 or more, otherwise `x` times -1.
double AbsReal(double x);

/// The library's start-up step: banner, screen and date variables, the melody on 12 March.
void StartUp();

}  // namespace util
