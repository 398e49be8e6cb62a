// The graphics procedures over the installed graphics device.
#include "platform/graphics/graphics.h"

#include <cstdint>
#include <string>

#include "platform/devices.h"

namespace platform {
namespace {

// What the procedures know of the installed device; a new device set starts afresh.
struct Session {
  std::uint64_t generation = 0;
  bool open = false;
  Integer status = kGraphicsOk;
  Byte colour = 15;
};

// A changed generation replaces the whole session: closed, status kGraphicsOk, colour 15. Going
// through here for each access keeps an open flag from outliving the device set it belongs to.
Session& State() {
  static Session session;
  if (session.generation != DevicesGeneration()) session = Session{DevicesGeneration()};
  return session;
}

GraphicsDevice* Device() { return InstalledDevices().graphics; }

// Gate for drawing and stopping. It records kGraphicsNotStarted only on refusal, so a successful
// draw leaves an untaken status alone. Callers use Device() without a null test because `open` is
// set only after a device's Open succeeded.
bool Ready() {
  Session& state = State();
  if (state.open) return true;
  state.status = kGraphicsNotStarted;
  return false;
}

}  // namespace

Text StandardGraphicsMessage(Integer status) {
  switch (status) {
    case kGraphicsOk: return "No error";
    case kGraphicsNotStarted: return "Graphics not started";
    case kGraphicsNoDisplay: return "No display for the graphics window";
    case kGraphicsOpenFailed: return "The graphics window could not be opened";
    case kGraphicsUnsupported: return "Only graphics detection is supported";
    default: return "Graphics error " + std::to_string(status);
  }
}

void StartGraphics(Integer& driver, Integer& mode, std::string_view /*driver_path*/) {
  Session& state = State();
  GraphicsDevice* graphics = Device();
  // Starting again while open closes the screen first, whatever driver is asked for now; an
  // unsupported selection therefore still ends the running session.
  if (state.open) graphics->Close();
  state.open = false;
  if (graphics == nullptr) {
    state.status = kGraphicsNoDisplay;
  } else if (driver != kDetectGraphics) {
    state.status = kGraphicsUnsupported;
  } else {
    state.status = graphics->Open();
    state.open = state.status == kGraphicsOk;
  }
  if (state.open) {
    driver = kWindowDriver;
    mode = kMode640x480;
    state.colour = 15;
  } else {
    // The codes for failure are negative, so they cannot be mistaken for kWindowDriver, which is
    // 1. `mode` keeps the caller's value.
    driver = state.status;
  }
}

Integer TakeGraphicsStatus() {
  Session& state = State();
  const Integer status = state.status;
  state.status = kGraphicsOk;
  return status;
}

// Takes the status as an argument because TakeGraphicsStatus has already reset the stored one by
// the time a caller wants its text.
Text GraphicsMessage(Integer status) {
  GraphicsDevice* graphics = Device();
  return CutText(graphics != nullptr ? graphics->Message(status)
                                     : StandardGraphicsMessage(status));
}

void SetDrawColour(Byte colour) {
  if (Ready()) State().colour = colour;
}

void GraphicsLine(Integer x1, Integer y1, Integer x2, Integer y2) {
  if (Ready()) Device()->Screen().Line(x1, y1, x2, y2, State().colour);
}

void PutDot(Integer x, Integer y, Byte colour) {
  if (Ready()) Device()->Screen().PutDot(x, y, colour);
}

void StopGraphics() {
  // Stopping when nothing is open leaves kGraphicsNotStarted as the status.
  if (Ready()) Device()->Close();
  State().open = false;
}

}  // namespace platform
