// A graphics double: the framebuffer, a log of the device's calls, and a start that can be
// told to fail.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"

namespace platform::fake {

class FakeGraphics : public GraphicsDevice {
 public:
  /// From now on Open fails with `status`, and Message adds `detail` to its text.
  void FailOpen(Integer status, std::string detail = {}) {
    fail_status_ = status;
    detail_ = std::move(detail);
  }

  Integer Open() override {
    calls.push_back("open");
    if (fail_status_ != kGraphicsOk) return fail_status_;
    screen_.Clear();
    is_open = true;
    return kGraphicsOk;
  }
  Text Message(Integer status) override {
    Text text = StandardGraphicsMessage(status);
    if (!detail_.empty()) text += " (" + detail_ + ")";
    return text;
  }
  Framebuffer& Screen() override { return screen_; }
  void Close() override {
    calls.push_back("close");
    is_open = false;
  }

  /// The pixels as drawn.
  const Framebuffer& screen() const { return screen_; }
  /// "open" and "close" in order.
  std::vector<std::string> calls;
  bool is_open = false;

 private:
  Framebuffer screen_;
  Integer fail_status_ = kGraphicsOk;
  std::string detail_;
};

}  // namespace platform::fake
