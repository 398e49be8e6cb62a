// Game-port sampling over platform::PortRead and platform::PortWrite.
#include "gameport/gameport.h"

#include "platform/console/console.h"
#include "platform/machine/clock.h"
#include "platform/ports/port_io.h"

namespace gameport {
namespace {

constexpr Word kAxisWaitMs = 10;

Word AxisRaw(Byte mask) {
  platform::PortWrite(platform::kGamePort, 0);  // starts all four timers; the value is ignored
  Word counter = 0;
  // One port read, one bit test and one counter step per pass. The first pass takes the
  // counter from 0 to 65535; the loop ends when the bit reads 0 or the counter is back at 0.
  while (true) {
    const Byte bits = platform::PortRead(platform::kGamePort);
    counter = static_cast<Word>(counter - 1);  // 0 wraps to 65535
    if ((bits & mask) == 0 || counter == 0) break;
  }
  platform::Delay(kAxisWaitMs);
  return static_cast<Word>(65535 - counter);
}

bool Button(Byte mask) {
  platform::PortWrite(platform::kGamePort, 0);
  return (platform::PortRead(platform::kGamePort) & mask) == 0;
}

}  // namespace

Word JoyAxisRaw1() { return AxisRaw(0x01); }
Word JoyAxisRaw2() { return AxisRaw(0x02); }
Word JoyAxisRaw3() { return AxisRaw(0x04); }
Word JoyAxisRaw4() { return AxisRaw(0x08); }

bool JoyButton1() { return Button(0x10); }
bool JoyButton2() { return Button(0x20); }
bool JoyButton3() { return Button(0x40); }
bool JoyButton4() { return Button(0x80); }

void StartUp() {
  platform::Write("Joystick Unit, Version ");
  platform::Write("1.10");
  platform::LineEnd();
  platform::Delay(1000);
}

}  // namespace gameport
