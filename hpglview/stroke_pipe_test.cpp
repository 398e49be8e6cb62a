#include "hpglview/stroke_pipe.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace hpglview {
namespace {

// Writes every call it is given as a line, and checks how it is called: never by two threads
// at once, and off the thread that made it only with the ending signals blocked. Its bytes out
// grow by kBytesPerStroke for each stroke; it may throw at a stroke.
class CallLog : public PlotSink {
 public:
  explicit CallLog(std::optional<std::size_t> stroke_bytes = std::nullopt)
      : stroke_bytes_(stroke_bytes) {}

  void OnStroke(const Stroke& s) override {
    Log("stroke " + std::to_string(s.from.x) + " " + std::to_string(s.to.y) + " " +
        std::to_string(s.pen));
    ++strokes;
  }
  void OnWholeStroke(const WholeStroke& s) override {
    Log("whole " + std::to_string(s.from_x) + " " + std::to_string(s.to_y) + " " +
        std::to_string(s.pen) + " " + std::to_string(s.colour) + " " + std::to_string(s.width_mm));
    if (++strokes == fail_at) throw std::bad_alloc();
  }
  void OnLabelRun(const LabelRun& run) override { Log("label " + std::string(run.text)); }
  void OnLinePattern(const LinePattern& pattern) override {
    Log("pattern " + std::to_string(pattern.solid()));
  }
  void OnPageEnd() override { Log("page end"); }
  void OnWarning(std::string_view message) override { Log("warning " + std::string(message)); }
  std::optional<std::uint64_t> BytesOut() const override {
    ++bytes_out_calls;
    return kBytesPerStroke * strokes;
  }
  std::optional<std::size_t> StrokeBytes() const override { return stroke_bytes_; }

  static constexpr std::uint64_t kBytesPerStroke = 10;
  std::vector<std::string> lines;
  std::uint64_t strokes = 0;
  std::uint64_t fail_at = 0;  // the stroke that throws, if any
  mutable int bytes_out_calls = 0;
  bool overlapped = false;
  bool signals_open_on_other_thread = false;

 private:
  void Log(std::string line) {
    if (inside_.exchange(true)) overlapped = true;
    if (std::this_thread::get_id() != maker_) {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        if (sigismember(&mask, signal_number) != 1) signals_open_on_other_thread = true;
      }
    }
    lines.push_back(std::move(line));
    inside_.store(false);
  }

  std::optional<std::size_t> stroke_bytes_;
  std::atomic<bool> inside_{false};
  std::thread::id maker_ = std::this_thread::get_id();
};

// A pipe in front of a CallLog, and the log.
struct Piped {
  explicit Piped(std::optional<std::size_t> stroke_bytes = std::nullopt) {
    auto inner = std::make_unique<CallLog>(stroke_bytes);
    log = inner.get();
    pipe = std::make_unique<StrokePipe>(std::move(inner));
  }
  CallLog* log;
  std::unique_ptr<StrokePipe> pipe;
};

WholeStroke Whole(int i) {
  WholeStroke stroke;
  stroke.from_x = i;
  stroke.to_y = -i;
  stroke.pen = 1 + i % 7;
  stroke.colour = static_cast<Colour>(i) * 2654435761u;
  stroke.width_mm = 0.25 + i % 3;
  return stroke;
}

TEST(StrokePipeTest, EveryCallReachesTheInnerSinkInItsOrderOneAtATime) {
  // Long runs of whole strokes fill blocks; runs of general strokes fill a block's room for
  // them; the other calls come between, where the pipe must have drawn all before them.
  std::mt19937 random(3);
  const auto drive = [&random](PlotSink& sink, unsigned seed) {
    random.seed(seed);
    for (int call = 0; call < 300; ++call) {
      const unsigned kind = random() % 8;
      const int run = static_cast<int>(random() % 1500);
      for (int i = 0; i < (kind < 5 ? run : 1); ++i) {
        if (kind < 4) {
          sink.OnWholeStroke(Whole(call * 4096 + i));
        } else if (kind == 4) {
          sink.OnStroke({{0.5 * i, 1}, {2, -0.25 * call}, i % 9, 0, 0.3});
        } else if (kind == 5) {
          const std::string text = "run " + std::to_string(call);
          LabelRun label;
          label.text = text;
          sink.OnLabelRun(label);
        } else if (kind == 6) {
          sink.OnWarning("call " + std::to_string(call));
        } else {
          sink.OnPageEnd();
        }
      }
    }
  };
  for (const unsigned seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    CallLog direct;
    drive(direct, seed);
    Piped piped;
    drive(*piped.pipe, seed);
    piped.pipe->Drain();
    EXPECT_EQ(piped.log->lines, direct.lines);
    EXPECT_FALSE(piped.log->overlapped);
    EXPECT_FALSE(piped.log->signals_open_on_other_thread);
  }
}

TEST(StrokePipeTest, TheBarIsAnsweredAsTheInnerSinkWouldWithoutWaitingWhileStrokesStayWithinIt) {
  for (const std::optional<std::size_t> stroke_bytes : {std::optional<std::size_t>{16}, std::optional<std::size_t>{}}) {
    SCOPED_TRACE(stroke_bytes.value_or(0));
    Piped piped(stroke_bytes);
    StrokePipe& pipe = *piped.pipe;
    for (int i = 1; i <= 5000; ++i) {
      pipe.OnWholeStroke(Whole(i));
      if (i % 997 != 0) continue;
      const std::uint64_t out = CallLog::kBytesPerStroke * static_cast<std::uint64_t>(i);
      EXPECT_TRUE(pipe.OutputOver(out - 1)) << i;
      EXPECT_FALSE(pipe.OutputOver(out)) << i;
    }
    // Far below a bar, strokes are taken without asking the sink how much it wrote.
    const int asked = piped.log->bytes_out_calls;
    for (int i = 0; i < 5000; ++i) {
      pipe.OnWholeStroke(Whole(i));
      EXPECT_FALSE(pipe.OutputOver(std::uint64_t{1} << 40));
    }
    if (stroke_bytes) {
      EXPECT_EQ(piped.log->bytes_out_calls, asked);
    }
    pipe.Drain();
    EXPECT_EQ(piped.log->strokes, 10000u);
  }
}

TEST(StrokePipeTest, AFailureInTheDrawingIsThrownByTheNextCallThatWaitsAndEndsTheDrawing) {
  Piped piped;
  piped.log->fail_at = 1500;
  for (int i = 0; i < 4000; ++i) piped.pipe->OnWholeStroke(Whole(i));
  EXPECT_THROW(piped.pipe->OnPageEnd(), std::bad_alloc);
  EXPECT_EQ(piped.log->strokes, 1500u);
  EXPECT_EQ(piped.log->lines.size(), 1500u);  // no page end
  // The pipe is left to be destroyed with strokes it will not draw.
  for (int i = 0; i < 4000; ++i) piped.pipe->OnWholeStroke(Whole(i));
}

}  // namespace
}  // namespace hpglview
