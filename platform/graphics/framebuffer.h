// A 640 x 480 screen of colour numbers, with clipped lines and dots, and the VGA palette
// that shows it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/numbers.h"

namespace platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

/// The PC's standard 16-colour VGA palette as 0xRRGGBB: 0 black, 1 blue, 2 green, 3 cyan,
/// 4 red, 5 magenta, 6 brown, 7 light grey, 8 to 15 their bright forms.
inline constexpr std::array<std::uint32_t, 16> kVgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

/// The colour a colour number shows: numbers above 15 are taken modulo 16.
inline std::uint32_t PaletteRgb(Byte colour) { return kVgaPalette[colour % 16u]; }

/// Colour numbers of every pixel, 0 (the background) at the start. Everything drawn is
/// clipped to the screen: what lies outside is left out and is no error.
class Framebuffer {
 public:
  Framebuffer();

  /// Sets one pixel; outside the screen nothing happens.
  void PutDot(int x, int y, Byte colour);
  /// Draws the line from (x1, y1) to (x2, y2), both ends included.
  void Line(int x1, int y1, int x2, int y2, Byte colour);
  /// Sets every pixel to 0.
  void Clear();

  /// The colour number at (x, y), which must lie on the screen.
  Byte At(int x, int y) const { return pixels_[Index(x, y)]; }
  const std::vector<Byte>& pixels() const { return pixels_; }

  /// True when something was drawn since the last TakeChanged.
  bool TakeChanged() {
    const bool changed = changed_;
    changed_ = false;
    return changed;
  }

 private:
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x);
  }

  std::vector<Byte> pixels_;
  bool changed_ = false;
};

}  // namespace platform
