// Millisecond delays and the monotonic time they are measured on.
#pragma once

#include <cstdint>

#include "platform/numbers.h"

namespace platform {

class ClockDevice {
 public:
  virtual ~ClockDevice() = default;
  /// Waits `ms` milliseconds. The real clock sleeps; it never spins.
  virtual void Sleep(std::uint32_t ms) = 0;
  /// Milliseconds since an arbitrary start, steady.
  virtual std::uint64_t NowMs() = 0;
};

ClockDevice& Clock();

/// Pauses at least this long write out the console first.
inline constexpr Word kShortestVisiblePauseMs = 50;

/// The console's millisecond delay: writes out the console (for a pause long enough to be
/// seen), then waits `ms` milliseconds.
void Delay(Word ms);

}  // namespace platform
