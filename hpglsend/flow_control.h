// The four ways of pacing a plot to the plotter over a serial line. Query asks the plotter for
// its free buffer space before every block and sends no more than that; XON/XOFF and RTS/CTS
// leave the pacing to the driver; none sends as fast as the line goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial/serial_line.h"

namespace hpglsend {

/// How long the plotter may take to answer a query, and the line may refuse to move.
inline constexpr std::uint32_t kAnswerTimeoutMs = 2000;
/// How long an HP-GL output instruction from the plot may take to be answered: the plotter
/// answers once it has drawn what its buffer held before it.
inline constexpr std::uint32_t kBufferedAnswerTimeoutMs = 30000;
/// How often a paused plotter is asked whether it goes on.
inline constexpr std::uint32_t kPausePollMs = 250;

enum class LinkError : std::uint8_t {
  kNone,
  kNoAnswer,       // the plotter did not answer in time
  kBadAnswer,      // it answered something that is not a number (`answer`)
  kNeverTaken,     // the line has not let a single byte go
  kGone,           // the device failed (`error_number`)
  kStoppedAtOnce,  // a second stop request
};

/// Whether and when the plotter answers an instruction of the plot.
enum class Answer : std::uint8_t {
  kNone,
  kAtOnce,     // a device-control request
  kWhenDrawn,  // an HP-GL output instruction: answered once the plotter reaches it
};

struct LinkOutcome {
  LinkError error = LinkError::kNone;
  int error_number = 0;
  std::string answer;
  bool Ok() const { return error == LinkError::kNone; }
};

/// Told what the link is doing, for the progress display.
class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  virtual void OnWritten() = 0;
  /// The plot stands still: the plotter is paused (`reason`), or holds the line.
  virtual void OnPause(std::string_view reason) = 0;
  virtual void OnResume() = 0;
  /// The first stop request arrived while the link was waiting.
  virtual void OnStopRequested() = 0;
};

class Link {
 public:
  Link(platform::SerialLine& line, LinkObserver& observer, std::string hold_reason)
      : line_(line), observer_(observer), hold_reason_(std::move(hold_reason)) {}
  virtual ~Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  /// Sends plot bytes. When the plot's own instruction is one the plotter answers, the
  /// answer is read and dropped (query mode), so that it is never taken for an answer to the
  /// link's own queries.
  virtual LinkOutcome Send(std::string_view bytes, Answer answer) = 0;
  /// Waits until the plotter has everything: in query mode until its buffer is empty,
  /// otherwise until every byte has left the computer. A stop request ends the wait.
  virtual LinkOutcome Finish() = 0;
  /// Waits until every byte handed to the line has left the computer; a second stop request
  /// ends the wait, or any one when `any_stop_ends`.
  LinkOutcome Drain(bool any_stop_ends = false);
  /// Plot bytes handed to the line (the link's own queries not counted).
  std::uint64_t PlotBytesWritten() const { return plot_bytes_; }
  /// Plot bytes that have left the computer.
  std::uint64_t PlotBytesSent();

 protected:
  /// Writes all of `bytes`. `held_is_error`: a line that takes nothing for 2 s means the
  /// plotter is not there, rather than that it holds the line.
  LinkOutcome WriteAll(std::string_view bytes, bool plot_bytes, bool held_is_error);
  /// True after a second stop request; the first one is told to the observer.
  bool StoppedAtOnce();
  void ReportHeld();
  void ReportMoving();

  platform::SerialLine& line_;
  LinkObserver& observer_;

 private:
  std::string hold_reason_;
  std::uint64_t plot_bytes_ = 0;
  std::uint64_t all_bytes_ = 0;
  bool held_reported_ = false;
};

std::unique_ptr<Link> MakeLink(platform::FlowControl flow, platform::SerialLine& line,
                               LinkObserver& observer);

}  // namespace hpglsend
