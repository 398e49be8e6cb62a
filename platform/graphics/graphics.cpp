// The graphics procedures over the installed graphics device.
#include "platform/graphics/graphics.h"

#include <string>

namespace platform {
namespace {

GraphicsDevice* g_graphics = nullptr;
bool g_open = false;
Integer g_status = kGraphicsOk;
Byte g_colour = 15;

bool Ready() {
  if (g_open) return true;
  g_status = kGraphicsNotStarted;
  return false;
}

}  // namespace

void Install(GraphicsDevice& graphics) {
  g_graphics = &graphics;
  g_open = false;
  g_status = kGraphicsOk;
  g_colour = 15;
}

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
  if (g_open) g_graphics->Close();
  g_open = false;
  if (g_graphics == nullptr) {
    g_status = kGraphicsNoDisplay;
  } else if (driver != kDetectGraphics) {
    g_status = kGraphicsUnsupported;
  } else {
    g_status = g_graphics->Open();
    g_open = g_status == kGraphicsOk;
  }
  if (g_open) {
    driver = kWindowDriver;
    mode = kMode640x480;
    g_colour = 15;
  } else {
    driver = g_status;
  }
}

Integer TakeGraphicsStatus() {
  const Integer status = g_status;
  g_status = kGraphicsOk;
  return status;
}

Text GraphicsMessage(Integer status) {
  return CutText(g_graphics != nullptr ? g_graphics->Message(status)
                                       : StandardGraphicsMessage(status));
}

void SetDrawColour(Byte colour) {
  if (Ready()) g_colour = colour;
}

void GraphicsLine(Integer x1, Integer y1, Integer x2, Integer y2) {
  if (Ready()) g_graphics->Screen().Line(x1, y1, x2, y2, g_colour);
}

void PutDot(Integer x, Integer y, Byte colour) {
  if (Ready()) g_graphics->Screen().PutDot(x, y, colour);
}

void StopGraphics() {
  if (Ready()) g_graphics->Close();
  g_open = false;
}

}  // namespace platform
