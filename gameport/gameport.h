// The "Joystick Unit": raw timing of the game adapter's four axes, its four buttons, and
// the unit's start-up step.
#pragma once

#include "platform/numbers.h"

namespace gameport {

/// Raw count of an axis: the polling passes that found its timer running after a write to
/// the port, capped at 65535 (also what an axis with nothing connected gives). Each reading
/// ends with a 10 ms wait.
Word JoyAxisRaw1();
Word JoyAxisRaw2();
Word JoyAxisRaw3();
Word JoyAxisRaw4();

/// True while the button is pressed. One write to the port, then one read; no wait.
bool JoyButton1();
bool JoyButton2();
bool JoyButton3();
bool JoyButton4();

/// The unit's start-up step: "Joystick Unit, Version 1.10" on one line, then 1000 ms.
void StartUp();

}  // namespace gameport
