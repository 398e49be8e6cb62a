// A serial line in virtual time for unit tests. What is written goes to a peer (a model of the
// device) at once; what the peer says can be read. Waiting moves the virtual clock on, one
// millisecond at a time, so a timeout of 2 s costs no real time.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/serial/serial_line.h"

namespace platform::fake {

/// The device at the other end of a FakeSerialLine.
class LinePeer {
 public:
  virtual ~LinePeer() = default;
  /// How many bytes the device lets the line send at `now_ms` (0 while it holds the line).
  virtual std::size_t Room(std::uint64_t now_ms) = 0;
  /// Bytes that reached the device.
  virtual void Receive(std::string_view bytes, std::uint64_t now_ms) = 0;
  /// What the device has sent by `now_ms`, taken from it.
  virtual std::string TakeOutput(std::uint64_t now_ms) = 0;
  /// The device has gone (unplugged).
  virtual bool Gone(std::uint64_t now_ms) = 0;
};

class FakeSerialLine : public SerialLine {
 public:
  explicit FakeSerialLine(LinePeer& peer) : peer_(peer) {}

  LineResult Write(std::string_view bytes, std::uint32_t timeout_ms) override {
    const std::uint64_t deadline = now_ms + timeout_ms;
    for (;;) {
      if (peer_.Gone(now_ms)) return {LineStatus::kFailed, 0, EIO};
      const std::size_t room = peer_.Room(now_ms);
      if (room > 0 && !bytes.empty()) {
        const std::size_t n = std::min({room, bytes.size(), max_write_bytes});
        peer_.Receive(bytes.substr(0, n), now_ms);
        written_bytes += n;
        StopWhenDue();
        return {LineStatus::kDone, n, 0};
      }
      if (const auto stopped = WaitOneMs(deadline)) return *stopped;
    }
  }

  LineResult Read(std::span<char> into, std::uint32_t timeout_ms) override {
    const std::uint64_t deadline = now_ms + timeout_ms;
    for (;;) {
      if (peer_.Gone(now_ms)) return {LineStatus::kFailed, 0, EIO};
      pending_ += peer_.TakeOutput(now_ms);
      if (!pending_.empty()) {
        const std::size_t n = std::min(into.size(), pending_.size());
        std::copy_n(pending_.begin(), n, into.begin());
        pending_.erase(0, n);
        return {LineStatus::kDone, n, 0};
      }
      if (const auto stopped = WaitOneMs(deadline)) return *stopped;
    }
  }

  LineResult Unsent() override {
    if (peer_.Gone(now_ms)) return {LineStatus::kFailed, 0, EIO};
    return {LineStatus::kDone, 0, 0};
  }
  void DiscardInput() override {
    pending_.clear();
    peer_.TakeOutput(now_ms);
  }
  void Pause(std::uint32_t ms) override {
    const int seen = stop_requests;
    for (std::uint32_t i = 0; i < ms && stop_requests == seen; ++i) Tick();
  }
  std::uint64_t NowMs() override { return now_ms; }
  int StopRequests() override { return stop_requests; }

  std::uint64_t now_ms = 0;
  int stop_requests = 0;
  std::uint64_t written_bytes = 0;
  /// The most bytes one Write takes.
  std::size_t max_write_bytes = 256;
  /// Once this many bytes were written, the stop requests rise to `stop_to`.
  std::uint64_t stop_after_bytes = UINT64_MAX;
  int stop_to = 1;
  /// At this virtual time the stop requests rise to `stop_to` as well.
  std::uint64_t stop_at_ms = UINT64_MAX;

 private:
  void StopWhenDue() {
    if (written_bytes >= stop_after_bytes && stop_requests < stop_to) stop_requests = stop_to;
  }
  void Tick() {
    ++now_ms;
    if (now_ms >= stop_at_ms && stop_requests < stop_to) stop_requests = stop_to;
  }
  // One virtual millisecond of waiting; the result when the wait is over for another reason.
  std::optional<LineResult> WaitOneMs(std::uint64_t deadline) {
    const int seen = stop_requests;
    if (now_ms >= deadline) return LineResult{LineStatus::kTimedOut, 0, 0};
    Tick();
    if (stop_requests != seen) return LineResult{LineStatus::kStopRequested, 0, 0};
    return std::nullopt;
  }

  LinePeer& peer_;
  std::string pending_;
};

}  // namespace platform::fake
