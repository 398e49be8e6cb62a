// The sweep and the graphics failure path.
#include "portmon/graphics_trace.h"

#include <algorithm>
#include <cstdint>

#include "gameport/filtered_axis.h"
#include "gameport/gameport.h"
#include "platform/console/console.h"
#include "platform/graphics/graphics.h"
#include "util/util.h"

namespace portmon {

Word TraceX = 0;
Byte TraceColour = 5;

namespace {

constexpr Word kTraceWidth = 640;
constexpr Integer kEraseBottom = 480;  // one below the last row; the line leaves it out

// The row of a dot as a screen coordinate. A reading far below the screen gives a row that
// no 16-bit coordinate holds; it is held at the largest one, which lies off the screen too.
Integer DotRow(std::int32_t row) {
  return static_cast<Integer>(std::clamp<std::int32_t>(row, INT16_MIN, INT16_MAX));
}

}  // namespace

void TraceColumn() {
  const auto x = static_cast<Integer>(TraceX);
  platform::SetDrawColour(0);
  platform::GraphicsLine(x, 0, x, kEraseBottom);
  platform::PutDot(x, DotRow(std::int32_t{gameport::JoyAxis1()} - 100), TraceColour);
  platform::PutDot(x, DotRow(std::int32_t{gameport::JoyAxis2()} - 100), 2);
  platform::PutDot(x, DotRow(std::int32_t{gameport::JoyAxis3()} - 100), 3);
  platform::PutDot(x, DotRow(gameport::JoyAxis4()), 4);  // axis 4 has no offset

  if (gameport::JoyButton3() && TraceColour < 255) ++TraceColour;
  if (gameport::JoyButton4() && TraceColour > 0) --TraceColour;
  // The sweep stands still until both buttons are released, so one press is one step.
  do {
    while (gameport::JoyButton3()) {
    }
  } while (gameport::JoyButton4());

  TraceX = static_cast<Word>(TraceX + 1);
  if (TraceX == kTraceWidth) TraceX = 0;
}

int RunGraphicsTrace() {
  Integer driver = platform::kDetectGraphics;
  Integer mode = 0;
  platform::StartGraphics(driver, mode, "");
  const Integer result = platform::TakeGraphicsStatus();
  if (result != platform::kGraphicsOk) {
    // No clear: the lines appear under the last monitor screen.
    platform::WriteLine("Graphics error:");
    platform::WriteLine(platform::GraphicsMessage(result));
    platform::WriteLine("Program aborted...");
    util::WaitKey();
    return 1;
  }
  TraceX = 0;
  TraceColour = 5;
  do {
    TraceColumn();
  } while (!platform::KeyPressed());
  platform::ReadKey();
  platform::StopGraphics();
  return 0;
}

}  // namespace portmon
