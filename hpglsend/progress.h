// What hpglsend shows on standard error while it sends: on a terminal one line, rewritten,
// with the bytes sent, the share of the plot, the rate, the time left, the instruction and
// the page; otherwise one line per page sent. Pauses and messages are lines of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "hpglsend/flow_control.h"

namespace hpglsend {

/// "1:05" for 65 s, "1:01:05" from an hour on.
std::string DurationText(std::uint64_t seconds);

/// The terminal line: "NAME: SENT of TOTAL bytes (P %), RATE B/s, TIME left, instruction I,
/// page G", without the parts that are not known yet.
std::string ProgressLine(std::string_view name, std::uint64_t sent_bytes,
                         std::uint64_t total_bytes, double rate_bytes_per_s,
                         std::uint64_t instruction, int page);

class Progress : public LinkObserver {
 public:
  /// `position` gives the bytes of the plot that have left the computer, counted from its
  /// start; `now_ms` the steady time. `total_bytes` is 0 when the size is not known.
  Progress(std::ostream& err, bool terminal, std::uint64_t total_bytes,
           std::function<std::uint64_t()> position, std::function<std::uint64_t()> now_ms);

  /// The instruction being sent, its file and page.
  void At(std::string_view name, std::uint64_t instruction, int page);
  /// A page has been sent; on a terminal nothing is shown.
  void PageSent(int page, std::uint64_t first_instruction, std::uint64_t last_instruction);
  /// A message line (the progress line is cleared first and drawn again later).
  void Say(std::string_view line);
  /// Ends the progress line.
  void Close();

  void OnWritten() override;
  void OnPause(std::string_view reason) override;
  void OnResume() override;
  void OnStopRequested() override;

 private:
  void Draw(bool force);
  void Clear();

  std::ostream& err_;
  bool terminal_;
  std::uint64_t total_bytes_;
  std::function<std::uint64_t()> position_;
  std::function<std::uint64_t()> now_ms_;
  std::string name_;
  std::uint64_t instruction_ = 0;
  int page_ = 1;
  std::uint64_t start_ms_ = 0;
  std::uint64_t start_position_ = 0;
  bool started_ = false;
  std::uint64_t last_draw_ms_ = 0;
  bool line_shown_ = false;
  bool paused_ = false;
  bool stop_told_ = false;
  std::uint64_t page_start_position_ = 0;
};

}  // namespace hpglsend
