// A display server of the test's own (Xvfb) and the pictures of its windows (xwd's format).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harness {

/// Xvfb on a display number it picks itself, started at once and stopped (and waited for) at
/// the end. It does not reset when its last client leaves: a reset drops the clients that are
/// connecting meanwhile, and a test's own tools come and go while the program connects.
class VirtualDisplay {
 public:
  VirtualDisplay(int width, int height);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  /// ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

/// An X window dump as 0xRRGGBB per pixel.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;

  std::uint32_t At(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
  long Count(const std::function<bool(std::uint32_t)>& wanted) const {
    long n = 0;
    for (const std::uint32_t pixel : rgb) n += wanted(pixel);
    return n;
  }
  friend bool operator==(const Screenshot&, const Screenshot&) = default;
};

/// Reads an xwd file's bytes (32 bits a pixel, 8 bits a colour); false for anything else.
bool ReadXwd(const std::string& bytes, Screenshot& shot);

}  // namespace harness
