// The console's millisecond delay.
#include "platform/clock.h"

#include "platform/console.h"

namespace platform {

void Delay(Word ms) {
  // What was written before a pause must be on the screen during it.
  FlushConsole();
  Clock().Sleep(ms);
}

}  // namespace platform
