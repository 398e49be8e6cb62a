// The links: the query handshake's block loop and answer reader, and the driver-paced stream.
#include "hpglsend/flow_control.h"

#include <algorithm>
#include <array>

namespace hpglsend {
namespace {

using platform::LineStatus;

// Sends plot bytes over a serial line in one of two ways and reports how that went as a
// LinkOutcome. The query link asks the plotter for its free space and sends blocks that fit; the
// stream link hands over everything and lets the line's flow control hold it back. Both write
// through WriteAll, which keeps the byte counts, tells the observer of holds and looks for stop
// requests. MakeLink picks the link; its user calls Send for the data and Finish at the end to
// wait until the plotter or the queue is empty.
constexpr std::uint32_t kShortestPollMs = 4;
// Waits double from 4 up to this limit: 4, 8, 16 and so on to 256.
constexpr std::uint32_t kLongestPollMs = 256;
constexpr std::uint32_t kDrainPollMs = 10;
// An answer of 64 characters is still accepted and the 65th ends it as bad, so a line that never
// sends a CR cannot grow the text without bound.
constexpr std::size_t kLongestAnswer = 64;
// A block is worth sending when it is this part of the largest free space seen, or the rest.
constexpr std::size_t kBlockFraction = 4;
constexpr std::size_t kSmallestBlock = 32;

// Status bits of the ESC . O answer.
constexpr long kStatusBufferEmpty = 8;
constexpr long kStatusViewPressed = 16;
constexpr long kStatusLeverRaised = 32;

// Keeps a running account of the plotter's free space: the last answer less what was sent since.
// The plotter can only have freed more in the meantime, so a block within room_ fits.
class QueryLink : public Link {
 public:
  QueryLink(platform::SerialLine& line, LinkObserver& observer)
      : Link(line, observer, "the plotter holds the line") {}

  LinkOutcome Send(std::string_view bytes, Answer answer) override {
    while (!bytes.empty()) {
      // With a largest room of 1024 this asks for 256 bytes, or for 100 if only 100 are left.
      // Before the first answer the largest room is 0 and the smallest block, 32, applies. Waiting
      // for a fair-sized block avoids a query for every few bytes freed.
      const std::size_t wanted =
          std::min(bytes.size(), std::max(kSmallestBlock, largest_room_ / kBlockFraction));
      // The plotter is asked only when the remembered room is too small, which saves a round trip
      // for blocks that still fit.
      if (room_ < wanted) {
        if (LinkOutcome asked = AskRoom(); !asked.Ok()) return asked;
        if (room_ < wanted) {
          line_.Pause(poll_ms_);
          poll_ms_ = std::min(poll_ms_ * 2, kLongestPollMs);
          if (StoppedAtOnce()) return {LinkError::kStoppedAtOnce, 0, {}};
          continue;
        }
        // Enough room after asking halves the next wait, so the polling adapts to the plotter's
        // speed instead of starting over.
        poll_ms_ = std::max(poll_ms_ / 2, kShortestPollMs);
      }
      // Never 0: both the room and the remaining bytes are at least wanted, which is at least 1,
      // so each round makes progress.
      const std::size_t n = std::min(room_, bytes.size());
      if (LinkOutcome written = WriteAll(bytes.substr(0, n), true, true); !written.Ok()) {
        return written;
      }
      room_ -= n;
      bytes.remove_prefix(n);
    }
    if (answer == Answer::kNone) return {};
    // The answer's content does not matter, but it must be taken off the line; left there, it
    // would be read as the reply to the next query.
    std::string ignored;
    return ReadAnswer(ignored,
                      answer == Answer::kAtOnce ? kAnswerTimeoutMs : kBufferedAnswerTimeoutMs);
  }

  LinkOutcome Finish() override {
    std::uint32_t wait_ms = kShortestPollMs;
    for (;;) {
      long status = 0;
      if (LinkOutcome asked = AskStatus(status); !asked.Ok()) return asked;
      // A status of 8 ends the wait; 24 (8 + 16) would not, since the view button is pressed
      // although the buffer is empty.
      if ((status & (kStatusLeverRaised | kStatusViewPressed)) == 0 &&
          (status & kStatusBufferEmpty) != 0) {
        return {};
      }
      line_.Pause(wait_ms);
      wait_ms = std::min(wait_ms * 2, kLongestPollMs);
      // One stop request is enough here, while Send goes on until the second.
      if (line_.StopRequests() > 0) return {LinkError::kStoppedAtOnce, 0, {}};
    }
  }

 private:
  // Asks for the status until the plotter is not paused, then for the free space.
  LinkOutcome AskRoom() {
    long status = 0;
    if (LinkOutcome asked = AskStatus(status); !asked.Ok()) return asked;
    long room = 0;
    if (LinkOutcome asked = Query('B', room); !asked.Ok()) return asked;
    // A zero or negative answer counts as no room; converted unchecked, a negative one would
    // become a huge size.
    room_ = room > 0 ? static_cast<std::size_t>(room) : 0;
    largest_room_ = std::max(largest_room_, room_);
    return {};
  }

  // The status once the plotter is not paused; a pause is reported and waited out.
  LinkOutcome AskStatus(long& status) {
    for (;;) {
      if (LinkOutcome asked = Query('O', status); !asked.Ok()) return asked;
      // The lever comes first: with both bits set (48) it is the reason given. The reason is
      // reported once per pause, even if it changes before the plotter resumes.
      const char* reason = (status & kStatusLeverRaised) != 0   ? "paper lever raised"
                           : (status & kStatusViewPressed) != 0 ? "view button pressed"
                                                                : nullptr;
      if (reason == nullptr) {
        if (paused_) observer_.OnResume();
        paused_ = false;
        return {};
      }
      if (!paused_) observer_.OnPause(reason);
      paused_ = true;
      line_.Pause(kPausePollMs);
      if (StoppedAtOnce()) return {LinkError::kStoppedAtOnce, 0, {}};
    }
  }

  LinkOutcome Query(char command, long& value) {
    // The three bytes have no terminating zero, so their length is passed along. They are not
    // counted as plot bytes.
    const std::array<char, 3> query = {0x1b, '.', command};
    if (LinkOutcome written = WriteAll(std::string_view(query.data(), query.size()), false, true);
        !written.Ok()) {
      return written;
    }
    std::string answer;
    if (LinkOutcome read = ReadAnswer(answer, kAnswerTimeoutMs); !read.Ok()) return read;
    std::size_t i = 0;
    const bool negative = !answer.empty() && answer[0] == '-';
    if (negative || (!answer.empty() && answer[0] == '+')) i = 1;
    // A sign without digits is no number.
    if (i == answer.size()) return {LinkError::kBadAnswer, 0, answer};
    value = 0;
    for (; i < answer.size(); ++i) {
      // The limit is tested before the multiplication: from 100000000 the next step gives at most
      // 1000000009, which fits a 32-bit long.
      if (answer[i] < '0' || answer[i] > '9' || value > 100000000) {
        return {LinkError::kBadAnswer, 0, answer};
      }
      value = value * 10 + (answer[i] - '0');
    }
    if (negative) value = -value;
    return {};
  }

  // One answer line, up to its CR; line feeds, blanks and flow-control bytes around it are
  // dropped.
  LinkOutcome ReadAnswer(std::string& answer, std::uint32_t timeout_ms) {
    // One deadline for the whole answer, so bytes that trickle in do not extend the wait.
    const std::uint64_t deadline = line_.NowMs() + timeout_ms;
    answer.clear();
    for (;;) {
      // Bytes left from an earlier read come first, and whatever follows the CR stays in unread_
      // for the next answer.
      while (!unread_.empty()) {
        const char c = unread_.front();
        unread_.erase(0, 1);
        if (c == '\r') {
          // A CR with nothing before it is skipped, so success always means a non-empty answer.
          if (!answer.empty()) return {};
        } else if (c != '\n' && c != ' ' && c != 0x11 && c != 0x13) {
          answer += c;
          if (answer.size() > kLongestAnswer) return {LinkError::kBadAnswer, 0, answer};
        }
      }
      if (StoppedAtOnce()) return {LinkError::kStoppedAtOnce, 0, {}};
      const std::uint64_t now = line_.NowMs();
      // Tested before the subtraction below, which would otherwise wrap around once the deadline
      // has passed.
      if (now >= deadline) return {LinkError::kNoAnswer, 0, answer};
      std::array<char, 64> chunk{};
      const platform::LineResult got =
          line_.Read(chunk, static_cast<std::uint32_t>(deadline - now));
      switch (got.status) {
        case LineStatus::kDone:
          unread_.append(chunk.data(), got.bytes);
          break;
        case LineStatus::kTimedOut:
          return {LinkError::kNoAnswer, 0, answer};
        case LineStatus::kFailed:
          return {LinkError::kGone, got.error_number, {}};
        case LineStatus::kStopRequested:
          // A first stop request only interrupts the wait; reading goes on with the time that
          // remains.
          if (StoppedAtOnce()) return {LinkError::kStoppedAtOnce, 0, {}};
          break;
      }
    }
  }

  std::size_t room_ = 0;
  std::size_t largest_room_ = 0;
  std::uint32_t poll_ms_ = kShortestPollMs;
  bool paused_ = false;
  std::string unread_;
};

// Needs no answers from the plotter, so Send ignores what kind is due. It returns once the line
// has accepted the bytes, which may still be queued; Finish waits for the queue to empty.
class StreamLink : public Link {
 public:
  StreamLink(platform::SerialLine& line, LinkObserver& observer, std::string hold_reason)
      : Link(line, observer, std::move(hold_reason)) {}

  LinkOutcome Send(std::string_view bytes, Answer) override {
    return WriteAll(bytes, true, false);
  }
  LinkOutcome Finish() override { return Drain(true); }
};

}  // namespace

std::uint64_t Link::PlotBytesSent() {
  const std::uint64_t unsent = line_.Unsent().bytes;
  // The link's own queries are the last bytes in the queue only for a moment; count the queue
  // against the plot bytes.
  return plot_bytes_ > unsent ? plot_bytes_ - unsent : 0;
}

// True from the second request on. The observer is told at every check that finds a request, not
// just at the first.
bool Link::StoppedAtOnce() {
  const int requests = line_.StopRequests();
  if (requests > 0) observer_.OnStopRequested();
  return requests >= 2;
}

// Tells the observer once per hold; ReportMoving ends the hold and makes the next one reportable.
void Link::ReportHeld() {
  if (!held_reported_) observer_.OnPause(hold_reason_);
  held_reported_ = true;
}

void Link::ReportMoving() {
  if (held_reported_) observer_.OnResume();
  held_reported_ = false;
}

LinkOutcome Link::WriteAll(std::string_view bytes, bool plot_bytes, bool held_is_error) {
  while (!bytes.empty()) {
    // A stop request that came between two waits ends no wait; it is looked at here.
    if (StoppedAtOnce()) return {LinkError::kStoppedAtOnce, 0, {}};
    const platform::LineResult put = line_.Write(bytes, kAnswerTimeoutMs);
    switch (put.status) {
      case LineStatus::kDone:
        // The line may accept only part of the bytes; the rest goes into the next round.
        bytes.remove_prefix(put.bytes);
        all_bytes_ += put.bytes;
        if (plot_bytes) plot_bytes_ += put.bytes;
        ReportMoving();
        observer_.OnWritten();
        break;
      case LineStatus::kFailed:
        return {LinkError::kGone, put.error_number, {}};
      case LineStatus::kStopRequested:
        if (StoppedAtOnce()) return {LinkError::kStoppedAtOnce, 0, {}};
        break;
      case LineStatus::kTimedOut:
        if (held_is_error) return {LinkError::kNoAnswer, 0, {}};
        // Everything ever written is still queued, so the device has taken nothing: 500 written
        // and 500 queued is an error, 500 written and 480 queued is a hold that is waited out.
        if (all_bytes_ <= line_.Unsent().bytes) return {LinkError::kNeverTaken, 0, {}};
        ReportHeld();
        break;
    }
  }
  return {};
}

LinkOutcome Link::Drain(bool any_stop_ends) {
  platform::LineResult queued = line_.Unsent();
  std::size_t unsent = queued.bytes;
  std::uint64_t last_change_ms = line_.NowMs();
  // A device that went away with bytes still queued has not sent them.
  if (queued.status == LineStatus::kFailed) return {LinkError::kGone, queued.error_number, {}};
  while (unsent > 0) {
    line_.Pause(kDrainPollMs);
    if (line_.StopRequests() >= (any_stop_ends ? 1 : 2)) {
      return {LinkError::kStoppedAtOnce, 0, {}};
    }
    queued = line_.Unsent();
    if (queued.status == LineStatus::kFailed) return {LinkError::kGone, queued.error_number, {}};
    const std::size_t now_unsent = queued.bytes;
    const std::uint64_t now_ms = line_.NowMs();
    // Any change of the queue counts as movement and restarts the time after which a hold is
    // reported.
    if (now_unsent != unsent) {
      unsent = now_unsent;
      last_change_ms = now_ms;
      ReportMoving();
    } else if (now_ms - last_change_ms >= kAnswerTimeoutMs) {
      if (all_bytes_ <= unsent) return {LinkError::kNeverTaken, 0, {}};
      ReportHeld();
    }
  }
  ReportMoving();
  return {};
}

std::unique_ptr<Link> MakeLink(platform::FlowControl flow, platform::SerialLine& line,
                               LinkObserver& observer) {
  switch (flow) {
    case platform::FlowControl::kQuery:
      return std::make_unique<QueryLink>(line, observer);
    case platform::FlowControl::kXonXoff:
      return std::make_unique<StreamLink>(line, observer, "the plotter holds the line (XOFF)");
    case platform::FlowControl::kRtsCts:
      return std::make_unique<StreamLink>(line, observer, "the plotter holds the line (CTS off)");
    case platform::FlowControl::kNone:
      break;
  }
  // Reached for kNone and for a value outside the cases, so the result is never null.
  return std::make_unique<StreamLink>(line, observer, "the line takes nothing");
}

}  // namespace hpglsend
