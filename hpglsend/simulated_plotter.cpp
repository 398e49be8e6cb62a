// The pseudo-terminal side of the simulated plotter.
#include "hpglsend/simulated_plotter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace hpglsend {

// Descriptors start at -1, which marks those never opened or already closed, so that the
// destructor can tell which to close.
struct SimulatedPlotter::Terminal {
  int master = -1;
  int slave = -1;  // held open, so that the device stays while no sender has it open
  int wake[2] = {-1, -1};
  termios at_start{};
};

namespace {

constexpr char kXon = 0x11;

// Compares field by field, since a termios may hold padding or members that say nothing about the
// settings.
bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

// Each failing step returns early with path_ still empty and no thread started; what was opened
// until then is closed by the destructor. The thread starts last, when the descriptors it uses are
// all in place.
SimulatedPlotter::SimulatedPlotter(const PlotterModelOptions& options)
    : terminal_(std::make_unique<Terminal>()), model_(options) {
  Terminal& t = *terminal_;
  t.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (t.master < 0 || grantpt(t.master) != 0 || unlockpt(t.master) != 0) return;
  char name[128];
  if (ptsname_r(t.master, name, sizeof name) != 0) return;
  t.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (t.slave < 0) return;
  // A cooked terminal, as a device node is found, but without echo (the plotter's answers
  // must not come back to it) and without XON/XOFF, so that the sender turning it on shows.
  termios settings{};
  tcgetattr(t.slave, &settings);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  tcsetattr(t.slave, TCSANOW, &settings);
  // Read back rather than copied from `settings`, so that the later comparison is with what the
  // kernel really holds.
  tcgetattr(t.slave, &t.at_start);
  // In packet mode each read from the master begins with a control byte: TIOCPKT_DATA before data,
  // otherwise flags telling of stops, starts and handshake changes.
  int packet_mode = 1;
  if (ioctl(t.master, TIOCPKT, &packet_mode) != 0) return;
  if (pipe2(t.wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  path_ = name;
  thread_ = std::thread([this] { Run(); });
}

// The order matters: the flag is cleared under the lock, the thread is woken from its poll and
// joined, and only then are the descriptors it uses closed.
SimulatedPlotter::~SimulatedPlotter() {
  {
    const std::lock_guard lock(mutex_);
    running_ = false;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
  Terminal& t = *terminal_;
  for (const int fd : {t.master, t.slave, t.wake[0], t.wake[1]}) {
    if (fd >= 0) close(fd);
  }
}

std::uint64_t SimulatedPlotter::NowUs() const {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// The pipe does not block. If it is full the write fails, which does no harm: the unread bytes
// already wake the poll.
void SimulatedPlotter::Wake() {
  if (terminal_->wake[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = write(terminal_->wake[1], &byte, 1);
}

void SimulatedPlotter::SetPaperLever(bool raised) {
  const std::lock_guard lock(mutex_);
  model_.SetPaperLever(raised);
  Wake();
}

void SimulatedPlotter::StopAnswering() {
  const std::lock_guard lock(mutex_);
  model_.StopAnswering();
}

void SimulatedPlotter::HoldXoff() {
  const std::lock_guard lock(mutex_);
  model_.HoldXoff();
  Wake();
}

void SimulatedPlotter::ReleaseXoff() {
  const std::lock_guard lock(mutex_);
  model_.ReleaseXoff();
  Wake();
}

// Closing both ends takes the device away from the sender. The -1 left behind keeps the destructor
// from closing the numbers again, and the wake-up gets the thread out of its poll.
void SimulatedPlotter::Vanish() {
  const std::lock_guard lock(mutex_);
  vanished_ = true;
  Terminal& t = *terminal_;
  close(t.master);
  close(t.slave);
  t.master = t.slave = -1;
  Wake();
}

SimulatorReport SimulatedPlotter::Report() {
  const std::lock_guard lock(mutex_);
  return report_;
}

// `condition` runs with mutex_ held, so it must not call Report() or another method that locks. It
// is checked at once and again after each notification from Run().
bool SimulatedPlotter::WaitUntil(const std::function<bool(const SimulatorReport&)>& condition,
                                 int deadline_s) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::seconds(deadline_s),
                           [&] { return condition(report_); });
}

// False once the device has vanished, as there is no slave left to ask.
bool SimulatedPlotter::SettingsAsAtStart() {
  const std::lock_guard lock(mutex_);
  termios now{};
  return terminal_->slave >= 0 && tcgetattr(terminal_->slave, &now) == 0 &&
         SameSettings(now, terminal_->at_start);
}

// Each round waits without the lock, then holds it while it reads what the sender wrote, feeds the
// model, sends the model's output and refreshes the report. Waiters are notified at the end of the
// round, so they see its results together.
void SimulatedPlotter::Run() {
  Terminal& t = *terminal_;
  // One control byte and up to 4096 bytes of data.
  char buffer[4097];
  for (;;) {
    int wait_ms = 20;
    {
      const std::lock_guard lock(mutex_);
      if (!running_) return;
      if (vanished_) {
        // Nothing more can arrive, so the poll waits without limit until Wake() is called.
        wait_ms = -1;
      } else if (model_.Fill() > 0 || !unsent_.empty()) {
        wait_ms = 1;  // the buffer empties, and an XON may become due
      }
    }
    pollfd fds[2] = {{t.wake[0], POLLIN, 0}, {vanished_ ? -1 : t.master, POLLIN, 0}};
    poll(fds, 2, wait_ms);
    // Emptied completely, or the next poll would return at once.
    if ((fds[0].revents & POLLIN) != 0) {
      while (read(t.wake[0], buffer, sizeof buffer) > 0) {
      }
    }
    const std::lock_guard lock(mutex_);
    if (!running_) return;
    if (vanished_) {
      changed_.notify_all();
      continue;
    }
    const std::uint64_t now = NowUs();
    for (;;) {
      const ssize_t got = read(t.master, buffer, sizeof buffer);
      // The master does not block, so this is the usual way out once everything has been read.
      if (got <= 0) break;
      const auto control = static_cast<unsigned char>(buffer[0]);
      if (control == TIOCPKT_DATA) {
        const std::string_view data(buffer + 1, static_cast<std::size_t>(got - 1));
        model_.Receive(data, now);
        // Both must hold: the sender's side has stopped, and the model has not lifted its XOFF.
        // Bytes that come before the stop is noted are not counted.
        if (report_.stopped && model_.XoffInForce()) {
          bytes_after_stop_ += data.size();
          report_.most_bytes_after_stop =
              std::max(report_.most_bytes_after_stop, bytes_after_stop_);
        }
        continue;
      }
      // The kernel notes a change of the handshake before the restart that switching it
      // off brings, so the handshake's state is taken first.
      if ((control & TIOCPKT_DOSTOP) != 0) report_.xon_xoff_on = report_.xon_xoff_was_on = true;
      if ((control & TIOCPKT_NOSTOP) != 0) report_.xon_xoff_on = false;
      if ((control & TIOCPKT_STOP) != 0) {
        report_.stopped = true;
        // The count begins anew at each stop, while the report keeps the largest: stops followed
        // by 30 and 12 bytes leave 30.
        bytes_after_stop_ = 0;
      }
      // A start uses up the XON noted before it, so the next start needs an XON of its own.
      if ((control & TIOCPKT_START) != 0) {
        // Switching XON/XOFF off (the sender putting the settings back) restarts output too.
        if (!xon_since_start_ && model_.XoffInForce() && report_.xon_xoff_on) {
          ++report_.starts_without_xon;
        }
        xon_since_start_ = false;
        report_.stopped = false;
      }
    }
    const std::string output = model_.TakeOutput(now);
    // Noted before the output is written, so that the start this XON causes finds it when a later
    // round reads it.
    if (output.find(kXon) != std::string::npos) xon_since_start_ = true;
    unsent_ += output;
    // A write may take only part or nothing; the rest stays in unsent_, in order, and shortens the
    // next wait to 1 ms.
    while (!unsent_.empty()) {
      const ssize_t put = write(t.master, unsent_.data(), unsent_.size());
      if (put <= 0) break;
      unsent_.erase(0, static_cast<std::size_t>(put));
    }
    // Appends only what is new: with 4 bytes in the report and 6 in the model, the last 2. This
    // relies on the model's data only growing at its end.
    report_.data.append(model_.Data(), report_.data.size());
    report_.max_fill = model_.MaxFill();
    report_.overflow_bytes = model_.OverflowBytes();
    report_.xoff_count = model_.XoffCount();
    report_.queries_answered = model_.QueriesAnswered();
    changed_.notify_all();
  }
}

}  // namespace hpglsend
