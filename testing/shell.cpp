/*
 * Runs commands through a pipe, quotes words for them, and polls a condition with growing pauses.
 */
#include "testing/shell.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace harness {

ShellResult Shell(const std::string& command) {
  ShellResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // pclose waits for the shell and gives its wait status; an end by signal has no exit code and
  // stays -1.
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so each quote closes the word, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool Eventually(const std::function<bool()>& done, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  auto pause = std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(pause);
    // The pauses run 20, 40, 80, 160, then 250 ms.
    pause = std::min(pause * 2, std::chrono::milliseconds(250));
  }
  // The condition may have come true during the last sleep, so it is tested once more.
  return done();
}

}  // namespace harness
