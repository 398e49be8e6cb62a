#include "hpglview/stroke_pipe.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <csignal>
#include <system_error>
#include <utility>

#include "hpglview/output_block.h"

namespace hpglview {
namespace {

// Waits until `ready` holds for the counter's value. Most waits are short (the other side is
// a block away), and a thread woken from sleep takes long to run again, so it spins for up
// to kSpin before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(50);
template <typename Ready>
std::uint32_t WaitFor(const std::atomic<std::uint32_t>& counter, Ready ready) {
  std::chrono::steady_clock::time_point until{};
  for (unsigned spins = 1;; ++spins) {
    const std::uint32_t value = counter.load(std::memory_order_acquire);
    if (ready(value)) return value;
    if (spins % 256 == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (spins == 256) {
        until = now + kSpin;
      } else if (now > until) {
        counter.wait(value, std::memory_order_acquire);
        continue;
      }
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

}  // namespace

StrokePipe::StrokePipe(std::unique_ptr<PlotSink> inner)
    : inner_(std::move(inner)), blocks_(std::make_unique<std::array<Block, kBlocks>>()) {
  StartFilling();
}

void StrokePipe::StartFilling() const {
  next_ = Filling().strokes.data();
  end_ = next_ + kBlockStrokes;
  general_fill_ = 0;
}

StrokePipe::~StrokePipe() {
  if (!thread_.joinable()) return;
  stop_.store(true);
  published_.fetch_add(1, std::memory_order_release);
  published_.notify_one();
  thread_.join();
}

bool StrokePipe::Pays() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return false;
  return CPU_COUNT(&cpus) >= 3;
}

// The stroke is copied field by field: its caller has just stored them one by one, and a
// wider load of what narrower stores wrote waits until they have landed.
void StrokePipe::OnWholeStroke(const WholeStroke& stroke) {
  if (next_ == end_) [[unlikely]] {
    if (!direct_) Publish();
    if (direct_) return inner_->OnWholeStroke(stroke);
  }
  WholeStroke& kept = *next_++;
  kept.from_x = stroke.from_x;
  kept.from_y = stroke.from_y;
  kept.to_x = stroke.to_x;
  kept.to_y = stroke.to_y;
  kept.pen = stroke.pen;
  kept.colour = stroke.colour;
  kept.width_mm = stroke.width_mm;
}

void StrokePipe::OnStroke(const Stroke& stroke) {
  if (next_ == end_ || general_fill_ == kBlockGeneral) [[unlikely]] {
    if (!direct_) Publish();
    if (direct_) return inner_->OnStroke(stroke);
  }
  Filling().general[general_fill_++] = stroke;
  (next_++)->pen = kGeneral;
}

bool StrokePipe::StartThread() const {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Too many threads, or no memory for a stack.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread_.joinable();
}

// Hands the block being filled to the thread, starting it first, and waits for a free block.
// Without a thread the block is drawn here, and the strokes after it are passed straight on.
void StrokePipe::Publish() const {
  Block& block = Filling();
  block.size = Filled();
  if (!thread_.joinable() && !StartThread()) {
    direct_ = true;
    next_ = end_ = nullptr;
    DrawBlock(block);
    return;
  }
  strokes_since_drain_ += block.size;
  ++head_;
  published_.store(head_, std::memory_order_release);
  published_.notify_one();
  WaitFor(drawn_, [this](std::uint32_t drawn) { return head_ - drawn < kBlocks; });
  // The block to be filled was last read by the thread, on another core as likely as not.
  ClaimCacheLines(&Filling().strokes, sizeof(Block::strokes));
  StartFilling();
}

void StrokePipe::Drain() const {
  if (!direct_ && Filled() > 0) Publish();
  if (thread_.joinable()) {
    WaitFor(drawn_, [this](std::uint32_t drawn) { return drawn == head_; });
    if (failure_) std::rethrow_exception(failure_);
  }
  strokes_since_drain_ = 0;
  settled_bytes_ = inner_->BytesOut().value_or(0);
  settled_stroke_bytes_ = inner_->StrokeBytes();
}

void StrokePipe::DrawBlock(const Block& block) const {
  std::size_t general = 0;
  for (std::size_t i = 0; i < block.size; ++i) {
    const WholeStroke& stroke = block.strokes[i];
    if (stroke.pen == kGeneral) {
      inner_->OnStroke(block.general[general++]);
    } else {
      inner_->OnWholeStroke(stroke);
    }
  }
}

void StrokePipe::Run() const {
  for (std::uint32_t next = 0;; ++next) {
    WaitFor(published_, [next](std::uint32_t published) { return published != next; });
    if (stop_.load()) return;
    if (!failure_) {
      try {
        DrawBlock((*blocks_)[next % kBlocks]);
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
    drawn_.store(next + 1, std::memory_order_release);
    drawn_.notify_one();
  }
}

void StrokePipe::OnLabelRun(const LabelRun& run) {
  Drain();
  inner_->OnLabelRun(run);
}
void StrokePipe::OnArc(const Arc& arc) {
  Drain();
  inner_->OnArc(arc);
}
void StrokePipe::OnFill(const Fill& fill) {
  Drain();
  inner_->OnFill(fill);
}
bool StrokePipe::OnHatch(const Hatching& hatching) {
  Drain();
  return inner_->OnHatch(hatching);
}
void StrokePipe::OnLinePattern(const LinePattern& pattern) {
  Drain();
  inner_->OnLinePattern(pattern);
}
bool StrokePipe::OnChords(const Chords& chords) {
  Drain();
  return inner_->OnChords(chords);
}
bool StrokePipe::OnGroupBegin(std::size_t points, int slot, bool again) {
  Drain();
  return inner_->OnGroupBegin(points, slot, again);
}
void StrokePipe::OnGroupEnd() {
  Drain();
  inner_->OnGroupEnd();
}
bool StrokePipe::OnRepeat(int slot) {
  Drain();
  return inner_->OnRepeat(slot);
}
bool StrokePipe::OnGroupBeginRunningOn(std::size_t points, int slot) {
  Drain();
  return inner_->OnGroupBeginRunningOn(points, slot);
}
bool StrokePipe::OnRepeatRunningOn(int slot) {
  Drain();
  return inner_->OnRepeatRunningOn(slot);
}
void StrokePipe::OnOrientation(bool landscape) {
  Drain();
  inner_->OnOrientation(landscape);
}
void StrokePipe::OnPageEnd() {
  Drain();
  inner_->OnPageEnd();
}
void StrokePipe::OnWarning(std::string_view message) {
  Drain();
  inner_->OnWarning(message);
}
std::optional<std::uint64_t> StrokePipe::BytesOut() const {
  Drain();
  return inner_->BytesOut();
}
std::optional<std::size_t> StrokePipe::StrokeBytes() const {
  Drain();
  return inner_->StrokeBytes();
}

bool StrokePipe::OutputOver(std::uint64_t bar) const {
  if (!direct_ && settled_stroke_bytes_) {
    const std::uint64_t pending = strokes_since_drain_ + Filled();
    // The strokes of a plot times the bytes of one stay far within 64 bits.
    if (settled_bytes_ <= bar && pending * *settled_stroke_bytes_ <= bar - settled_bytes_) {
      return false;
    }
  }
  Drain();
  return inner_->OutputOver(bar);
}

}  // namespace hpglview
