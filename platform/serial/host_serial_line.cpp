// The serial line over a Linux terminal device: non-blocking descriptor, poll() for every
// wait, a self-pipe that wakes the waits when a stop signal arrives.
#include "platform/serial/host_serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {
namespace {

// Set by the signal handlers, read by the line. One line at a time owns them.
std::atomic<int> stop_requests{0};
int wake_pipe_write = -1;

extern "C" void OnStopSignal(int signal_number) {
  const int saved_errno = errno;
  // A hang-up leaves no one to wait for: it stops at once, like a second Ctrl-C.
  stop_requests.fetch_add(signal_number == SIGHUP ? 2 : 1);
  if (wake_pipe_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_pipe_write, &byte, 1);
  }
  errno = saved_errno;
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

speed_t SpeedFor(std::uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 500000: return B500000;
    case 576000: return B576000;
    case 921600: return B921600;
    case 1000000: return B1000000;
    case 2000000: return B2000000;
    default: return B0;
  }
}

termios RawSettings(termios t, const LineSettings& settings) {
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
  // CLOCAL: plotters rarely drive DCD, and an unplugged adapter is reported by the driver.
  t.c_cflag |= CREAD | CLOCAL;
  switch (settings.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (settings.parity != Parity::kNone) t.c_cflag |= PARENB;
  if (settings.parity == Parity::kOdd) t.c_cflag |= PARODD;
  if (settings.stop_bits == 2) t.c_cflag |= CSTOPB;
  if (settings.flow == FlowControl::kXonXoff) {
    t.c_iflag |= IXON;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
  }
  if (settings.flow == FlowControl::kRtsCts) t.c_cflag |= CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  const speed_t speed = SpeedFor(settings.baud);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return t;
}

std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

class HostSerialLine : public SerialLine {
 public:
  HostSerialLine(int fd, const termios& saved, int wake_read, int wake_write)
      : fd_(fd), saved_(saved), wake_read_(wake_read), wake_write_(wake_write) {
    stop_requests.store(0);
    wake_pipe_write = wake_write_;
    struct sigaction action{};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], &action, &saved_actions_[i]);
    }
  }

  ~HostSerialLine() override {
    // Bytes the device sent and no one read are of no use to the next program. Output still
    // queued was given up by the caller (a stop at once, a failure); on a held line close()
    // would wait for it for half a minute.
    tcflush(fd_, QueuedBytes() > 0 ? TCIOFLUSH : TCIFLUSH);
    tcsetattr(fd_, TCSANOW, &saved_);
    close(fd_);  // also releases the lock
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
      sigaction(kStopSignals[i], &saved_actions_[i], nullptr);
    }
    wake_pipe_write = -1;
    close(wake_read_);
    close(wake_write_);
  }

  HostSerialLine(const HostSerialLine&) = delete;
  HostSerialLine& operator=(const HostSerialLine&) = delete;

  LineResult Write(std::string_view bytes, std::uint32_t timeout_ms) override {
    return Transfer(POLLOUT, timeout_ms, [&] { return write(fd_, bytes.data(), bytes.size()); });
  }

  LineResult Read(std::span<char> into, std::uint32_t timeout_ms) override {
    return Transfer(POLLIN, timeout_ms, [&] { return read(fd_, into.data(), into.size()); });
  }

  LineResult Unsent() override {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return {LineStatus::kFailed, 0, errno};
    return {LineStatus::kDone, queued > 0 ? static_cast<std::size_t>(queued) : 0, 0};
  }

  void DiscardInput() override { tcflush(fd_, TCIFLUSH); }

  void Pause(std::uint32_t ms) override {
    const int seen = stop_requests.load();
    const std::uint64_t deadline = MonotonicMs() + ms;
    for (std::uint64_t now = MonotonicMs(); now < deadline && stop_requests.load() == seen;
         now = MonotonicMs()) {
      pollfd wake{wake_read_, POLLIN, 0};
      if (poll(&wake, 1, static_cast<int>(deadline - now)) > 0) DrainWakePipe();
    }
  }

  std::uint64_t NowMs() override { return MonotonicMs(); }

  int StopRequests() override { return stop_requests.load(); }

 private:
  template <typename Call>
  LineResult Transfer(short events, std::uint32_t timeout_ms, Call call) {
    const int seen = stop_requests.load();
    const std::uint64_t deadline = MonotonicMs() + timeout_ms;
    bool refused_when_ready = false;
    for (;;) {
      const ssize_t moved = call();
      if (moved > 0) return {LineStatus::kDone, static_cast<std::size_t>(moved), 0};
      // A read of 0 bytes from a terminal is a hang-up: the device is gone.
      if (moved == 0 && events == POLLIN) return {LineStatus::kFailed, 0, EIO};
      if (moved < 0 && errno != EAGAIN && errno != EINTR) {
        return {LineStatus::kFailed, 0, errno};
      }
      if (stop_requests.load() != seen) return {LineStatus::kStopRequested, 0, 0};
      const std::uint64_t now = MonotonicMs();
      if (now >= deadline) return {LineStatus::kTimedOut, 0, 0};
      // A stopped terminal (XOFF) reports room for output yet takes nothing: poll() would
      // return at once, so such a wait is a short sleep instead.
      int wait_ms = static_cast<int>(deadline - now);
      if (refused_when_ready && wait_ms > kStoppedRetryMs) wait_ms = kStoppedRetryMs;
      pollfd fds[2] = {{fd_, events, 0}, {wake_read_, POLLIN, 0}};
      const int ready = poll(fds, 2, wait_ms);
      if (ready < 0 && errno != EINTR) return {LineStatus::kFailed, 0, errno};
      if (fds[1].revents != 0) DrainWakePipe();
      if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0) return {LineStatus::kFailed, 0, EIO};
      if ((fds[0].revents & POLLHUP) != 0 && events == POLLOUT) {
        return {LineStatus::kFailed, 0, EIO};
      }
      refused_when_ready = events == POLLOUT && (fds[0].revents & POLLOUT) != 0;
    }
  }

  std::size_t QueuedBytes() const {
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
    return static_cast<std::size_t>(queued);
  }

  void DrainWakePipe() {
    char bytes[64];
    while (read(wake_read_, bytes, sizeof bytes) > 0) {
    }
  }

  static constexpr int kStoppedRetryMs = 5;

  int fd_;
  termios saved_;
  int wake_read_;
  int wake_write_;
  struct sigaction saved_actions_[std::size(kStopSignals)]{};
};

}  // namespace

OpenedLine OpenSerialLine(const std::string& path, const LineSettings& settings) {
  OpenedLine result;
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    result.problem = OpenProblem::kCannotOpen;
    result.error_number = errno;
    return result;
  }
  const auto fail = [&](OpenProblem problem, int error_number) {
    close(fd);
    result.problem = problem;
    result.error_number = error_number;
    return std::move(result);
  };
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return fail(OpenProblem::kNotATerminal, ENOTTY);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    return fail(errno == EWOULDBLOCK ? OpenProblem::kBusy : OpenProblem::kCannotOpen, errno);
  }
  if (SpeedFor(settings.baud) == B0) return fail(OpenProblem::kSettingsRefused, EINVAL);
  const termios wanted = RawSettings(saved, settings);
  if (tcsetattr(fd, TCSANOW, &wanted) != 0) return fail(OpenProblem::kSettingsRefused, errno);
  // tcsetattr succeeds when any one change took; check that the speed did.
  termios applied{};
  if (tcgetattr(fd, &applied) != 0 || cfgetospeed(&applied) != cfgetospeed(&wanted)) {
    tcsetattr(fd, TCSANOW, &saved);
    return fail(OpenProblem::kSettingsRefused, EINVAL);
  }
  // Answers left over from an earlier run would be taken for answers to this one.
  tcflush(fd, TCIFLUSH);
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
    tcsetattr(fd, TCSANOW, &saved);
    return fail(OpenProblem::kCannotOpen, errno);
  }
  result.line = std::make_unique<HostSerialLine>(fd, saved, wake[0], wake[1]);
  return result;
}

}  // namespace platform
