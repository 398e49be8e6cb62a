// The real clock: sleeps until a deadline on the monotonic clock, so a wait lasts as long as
// asked even when a signal interrupts it, and the CPU rests meanwhile. The sleeps are
// relative ones to the deadline: date-faking libraries that tests preload mistake an
// absolute monotonic deadline for one already passed.
#include <time.h>

#include <cerrno>

#include "platform/machine/host_machine.h"

namespace platform {

void HostClock::Sleep(std::uint32_t ms) {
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
    if (left.tv_sec < 0 || (left.tv_sec == 0 && left.tv_nsec == 0)) return;
    if (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, nullptr) != EINTR) return;
  }
}

std::uint64_t HostClock::NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace platform
