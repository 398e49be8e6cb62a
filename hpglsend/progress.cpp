// The progress display.
#include "hpglsend/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace hpglsend {
namespace {

// The shortest time between two unforced redraws while the line is on screen.
constexpr std::uint64_t kRedrawMs = 200;

}  // namespace

// From an hour up the form is h:mm:ss, below it m:ss with unpadded minutes: 3725 gives "1:02:05"
// and 125 gives "2:05".
std::string DurationText(std::uint64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  return text;
}

// A total of 0 means unknown and leaves out both the percentage and the time left. The percentage
// is rounded down and capped at 100, so 999 of 1000 bytes shows 99.
std::string ProgressLine(std::string_view name, std::uint64_t sent_bytes,
                         std::uint64_t total_bytes, double rate_bytes_per_s,
                         std::uint64_t instruction, int page) {
  std::string line(name);
  line += ": ";
  line += std::to_string(sent_bytes);
  if (total_bytes > 0) {
    line += " of " + std::to_string(total_bytes) + " bytes (" +
            std::to_string(std::min<std::uint64_t>(sent_bytes, total_bytes) * 100 / total_bytes) +
            " %)";
  } else {
    line += " bytes";
  }
  // A rate below 1 is not shown, which also keeps the division for the time left away from zero.
  // With 6000 bytes to go at 1000 B/s it reads "0:06 left".
  if (rate_bytes_per_s >= 1) {
    line += ", " + std::to_string(std::llround(rate_bytes_per_s)) + " B/s";
    if (total_bytes > sent_bytes) {
      const auto left_s = static_cast<std::uint64_t>(
          std::llround(static_cast<double>(total_bytes - sent_bytes) / rate_bytes_per_s));
      line += ", " + DurationText(left_s) + " left";
    }
  }
  line += ", instruction " + std::to_string(instruction) + ", page " + std::to_string(page);
  return line;
}

// The stream is held by reference and must outlive this object. Position and clock are passed in
// as functions and read afresh whenever needed.
Progress::Progress(std::ostream& err, bool terminal, std::uint64_t total_bytes,
                   std::function<std::uint64_t()> position,
                   std::function<std::uint64_t()> now_ms)
    : err_(err),
      terminal_(terminal),
      total_bytes_(total_bytes),
      position_(std::move(position)),
      now_ms_(std::move(now_ms)) {}

// Only records what is being sent and writes nothing. The first call also takes the starting time
// and position; until then Draw does nothing.
void Progress::At(std::string_view name, std::uint64_t instruction, int page) {
  if (name_ != name) name_ = name;
  instruction_ = instruction;
  page_ = page;
  if (!started_) {
    started_ = true;
    start_ms_ = now_ms_();
    // Rate and page size are measured from here, so bytes sent before the first instruction count
    // in neither.
    start_position_ = page_start_position_ = position_();
  }
}

void Progress::PageSent(int page, std::uint64_t first_instruction,
                        std::uint64_t last_instruction) {
  // The link's own queries may stand in the output queue for a moment, so the position can
  // fall back by a few bytes; a page is never shown as negative.
  const std::uint64_t position = std::max(position_(), page_start_position_);
  if (!terminal_) {
    err_ << "hpglsend: page " << page << " sent: instructions " << first_instruction << " to "
         << last_instruction << ", " << (position - page_start_position_) << " bytes\n"
         << std::flush;
  }
  // The start of the next page moves on even on a terminal, where no page message is written.
  page_start_position_ = position;
}

// Removes the progress line first so that the message starts on a clean line. The next Draw then
// shows the progress again without waiting for the redraw interval.
void Progress::Say(std::string_view line) {
  Clear();
  err_ << line << '\n' << std::flush;
}

// The forced draw skips the interval so the last figures shown are current, and the newline leaves
// them on screen. If no line is showing, nothing is written.
void Progress::Close() {
  if (line_shown_) Draw(true);
  if (line_shown_) err_ << '\n' << std::flush;
  line_shown_ = false;
}

// No redraw while paused, so the pause message stays the last thing shown.
void Progress::OnWritten() {
  if (!paused_) Draw(false);
}

void Progress::OnPause(std::string_view reason) {
  paused_ = true;
  Say("hpglsend: paused: " + std::string(reason));
}

void Progress::OnResume() {
  paused_ = false;
  Say("hpglsend: going on");
}

void Progress::OnStopRequested() {
  // The message appears once, however often a stop is requested.
  if (stop_told_) return;
  stop_told_ = true;
  Say("hpglsend: stopping at the end of the instruction being sent (Ctrl-C again stops at once)");
}

void Progress::Clear() {
  // Returns to the line start and erases it. Without a shown line nothing is written, which keeps
  // escape codes out of redirected output.
  if (line_shown_) err_ << "\r\x1b[K";
  line_shown_ = false;
}

void Progress::Draw(bool force) {
  if (!terminal_ || !started_) return;
  const std::uint64_t now = now_ms_();
  if (!force && line_shown_ && now - last_draw_ms_ < kRedrawMs) return;
  last_draw_ms_ = now;
  // The position can fall back slightly, and unsigned subtraction below the start would give a
  // huge number.
  const std::uint64_t position = std::max(position_(), start_position_);
  const double elapsed_s = static_cast<double>(now - start_ms_) / 1000.0;
  // Over the first half second the rate would jump about, so 0 is passed and ProgressLine leaves
  // out rate and time left.
  const double rate =
      elapsed_s > 0.5 ? static_cast<double>(position - start_position_) / elapsed_s : 0.0;
  // Erasing after the text removes the end of a longer line drawn before.
  err_ << '\r' << ProgressLine(name_, position, total_bytes_, rate, instruction_, page_)
       << "\x1b[K" << std::flush;
  line_shown_ = true;
}

}  // namespace hpglsend
