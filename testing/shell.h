// Shell commands for the outside tools of a test (tmux, xwd, xdotool, ...), and the wait for
// an outside program to reach a state.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace harness {

struct ShellResult {
  int exit_code = -1;  // -1 when the shell did not exit normally
  std::string output;  // standard output and standard error
};

/// Runs `command` with /bin/sh, standard error joined to the output, and waits for its end.
ShellResult Shell(const std::string& command);

/// `text` quoted for the shell, as one word.
std::string Quote(const std::string& text);

/// Waits for an event of an outside program (a line on its screen, a file, its end): polls
/// `done` until it holds, at first often, then every 250 ms, so that on a busy machine the
/// polls (a tool started each time) leave the time to the program they wait for. The
/// deadline only ends a wait for what never comes.
bool Eventually(const std::function<bool()>& done,
                std::chrono::seconds deadline = std::chrono::seconds(30));

}  // namespace harness
