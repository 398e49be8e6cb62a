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
  termios raw{};
  volatile std::sig_atomic_t saved = 0;
};
SavedMode g_saved;

// Set when the program went on after a stop: the screen is shown again at the next key test.
volatile std::sig_atomic_t g_resumed = 0;

void OnContinue(int /*signal_number*/) {
  const int saved_errno = errno;
  // Raw mode again, unless the job goes on in the background (a background job that sets
  // the terminal would be stopped again; it sets it when it comes to the foreground).
  if (g_saved.saved && tcgetpgrp(g_saved.fd) == getpgrp()) {
    tcsetattr(g_saved.fd, TCSANOW, &g_saved.raw);
  }
  g_resumed = 1;
  errno = saved_errno;
}

// Ctrl-Z: the terminal and the speaker as they were, then the stop itself; SIGCONT brings
// raw mode back.
void OnStop(int signal_number) {
  const int saved_errno = errno;
  RunExitSteps();
  struct sigaction original = {};
  struct sigaction stop_default = {};
  stop_default.sa_handler = SIG_DFL;
  sigemptyset(&stop_default.sa_mask);
  sigaction(signal_number, &stop_default, &original);
  raise(signal_number);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, signal_number);
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &stop_only, &before);  // the process stops here
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal_number, &original, nullptr);
  errno = saved_errno;
}

void InstallJobControl() {
  struct sigaction stop = {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  stop.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &stop, nullptr);
  struct sigaction go_on = {};
  go_on.sa_handler = OnContinue;
  sigemptyset(&go_on.sa_mask);
  go_on.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &go_on, nullptr);
}

}  // namespace

void RestoreTerminalMode() {
  if (g_saved.saved) tcsetattr(g_saved.fd, TCSANOW, &g_saved.settings);
}

HostTerminalKeys::HostTerminalKeys(int fd) : fd_(fd) {}

HostTerminalKeys& StandardInputKeys() {
  static HostTerminalKeys keys(STDIN_FILENO);
  return keys;
}

bool HostTerminalKeys::EnterRawMode() {
  termios settings{};
  if (!isatty(fd_) || tcgetattr(fd_, &settings) != 0) return false;
  g_saved.fd = fd_;
  g_saved.settings = settings;
  g_saved.saved = 1;
  AtEveryExit(RestoreTerminalMode);
  // Also when a library ends the process with exit() (Xlib does when the display goes away).
  std::atexit(RestoreTerminalMode);

  // Input: no line editing, no echo, CR not turned into LF, Ctrl-S and Ctrl-Q as keys.
  // ISIG stays (Ctrl-C ends the program through the signal handlers, Ctrl-Z stops it with
  // the terminal restored and raw mode comes back when it goes on), and so do OPOST and
  // ONLCR, so a line end written to the console still returns to column 1.
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  g_saved.raw = settings;
  InstallJobControl();
  raw_ = tcsetattr(fd_, TCSANOW, &settings) == 0;
  return raw_;
}

void HostTerminalKeys::Gather(int timeout_ms) {
  if (g_resumed) {
    g_resumed = 0;
    Console().Repaint();
  }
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
      } else if (got == 0 && raw_) {
        // A terminal in raw mode waits for at least one byte; it reads as empty only once it
        // has hung up (the read error comes only while the hang-up is under way).
        RuntimeError(EIO, "console:read");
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

bool HostTerminalKeys::KeyPressed() {
  if (codes_.empty()) Gather(0);
  if (!codes_.empty()) return true;
  if (!ended_) return false;
  if (end_key_ready_) return true;
  end_key_ready_ = true;  // the next test finds the end-of-input key again
  return false;
}

Byte HostTerminalKeys::ReadKey() {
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
