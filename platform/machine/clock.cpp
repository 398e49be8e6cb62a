// The installed clock and the console's millisecond delay.
#include "platform/machine/clock.h"

#include <cassert>

#include "platform/console/console.h"
#include "platform/devices.h"

namespace platform {

ClockDevice& Clock() {
  ClockDevice* clock = InstalledDevices().clock;
  assert(clock != nullptr);
  return *clock;
}

void Delay(Word ms) {
  // What was written before a pause must be on the screen during it. A wait too short to be
  // seen (the game port's 10 ms) leaves the console as it is, so that a screen drawn around
  // such waits still reaches the terminal in one piece.
  if (ms >= kShortestVisiblePauseMs) FlushConsole();
  Clock().Sleep(ms);
}

}  // namespace platform
