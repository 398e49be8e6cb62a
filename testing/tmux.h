// A real terminal for a program under test: a tmux server of the test's own.
#pragma once

#include <string>

#include "testing/scratch_directory.h"

namespace harness {

/// A tmux server with one 100 x 30 window running the shell command `command`. Its socket lies
/// in a scratch folder of its own, which goes with the server.
class Tmux {
 public:
  explicit Tmux(const std::string& command);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  /// The window's rows as text.
  std::string Screen() const;
  /// Types `keys` (tmux send-keys words: "Space", "C-c", "'text'").
  void Keys(const std::string& keys) const;
  /// Waits until the screen shows `text`.
  bool ScreenHas(const std::string& text) const;

 private:
  ScratchDirectory files_;
  std::string tmux_;
};

}  // namespace harness
