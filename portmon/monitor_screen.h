// The text-mode monitor: the four filtered axes and the four buttons, drawn again after
// every 250 ms pause until a key is pressed.
#pragma once

namespace portmon {

/// One refresh: clears the screen and writes the seven rows, each reading taken right before
/// it is written, in the order JoyAxis1 to JoyAxis4, JoyButton3, JoyButton2, JoyButton1,
/// JoyButton4. The readings' short waits do not write out the console, so the whole refresh
/// reaches the terminal at once, at the pause after it. The cursor ends at column 1 of row 8.
void WriteMonitorScreen();

/// Refreshes, pauses 250 ms, and does so again until a key is waiting; then reads one code
/// and drops it. A two-code key leaves its second code waiting.
void RunMonitor();

}  // namespace portmon
