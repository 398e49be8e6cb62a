// The real clock: sleeps until a deadline on the monotonic clock, so a wait lasts as long as
// asked even when a signal interrupts it, and the CPU rests meanwhile. The sleeps are
// relative ones to the deadline: date-faking libraries that tests preload mistake an
// absolute monotonic deadline for one already passed.
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "platform/machine/host_machine.h"

namespace platform {
namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
// The program's time runs on with its waits while it wakes late by less than this.
constexpr std::int64_t kMaxLatenessNs = 250 * kNsPerMs;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Where the program's waits have brought it, and when it last woke.
std::int64_t g_waits_end_ns = 0;
std::int64_t g_woke_ns = 0;

}  // namespace

std::int64_t ProgramTimeNs() {
  const std::int64_t now = MonotonicNs();
  return now - g_woke_ns < kMaxLatenessNs ? std::max(g_waits_end_ns, now - kMaxLatenessNs) : now;
}

void HostClock::Sleep(std::uint32_t ms) {
  const std::int64_t start = MonotonicNs();
  // A wait that follows the last one at once continues the program's time from where that
  // one should have ended, so a late wake-up does not shift what comes after it.
  const std::int64_t base =
      start - g_woke_ns < kMaxLatenessNs && g_waits_end_ns >= start - kMaxLatenessNs
          ? g_waits_end_ns
          : start;
  g_waits_end_ns = base + static_cast<std::int64_t>(ms) * kNsPerMs;
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000u);
  deadline.tv_nsec += static_cast<long>(ms % 1000u) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_nsec -= 1000000000L;
    deadline.tv_sec += 1;
  }
  while (true) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1000000000L;
      left.tv_sec -= 1;
    }
    if (left.tv_sec < 0 || (left.tv_sec == 0 && left.tv_nsec == 0)) break;
    if (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, nullptr) != EINTR) break;
  }
  g_woke_ns = MonotonicNs();
}

std::uint64_t HostClock::NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace platform
