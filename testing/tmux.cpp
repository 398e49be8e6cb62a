/*
 * Drives a private tmux server by shell commands that all name the same socket.
 */
#include "testing/tmux.h"

#include "testing/shell.h"

namespace harness {

// `tmux_` is built from `files_`, which must therefore stay declared before it.
Tmux::Tmux(const std::string& command) : tmux_("tmux -S " + Quote(files_.File("socket"))) {
  // The empty configuration keeps the user's own tmux settings out.
  Shell(tmux_ + " -f /dev/null new-session -d -x 100 -y 30 " + Quote(command));
}

// Runs before `files_` is destroyed, while the socket still exists.
Tmux::~Tmux() { Shell(tmux_ + " kill-server"); }

std::string Tmux::Screen() const { return Shell(tmux_ + " capture-pane -p").output; }

void Tmux::Keys(const std::string& keys) const { Shell(tmux_ + " send-keys " + keys); }

bool Tmux::ScreenHas(const std::string& text) const {
  return Eventually([&] { return Screen().find(text) != std::string::npos; });
}

}  // namespace harness
