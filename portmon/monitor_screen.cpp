// The monitor's rows and loop.
#include "portmon/monitor_screen.h"

#include "gameport/filtered_axis.h"
#include "gameport/gameport.h"
#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/text.h"

#include <string>

namespace portmon {
namespace {

constexpr Word kRefreshPauseMs = 250;


void WriteRule() {
  static const platform::Text kRule = [] {
    platform::Text rule;
    for (int i = 0; i < 63; ++i) rule += platform::Cp437("─");
    return rule;
  }();
  platform::WriteLine(kRule);
}

void WriteBlanks(int count) { platform::Write(std::string(static_cast<std::size_t>(count), ' ')); }

}  // namespace

void WriteMonitorScreen() {
  const platform::Text separator = platform::Cp437(" │   ");
  platform::ClearScreen();
  WriteRule();
  platform::Write("Joy1 : ");
  platform::WriteNumber(gameport::JoyAxis1(), 4);
  platform::Write(separator + "Joy2 : ");
  platform::WriteNumber(gameport::JoyAxis2(), 4);
  platform::Write(separator);
  platform::Write("Joy3 : ");
  platform::WriteNumber(gameport::JoyAxis3(), 4);
  platform::Write(separator + "Joy4 : ");
  platform::WriteNumber(gameport::JoyAxis4(), 4);
  platform::LineEnd();
  WriteRule();
  WriteBlanks(23);
  platform::WriteBool(gameport::JoyButton3());
  platform::LineEnd();
  // Both words have at least 4 letters, so the field of 4 never adds blanks.
  WriteBlanks(17);
  platform::WriteBool(gameport::JoyButton2(), 4);
  WriteBlanks(7);
  platform::WriteBool(gameport::JoyButton1());
  platform::LineEnd();
  WriteBlanks(23);
  platform::WriteBool(gameport::JoyButton4());
  platform::LineEnd();
  WriteRule();
}

void RunMonitor() {
  // The key test comes only after a whole refresh and its pause: the screen shows at least
  // once, and a refresh is never cut short.
  do {
    WriteMonitorScreen();
    platform::Delay(kRefreshPauseMs);
  } while (!platform::KeyPressed());
  platform::ReadKey();
}

}  // namespace portmon
