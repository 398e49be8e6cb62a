// Recording what the game adapter answered, as a scenario of the simulated adapter: played
// back with sim:FILE, it gives the program the same readings at the same times.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ports/port_io.h"
#include "platform/ports/sim_scenario.h"

namespace platform {

/// Stands in front of the real port backend and watches its answers. After each write to
/// the game port it counts the reads until each axis bit first reads 0: that count is the
/// axis's timer length, the value a scenario line gives it. The writes between two pauses of
/// kPauseMs or more (one refresh of the monitor: its axis and button readings) form one
/// line, which holds a comma list, one value per write, where its writes found different
/// lengths; the line comes into force halfway through the pause before its first write, so
/// that a replay whose timing wavers by less than half the pause meets each write with its
/// value; in one that wavers more, the list starts again with the next burst (a replay's
/// lists start with each burst), so it is out of step for one burst at most. A write that showed no length of an axis (another axis was read) takes the axis's
/// next length. Lines that change nothing are left out.
class PortRecorder : public PortDevice {
 public:
  using Sink = std::function<void(const std::string& line)>;
  static constexpr std::uint64_t kPauseMs = kBurstPauseMs;
  /// At most this many writes in one line; a longer run of writes without a pause (the
  /// trace) starts a new line.
  static constexpr std::size_t kMaxWritesPerLine = 4096;

  /// Records the answers of `inner`; each finished scenario line goes to `sink`, with its
  /// line end.
  PortRecorder(PortDevice& inner, Sink sink);

  /// Times count from here (the moment the simulated adapter counts from in a replay).
  void Begin();
  /// Writes out the line still open.
  void Finish();

  Byte Read(Word port) override;
  void Write(Word port, Byte value) override;

 private:
  struct WriteSeen {
    std::array<std::uint32_t, 4> length{};  // the axis timer lengths this write showed
    std::uint8_t known = 0;                  // bit n: the length of axis n is known
  };
  void EndOfWrite();
  void CloseLine();
  void StartLine(std::uint64_t time_ms);

  PortDevice& inner_;
  Sink sink_;
  std::uint64_t start_ms_ = 0;
  bool begun_ = false;

  // The write being watched.
  bool writing_ = false;
  std::uint32_t reads_ = 0;
  std::uint8_t running_ = 0;  // axis bits not yet seen 0 since the write
  WriteSeen current_;
  std::uint64_t last_write_ms_ = 0;

  // The line being gathered.
  bool line_open_ = false;
  std::uint64_t line_time_ms_ = 0;
  bool buttons_known_ = false;
  std::array<bool, 4> pressed_{};
  std::vector<WriteSeen> writes_;

  // What the last line written said, to leave out lines that change nothing.
  std::array<std::uint32_t, 4> last_length_{};
  bool last_single_ = false;
  std::array<bool, 4> last_pressed_{};
  bool wrote_a_line_ = false;
};

}  // namespace platform
