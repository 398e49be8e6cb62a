// The monitor's rows and loop.
#include "portmon/monitor_screen.h"

#include "gameport/filtered_axis.h"
#include "gameport/gameport.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"

namespace portmon {
namespace {

constexpr Word kRefreshPauseMs = 250;

std::string Rule() {
  std::string rule;
  const platform::Text bar = platform::Cp437("─");
  for (int i = 0; i < 63; ++i) rule += bar;
  return rule;
}

// "TRUE" or "FALSE", right-aligned in `width` columns as the console writes a Boolean.
std::string BoolField(bool value, std::size_t width = 0) {
  const std::string word = value ? "TRUE" : "FALSE";
  return word.size() < width ? std::string(width - word.size(), ' ') + word : word;
}

}  // namespace

std::array<std::string, 7> MonitorRows() {
  const std::string separator = platform::Cp437(" │   ");
  std::array<std::string, 7> rows;
  rows[0] = Rule();
  std::string& axes = rows[1];
  axes = "Joy1 : ";
  axes += platform::FormatField(gameport::JoyAxis1(), 4);
  axes += separator + "Joy2 : ";
  axes += platform::FormatField(gameport::JoyAxis2(), 4);
  axes += separator;
  axes += "Joy3 : ";
  axes += platform::FormatField(gameport::JoyAxis3(), 4);
  axes += separator + "Joy4 : ";
  axes += platform::FormatField(gameport::JoyAxis4(), 4);
  rows[2] = Rule();
  rows[3] = std::string(23, ' ') + BoolField(gameport::JoyButton3());
  // Both words have at least 4 letters, so the field of 4 never adds blanks.
  rows[4] = std::string(17, ' ') + BoolField(gameport::JoyButton2(), 4);
  rows[4] += std::string(7, ' ') + BoolField(gameport::JoyButton1());
  rows[5] = std::string(23, ' ') + BoolField(gameport::JoyButton4());
  rows[6] = Rule();
  return rows;
}

void WriteMonitorScreen() {
  const std::array<std::string, 7> rows = MonitorRows();
  platform::ClearScreen();
  for (const std::string& row : rows) platform::WriteLine(row);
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
