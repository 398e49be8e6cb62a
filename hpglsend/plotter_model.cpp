// The plotter model: the byte parser that tells device-control sequences from buffered data,
// the buffer, and the answers.
#include "hpglsend/plotter_model.h"

#include <algorithm>
#include <string>

namespace hpglsend {
namespace {

constexpr char kEsc = 0x1b;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

// ESC . sequences with parameters, ended by ':'.
bool TakesParameters(char command) {
  // Any other non-query command is complete at its letter, and the parser returns to plot data
  // right after it.
  return command == '@' || command == 'H' || command == 'I' || command == 'M' ||
         command == 'N' || command == 'T';
}

bool IsQuery(char command) {
  return command == 'B' || command == 'O' || command == 'L' || command == 'E';
}

}  // namespace

// The buffer is drained up to now first, so the new bytes meet the room the plotter has at this
// moment.
void PlotterModel::Receive(std::string_view bytes, std::uint64_t now_us) {
  Advance(now_us);
  for (const char byte : bytes) Byte(byte);
  UpdateXonXoff();
}

std::string PlotterModel::TakeOutput(std::uint64_t now_us) {
  Advance(now_us);
  UpdateXonXoff();
  std::string out;
  out.swap(output_);
  return out;
}

// The first call, or a time earlier than the last, only sets the starting point and drains
// nothing.
void PlotterModel::Advance(std::uint64_t now_us) {
  if (!started_ || now_us < last_us_) {
    started_ = true;
    last_us_ = now_us;
    return;
  }
  const double elapsed_s = static_cast<double>(now_us - last_us_) / 1e6;
  last_us_ = now_us;
  // last_us_ has already moved on, so time spent with the lever raised or view pressed is never
  // drained later.
  if (lever_raised_ || view_pressed_) return;
  // The fraction of a byte is carried over so that short steps lose nothing. At 2000 bytes/s, two
  // steps of 300 us give 0.6 and then 1.2: one byte leaves and about 0.2 stays.
  drained_carry_ += elapsed_s * options_.drain_bytes_per_s;
  const auto whole = static_cast<std::size_t>(drained_carry_);
  drained_carry_ -= static_cast<double>(whole);
  fill_ -= std::min(fill_, whole);
  if (fill_ == 0) drained_carry_ = 0;  // an empty plotter does not save up drawing time
  UpdateXonXoff();
}

// Works even without the XON/XOFF handshake. If an XOFF is already in force no second one is sent,
// but the hold still blocks the XON.
void PlotterModel::HoldXoff() {
  xoff_held_ = true;
  if (!xoff_sent_) {
    output_ += kXoff;
    xoff_sent_ = true;
    ++xoff_count_;
  }
}

// Without the handshake the XON follows at once; with it, only when the fill is down to
// xon_fill_bytes.
void PlotterModel::ReleaseXoff() {
  xoff_held_ = false;
  UpdateXonXoff();
}

// The parse state outlives the call, so a sequence may arrive split over several Receive calls.
// Device-control bytes are recorded in data_ but take no buffer space.
void PlotterModel::Byte(char byte) {
  switch (parse_) {
    case Parse::kData:
      if (byte == kEsc) {
        parse_ = Parse::kEscape;
      } else {
        Buffer(byte);
      }
      return;
    case Parse::kEscape:
      if (byte == '.') {
        parse_ = Parse::kEscapeDot;
      } else {
        // Not a device-control sequence: the escape and this byte are plot data.
        parse_ = Parse::kData;
        Buffer(kEsc);
        Buffer(byte);
      }
      return;
    case Parse::kEscapeDot:
      if (IsQuery(byte)) {
        parse_ = Parse::kData;
        Answer(byte);
        return;
      }
      data_ += kEsc;
      data_ += '.';
      data_ += byte;
      parse_ = TakesParameters(byte) ? Parse::kEscapeParameters : Parse::kData;
      return;
    case Parse::kEscapeParameters:
      data_ += byte;
      if (byte == ':') parse_ = Parse::kData;
      return;
  }
}

void PlotterModel::Answer(char query) {
  if (!answering_) return;
  ++queries_answered_;
  switch (query) {
    case 'B':
      // The fill can exceed the buffer size under XOFF; min keeps the unsigned subtraction from
      // wrapping, and the answer is then 0. With 1024 bytes and 1000 filled it is "24".
      output_ += std::to_string(options_.buffer_bytes - std::min(fill_, options_.buffer_bytes));
      break;
    case 'O': {
      // The status is a sum: an empty buffer with the lever raised gives 8 + 32 = 40.
      int status = fill_ == 0 ? 8 : 0;
      if (view_pressed_) status += 16;
      if (lever_raised_) status += 32;
      output_ += std::to_string(status);
      break;
    }
    case 'L':
      output_ += std::to_string(options_.buffer_bytes);
      break;
    default:
      output_ += '0';
      break;
  }
  output_ += '\r';
}

// data_ records the byte even when it overflows; only the fill leaves it out.
void PlotterModel::Buffer(char byte) {
  data_ += byte;
  if (xoff_sent_) {
    // Sent before the XOFF reached the sender: the headroom below the XOFF mark takes it.
    ++bytes_under_xoff_;
  } else if (fill_ >= options_.buffer_bytes) {
    ++overflow_bytes_;
    return;
  }
  ++fill_;
  max_fill_ = std::max(max_fill_, fill_);
  UpdateXonXoff();
}

// Between the two marks nothing changes, which prevents rapid switching. With the default sizes
// XOFF goes out at a fill of 769, where 255 bytes are free, and XON at 256.
void PlotterModel::UpdateXonXoff() {
  if (!options_.xon_xoff && !xoff_held_ && !xoff_sent_) return;
  const std::size_t free_bytes = options_.buffer_bytes - std::min(fill_, options_.buffer_bytes);
  if (!xoff_sent_ && options_.xon_xoff && free_bytes < options_.xoff_free_bytes) {
    output_ += kXoff;
    xoff_sent_ = true;
    ++xoff_count_;
  } else if (xoff_sent_ && !xoff_held_ &&
             (!options_.xon_xoff || fill_ <= options_.xon_fill_bytes)) {
    output_ += kXon;
    xoff_sent_ = false;
  }
}

}  // namespace hpglsend
