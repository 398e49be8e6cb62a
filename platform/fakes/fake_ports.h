// Port doubles: a byte-level script that records every access, and the simulated adapter
// with positions a test sets.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ports/port_io.h"
#include "platform/ports/simulated_game_port.h"

namespace platform::fake {

/// Answers reads of the game port from a function of the read's number since the last write
/// (1 for the first read after it), and counts the accesses.
class ScriptedPort : public PortDevice {
 public:
  using Answer = std::function<Byte(std::uint32_t read_since_write)>;

  /// Every read answers `byte`.
  void AlwaysRead(Byte byte) {
    answer_ = [byte](std::uint32_t) { return byte; };
  }
  /// All bits read 1, except those of `mask`, which read 0 from read `first_clear_read` on.
  void ClearBitsFromRead(Byte mask, std::uint32_t first_clear_read) {
    answer_ = [mask, first_clear_read](std::uint32_t read) {
      return read >= first_clear_read ? static_cast<Byte>(0xFF & ~mask) : Byte{0xFF};
    };
  }
  void Script(Answer answer) { answer_ = std::move(answer); }

  Byte Read(Word port) override {
    ++reads_;
    if (reads_per_write_.empty()) {
      ++reads_before_first_write_;
    } else {
      ++reads_per_write_.back();
    }
    if (port != kGamePort) ++foreign_accesses_;
    return answer_(reads_per_write_.empty() ? reads_before_first_write_ : reads_per_write_.back());
  }
  void Write(Word port, Byte /*value*/) override {
    if (port != kGamePort) ++foreign_accesses_;
    reads_per_write_.push_back(0);
  }

  std::uint64_t reads() const { return reads_; }
  std::size_t writes() const { return reads_per_write_.size(); }
  /// For each write in order, the reads that followed it before the next write.
  const std::vector<std::uint32_t>& reads_per_write() const { return reads_per_write_; }
  std::uint32_t reads_before_first_write() const { return reads_before_first_write_; }
  int foreign_accesses() const { return foreign_accesses_; }

 private:
  Answer answer_ = [](std::uint32_t) { return Byte{0xFF}; };
  std::uint64_t reads_ = 0;
  std::uint32_t reads_before_first_write_ = 0;
  std::vector<std::uint32_t> reads_per_write_;
  int foreign_accesses_ = 0;
};

/// Adapter inputs that hold what the test set; counts the writes that sampled them.
class SetInputs : public AdapterInputs {
 public:
  /// Sets the timer lengths of the four axes (kOpen: nothing connected).
  void SetAxes(std::uint32_t a1, std::uint32_t a2, std::uint32_t a3, std::uint32_t a4) {
    state_.timer_reads = {a1, a2, a3, a4};
  }
  void SetButtons(bool b1, bool b2, bool b3, bool b4) { state_.pressed = {b1, b2, b3, b4}; }
  /// Button n (1 to 4) pressed or released.
  void SetButton(int n, bool pressed) { state_.pressed[static_cast<std::size_t>(n - 1)] = pressed; }
  /// Runs `step` at every write, before the state is sampled (to press or release buttons
  /// after a number of writes, for example).
  void OnWrite(std::function<void(SetInputs&, std::uint64_t write)> step) {
    on_write_ = std::move(step);
  }

  State AtWrite() override {
    ++writes_;
    if (on_write_) on_write_(*this, writes_);
    return state_;
  }
  std::uint64_t writes() const { return writes_; }

 private:
  State state_;
  std::uint64_t writes_ = 0;
  std::function<void(SetInputs&, std::uint64_t)> on_write_;
};

/// The simulated adapter over SetInputs, in one object for a test fixture.
class FakeAdapter {
 public:
  FakeAdapter() : port_(inputs_) {}
  SetInputs& inputs() { return inputs_; }
  SimulatedGamePort& port() { return port_; }

 private:
  SetInputs inputs_;
  SimulatedGamePort port_;
};

}  // namespace platform::fake
