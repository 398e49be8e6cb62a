// Drawing into the framebuffer.
#include "platform/graphics/framebuffer.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

Framebuffer::Framebuffer() : pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0) {}

void Framebuffer::PutDot(int x, int y, Byte colour) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
  pixels_[Index(x, y)] = colour;
  changed_ = true;
}

void Framebuffer::Line(int x1, int y1, int x2, int y2, Byte colour) {
  if (x1 == x2) {  // the trace's erase line: a column, clipped in one step
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), kScreenHeight - 1);
    if (x1 < 0 || x1 >= kScreenWidth) return;
    for (int y = top; y <= bottom; ++y) pixels_[Index(x1, y)] = colour;
    if (top <= bottom) changed_ = true;
    return;
  }
  // Bresenham over the whole line, each point clipped; coordinates are 16-bit, so a line
  // has at most 65536 points.
  const long dx = std::labs(static_cast<long>(x2) - x1);
  const long dy = -std::labs(static_cast<long>(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1;
  const int sy = y1 < y2 ? 1 : -1;
  long error = dx + dy;
  int x = x1;
  int y = y1;
  while (true) {
    PutDot(x, y, colour);
    if (x == x2 && y == y2) break;
    const long twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x += sx;
    }
    if (twice <= dx) {
      error += dx;
      y += sy;
    }
  }
}

void Framebuffer::Clear() {
  std::fill(pixels_.begin(), pixels_.end(), Byte{0});
  changed_ = true;
}

}  // namespace platform
