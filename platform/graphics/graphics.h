// Our own graphics vocabulary: start the screen with a driver path, take the status, the
// message for a status, set the drawing colour, draw a line, put a dot, stop.
#pragma once

#include <string_view>

#include "platform/graphics/framebuffer.h"
#include "platform/numbers.h"
#include "platform/text.h"

namespace platform {

class KeySource;

/// Status codes of the graphics procedures.
inline constexpr Integer kGraphicsOk = 0;
inline constexpr Integer kGraphicsNotStarted = -1;   // drawing while the screen is not open
inline constexpr Integer kGraphicsNoDisplay = -2;    // there is no display to open a window on
inline constexpr Integer kGraphicsOpenFailed = -3;   // the display refused the window
inline constexpr Integer kGraphicsUnsupported = -4;  // a driver selection other than detection

/// Driver selection that asks for detection of the graphics device and its mode.
inline constexpr Integer kDetectGraphics = 0;
/// What detection selects: the 640 x 480 screen in 16 colours.
inline constexpr Integer kWindowDriver = 1;
inline constexpr Integer kMode640x480 = 0;

/// A screen that shows a Framebuffer: a window, or a test double.
class GraphicsDevice {
 public:
  virtual ~GraphicsDevice() = default;
  /// Opens the screen, all background: kGraphicsOk or a status code.
  virtual Integer Open() = 0;
  /// The text for `status`, with what this device knows of its last failure.
  virtual Text Message(Integer status) = 0;
  /// The pixels while the screen is open.
  virtual Framebuffer& Screen() = 0;
  /// Closes the screen and frees what it held.
  virtual void Close() = 0;
};

/// Starts graphics. A `driver` of kDetectGraphics detects the device: on success `driver`
/// and `mode` tell what was chosen; on failure `driver` holds the status. The status is
/// kept for TakeGraphicsStatus. `driver_path` names where drivers would be looked for; the
/// screen here needs none.
void StartGraphics(Integer& driver, Integer& mode, std::string_view driver_path);
/// The status of the last graphics operation; taking it resets it to kGraphicsOk.
Integer TakeGraphicsStatus();
/// A one-line text for `status`, at most 255 characters.
Text GraphicsMessage(Integer status);
/// The colour of the lines drawn from now on. Colour numbers pass unchanged; the screen
/// shows a number above 15 modulo 16.
void SetDrawColour(Byte colour);
/// A line in the drawing colour; what lies outside the screen is left out.
void GraphicsLine(Integer x1, Integer y1, Integer x2, Integer y2);
/// One pixel in `colour`; the drawing colour stays. Outside the screen nothing is drawn.
void PutDot(Integer x, Integer y, Byte colour);
/// Leaves graphics: the screen closes and the text console is what remains.
void StopGraphics();

/// The generic text for a status, without a device's details.
Text StandardGraphicsMessage(Integer status);

/// The real graphics device: a 640 x 480 SDL2 window. While it is open, its key presses
/// are delivered by `WindowKeys()`, and closing the window counts as the Esc key.
/// SDL's invisible offscreen and dummy video drivers count as no display unless the user
/// chose one with SDL_VIDEODRIVER.
GraphicsDevice& WindowGraphics();
/// The window's title (UTF-8) from the next time it opens; "portmon" until then.
void SetWindowTitle(std::string_view title);
/// Keys pressed in the window (none while it is closed). Each key test shows what was
/// drawn since the last one.
KeySource& WindowKeys();

}  // namespace platform
