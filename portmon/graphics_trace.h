// The graphics trace: the four filtered axes as dots, one column per sample, sweeping the
// 640 x 480 screen from left to right and round again; buttons 3 and 4 step the colour of
// axis 1's dot.
#pragma once

#include "platform/numbers.h"

namespace portmon {

/// The trace window's title: what each colour stands for, and how to end.
inline constexpr const char* kTraceWindowTitle =
    "portmon: axis 1 magenta (buttons 3/4 change it), 2 green, 3 cyan, 4 red; any key ends";

/// Column of the next sample, 0 to 639.
extern Word TraceX;
/// Colour number of axis 1's dot, 0 to 255.
extern Byte TraceColour;

/// One column: erase it, put the four dots, step the colour on buttons 3 and 4, wait until
/// neither is held, and move TraceX on (after 639 comes 0).
void TraceColumn();

/// Starts graphics and sweeps until a key is waiting, then drops the key and stops
/// graphics: exit code 0. If graphics cannot start, writes "Graphics error:", the message
/// and "Program aborted..." under the monitor screen and waits for a key: exit code 1.
int RunGraphicsTrace();

}  // namespace portmon
