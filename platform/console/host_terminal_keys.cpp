// Real backend: raw mode with termios, input with poll and read.
#include "platform/console/host_terminal_keys.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/process.h"
#include "platform/runtime.h"

namespace platform {
namespace {

// What the exit step needs, kept where a signal handler may reach it.
struct SavedMode {
  int fd = -1;
  termios settings{};
  volatile std::sig_atomic_t saved = 0;
};
SavedMode g_saved;

}  // namespace

void RestoreTerminalMode() {
  if (g_saved.saved) tcsetattr(g_saved.fd, TCSANOW, &g_saved.settings);
}

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {}

bool TerminalKeys::EnterRawMode() {
  termios settings{};
  if (!isatty(fd_) || tcgetattr(fd_, &settings) != 0) return false;
  g_saved.fd = fd_;
  g_saved.settings = settings;
  g_saved.saved = 1;
  AtEveryExit(RestoreTerminalMode);
  // Also when a library ends the process with exit() (Xlib does when the display goes away).
  std::atexit(RestoreTerminalMode);

  // Input: no line editing, no echo, CR not turned into LF, Ctrl-S and Ctrl-Q as keys.
  // ISIG stays (Ctrl-C ends the program through the signal handlers), and so do OPOST and
  // ONLCR, so a line end written to the console still returns to column 1.
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return tcsetattr(fd_, TCSANOW, &settings) == 0;
}

void TerminalKeys::Gather(int timeout_ms) {
  if (!ended_) {
    pollfd input{fd_, POLLIN, 0};
    const int ready = poll(&input, 1, timeout_ms);
    if (ready > 0) {
      unsigned char buffer[256];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        for (ssize_t i = 0; i < got; ++i) decoder_.Feed(buffer[i], decoded_);
        // The rest of an escape sequence follows at once; if it does not, Esc was a key.
        while (decoder_.Pending()) {
          pollfd more{fd_, POLLIN, 0};
          if (poll(&more, 1, kEscapeWaitMs) <= 0) {
            decoder_.Pause(decoded_);
            break;
          }
          const ssize_t next = read(fd_, buffer, sizeof buffer);
          if (next <= 0) {
            decoder_.Pause(decoded_);
            break;
          }
          for (ssize_t i = 0; i < next; ++i) decoder_.Feed(buffer[i], decoded_);
        }
      } else if (got == 0) {
        ended_ = true;  // the end of a file or a pipe
        decoder_.Pause(decoded_);
      } else if (errno != EINTR && errno != EAGAIN) {
        // The terminal has gone (a hang-up reads as EIO): the console is lost.
        RuntimeError(errno, "console:read");
      }
    } else if (ready < 0 && errno != EINTR) {
      RuntimeError(errno, "console:poll");
    }
    codes_.insert(codes_.end(), decoded_.begin(), decoded_.end());
    decoded_.clear();
  }
  // A window's keys arrive whole (both codes of an extended key at once).
  while (other_ != nullptr && other_->KeyPressed()) codes_.push_back(other_->ReadKey());
}

bool TerminalKeys::KeyPressed() {
  if (codes_.empty()) Gather(0);
  if (!codes_.empty()) return true;
  if (!ended_) return false;
  if (end_key_ready_) return true;
  end_key_ready_ = true;  // the next test finds the end-of-input key again
  return false;
}

Byte TerminalKeys::ReadKey() {
  while (codes_.empty()) {
    if (ended_) {
      end_key_ready_ = false;
      return kEndOfInputKey;
    }
    // With a window joined, look at it now and then while the terminal stays quiet.
    Gather(other_ != nullptr ? 10 : -1);
  }
  const Byte code = codes_.front();
  codes_.pop_front();
  return code;
}

}  // namespace platform
