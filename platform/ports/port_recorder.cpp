// The recorder of the adapter's answers.
#include "platform/ports/port_recorder.h"

#include <utility>

#include "platform/machine/clock.h"
#include "platform/ports/sim_scenario.h"
#include "platform/ports/simulated_game_port.h"

namespace platform {
namespace {

// The axis loop gives up after this many reads: a bit still 1 then is an open input.
constexpr std::uint32_t kReadsOfAnOpenAxis = 65536;

}  // namespace

PortRecorder::PortRecorder(PortDevice& inner, Sink sink) : inner_(inner), sink_(std::move(sink)) {
  last_length_.fill(AdapterInputs::kOpen);
}

void PortRecorder::Begin() {
  begun_ = true;
  start_ms_ = Clock().NowMs();
}

Byte PortRecorder::Read(Word port) {
  const Byte bits = inner_.Read(port);
  if (port != kGamePort || !writing_) return bits;
  ++reads_;
  if (running_ != 0) {
    for (unsigned n = 0; n < 4; ++n) {
      const auto bit = static_cast<std::uint8_t>(1u << n);
      if ((running_ & bit) != 0 && (bits & bit) == 0) {
        current_.length[n] = reads_ - 1;  // the reads before this one found it running
        current_.known = static_cast<std::uint8_t>(current_.known | bit);
        running_ = static_cast<std::uint8_t>(running_ & ~bit);
      }
    }
  }
  if (reads_ == 1) {
    std::array<bool, 4> pressed{};
    for (unsigned n = 0; n < 4; ++n) pressed[n] = (bits & (0x10u << n)) == 0;
    if (!buttons_known_) {
      buttons_known_ = true;
      pressed_ = pressed;
    } else if (pressed != pressed_) {
      // The buttons changed: this write starts a line of its own.
      CloseLine();
      StartLine(last_write_ms_);
      buttons_known_ = true;
      pressed_ = pressed;
    }
  }
  return bits;
}

void PortRecorder::Write(Word port, Byte value) {
  inner_.Write(port, value);
  if (port != kGamePort) return;
  if (!begun_) Begin();
  if (writing_) EndOfWrite();
  const std::uint64_t now_ms = Clock().NowMs() - start_ms_;
  if (!line_open_) {
    StartLine(wrote_a_line_ ? now_ms : 0);
  } else if (now_ms - last_write_ms_ >= kPauseMs) {
    CloseLine();
    StartLine(last_write_ms_ + (now_ms - last_write_ms_) / 2);
  }
  writing_ = true;
  reads_ = 0;
  running_ = 0x0F;
  current_ = WriteSeen{};
  last_write_ms_ = now_ms;
}

void PortRecorder::EndOfWrite() {
  writing_ = false;
  if (reads_ >= kReadsOfAnOpenAxis) {
    for (unsigned n = 0; n < 4; ++n) {
      if ((running_ & (1u << n)) != 0) {
        current_.length[n] = AdapterInputs::kOpen;
        current_.known = static_cast<std::uint8_t>(current_.known | (1u << n));
      }
    }
  }
  writes_.push_back(current_);
  if (writes_.size() >= kMaxWritesPerLine) CloseLine();
}

void PortRecorder::StartLine(std::uint64_t time_ms) {
  line_open_ = true;
  line_time_ms_ = time_ms;
  buttons_known_ = false;
  writes_.clear();
}

void PortRecorder::CloseLine() {
  if (!line_open_) return;
  line_open_ = false;
  if (writes_.empty()) return;
  std::array<std::vector<std::uint32_t>, 4> values;
  bool single = true;
  for (unsigned n = 0; n < 4; ++n) {
    const auto bit = static_cast<std::uint8_t>(1u << n);
    // A write that showed no length of this axis (another axis was being read) may take any
    // value: it takes the next length shown, else the one before it.
    std::vector<std::uint32_t>& list = values[n];
    list.assign(writes_.size(), last_length_[n]);
    std::uint32_t next = last_length_[n];
    for (const WriteSeen& seen : writes_) {
      if ((seen.known & bit) != 0) next = seen.length[n];  // ends as the last length shown
    }
    for (std::size_t i = writes_.size(); i-- > 0;) {
      if ((writes_[i].known & bit) != 0) next = writes_[i].length[n];
      list[i] = next;
    }
    bool same = true;
    for (std::uint32_t v : list) same = same && v == list.front();
    if (same) list.resize(1);
    single = single && same;
  }
  std::array<std::uint32_t, 4> lengths{};
  for (unsigned n = 0; n < 4; ++n) lengths[n] = values[n].back();
  const bool unchanged =
      single && last_single_ && wrote_a_line_ && lengths == last_length_ && pressed_ == last_pressed_;
  last_length_ = lengths;
  last_pressed_ = pressed_;
  last_single_ = single;
  if (unchanged) return;
  wrote_a_line_ = true;
  sink_(Scenario::FormatLine(line_time_ms_, {values[0], values[1], values[2], values[3]},
                             pressed_));
}

void PortRecorder::Finish() {
  if (writing_) EndOfWrite();
  CloseLine();
}

}  // namespace platform
