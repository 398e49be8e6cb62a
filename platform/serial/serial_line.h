// A serial line to a device such as a pen plotter: line settings, writes and reads that wait
// at most a given time, the bytes still queued for the wire, and the stop requests (Ctrl-C)
// that end any wait early.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

enum class Parity : std::uint8_t { kNone, kEven, kOdd };

/// How the device paces the sender.
enum class FlowControl : std::uint8_t {
  kQuery,    // the sender asks the device for its free buffer space (no line handshake)
  kXonXoff,  // the driver stops sending on XOFF (0x13) and resumes on XON (0x11)
  kRtsCts,   // the driver sends only while CTS is on
  kNone,     // no pacing at all
};

/// The speeds a line can be set to, in baud.
inline constexpr std::array<std::uint32_t, 24> kStandardBauds = {
    50,    75,    110,   134,    150,    200,    300,    600,    1200,   1800,    2400,    4800,
    9600,  19200, 38400, 57600,  115200, 230400, 460800, 500000, 576000, 921600, 1000000, 2000000};

struct LineSettings {
  std::uint32_t baud = 9600;
  std::uint8_t data_bits = 8;
  Parity parity = Parity::kNone;
  std::uint8_t stop_bits = 1;
  FlowControl flow = FlowControl::kQuery;
};

enum class LineStatus : std::uint8_t {
  kDone,           // `bytes` were moved
  kTimedOut,       // nothing could be moved in the time given
  kStopRequested,  // a new stop request ended the wait
  kFailed,         // the device failed or is gone; `error_number` says why
};

struct LineResult {
  LineStatus status = LineStatus::kDone;
  std::size_t bytes = 0;
  int error_number = 0;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  /// Hands the first bytes of `bytes` to the line, waiting at most `timeout_ms` for it to take
  /// any. kDone with the count taken (at least one), or why none was taken.
  virtual LineResult Write(std::string_view bytes, std::uint32_t timeout_ms) = 0;
  /// Reads what has arrived, waiting at most `timeout_ms` for the first byte.
  virtual LineResult Read(std::span<char> into, std::uint32_t timeout_ms) = 0;
  /// Bytes handed to the line that have not yet left the computer: kDone with the count, or
  /// kFailed when the device is gone.
  virtual LineResult Unsent() = 0;
  /// Throws away bytes that have arrived and were not read.
  virtual void DiscardInput() = 0;
  /// Waits `ms` milliseconds, or less when a new stop request comes.
  virtual void Pause(std::uint32_t ms) = 0;
  /// Milliseconds on a steady clock; the waits above are measured on it.
  virtual std::uint64_t NowMs() = 0;
  /// Stop requests (Ctrl-C, SIGTERM) since the line was opened. A hang-up counts as two.
  virtual int StopRequests() = 0;
};

}  // namespace platform
