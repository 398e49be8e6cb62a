// The text-mode monitor: the four filtered axes and the four buttons, drawn again after
// every 250 ms pause until a key is pressed.
#pragma once

#include <array>
#include <string>

namespace portmon {

/// The seven rows of one refresh in code page 437, each reading taken right before its
/// place in the row, in the order JoyAxis1 to JoyAxis4, JoyButton3, JoyButton2, JoyButton1,
/// JoyButton4.
std::array<std::string, 7> MonitorRows();

/// One refresh: takes the readings, then clears the screen and writes the seven rows, so
/// that the whole refresh reaches the terminal at once (the readings' waits would otherwise
/// show a blank or half-drawn screen). The cursor ends at column 1 of row 8.
void WriteMonitorScreen();

/// Refreshes, pauses 250 ms, and does so again until a key is waiting; then reads one code
/// and drops it. A two-code key leaves its second code waiting.
void RunMonitor();

}  // namespace portmon
