// A sink in front of another that draws the plotter's strokes on a thread of their own, so
// that reading a plot and drawing its pages overlap.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "hpglview/plotter.h"

namespace hpglview {

/// Passes everything the plotter draws on to `inner`, its strokes by way of a drawing thread.
/// - Order: `inner` receives every call in the order the plotter made it. Strokes (OnStroke
///   and OnWholeStroke) are gathered in blocks, which the thread draws; before any other call
///   is passed on, every stroke handed over has been drawn (Drain), so `inner` is never used
///   by two threads at once and sees what it would see without the thread.
/// - The bar on output: OutputOver answers without waiting for the thread while what `inner`
///   had written at the last drain, and the most that the strokes handed over since may add
///   (`inner`'s StrokeBytes then), stay within the bar; otherwise it drains and asks `inner`.
///   Its answer is always the one `inner` would give.
/// - Failure: an exception thrown while a stroke is drawn ends the drawing (the strokes after
///   it are dropped, as the throw would have skipped them) and is thrown again from the next
///   call that drains, before that call is passed on.
/// - Signals: the thread blocks SIGINT, SIGTERM and SIGHUP, so that their handler runs on the
///   thread that made the pipe. Where no thread can be started, strokes are drawn at once.
/// Memory is a few blocks of strokes, whatever the plot.
class StrokePipe final : public PlotSink {
 public:
  explicit StrokePipe(std::unique_ptr<PlotSink> inner);
  ~StrokePipe() override;  // strokes not yet drawn are dropped
  StrokePipe(const StrokePipe&) = delete;
  StrokePipe& operator=(const StrokePipe&) = delete;

  /// Whether a drawing thread pays where this process may run: reading the plot, drawing its
  /// pages and writing them each keep a processor busy, and with fewer than three the threads
  /// would only take turns.
  static bool Pays();

  /// Waits until every stroke handed over is drawn, and throws what the drawing threw. After
  /// it, and until the next stroke, the caller may read what `inner` and its outputs did.
  void Drain() const;

  void OnStroke(const Stroke& stroke) override;
  void OnWholeStroke(const WholeStroke& stroke) override;
  // Every other call of PlotSink drains first; a call added to PlotSink must be added here.
  void OnLabelRun(const LabelRun& run) override;
  void OnArc(const Arc& arc) override;
  void OnFill(const Fill& fill) override;
  bool OnHatch(const Hatching& hatching) override;
  void OnLinePattern(const LinePattern& pattern) override;
  bool OnChords(const Chords& chords) override;
  bool OnGroupBegin(std::size_t points, int slot, bool again) override;
  void OnGroupEnd() override;
  bool OnRepeat(int slot) override;
  bool OnGroupBeginRunningOn(std::size_t points, int slot) override;
  bool OnRepeatRunningOn(int slot) override;
  void OnOrientation(bool landscape) override;
  void OnPageEnd() override;
  void OnWarning(std::string_view message) override;
  std::optional<std::uint64_t> BytesOut() const override;
  bool OutputOver(std::uint64_t bar) const override;
  std::optional<std::size_t> StrokeBytes() const override;

 private:
  // Blocks of this many strokes are handed over, of them at most kBlockGeneral given by
  // OnStroke; a full ring of blocks holds the reader back.
  static constexpr std::size_t kBlockStrokes = 1024;
  static constexpr std::size_t kBlockGeneral = 64;
  static constexpr std::uint32_t kBlocks = 8;
  // A stroke of a block whose pen is this stands for the block's next general stroke.
  static constexpr int kGeneral = -1;
  struct Block {
    std::size_t size = 0;
    std::array<WholeStroke, kBlockStrokes> strokes;
    std::array<Stroke, kBlockGeneral> general;
  };

  Block& Filling() const { return (*blocks_)[head_ % kBlocks]; }
  std::size_t Filled() const { return static_cast<std::size_t>(next_ - Filling().strokes.data()); }
  void StartFilling() const;
  void Publish() const;
  bool StartThread() const;
  void DrawBlock(const Block& block) const;
  void Run() const;

  std::unique_ptr<PlotSink> inner_;
  std::unique_ptr<std::array<Block, kBlocks>> blocks_;
  // The reader's side (const calls that drain hand a block over too). Each side's fields
  // have cache lines of their own: the reader stores to its own at every stroke, and the
  // other side waits on the counters.
  alignas(64) mutable std::uint32_t head_ = 0;  // blocks handed over, counted without end
  // Where the next stroke goes in the block being filled, and the end of its room; both
  // null once no thread could be started, so that a stroke's one test sends it straight on.
  mutable WholeStroke* next_ = nullptr;
  mutable WholeStroke* end_ = nullptr;
  mutable std::size_t general_fill_ = 0;  // general strokes in the block being filled
  mutable bool direct_ = false;                 // no thread: strokes go straight on
  // For OutputOver: `inner`'s bytes out and StrokeBytes at the last drain, and the strokes
  // handed over in blocks since.
  mutable std::uint64_t settled_bytes_ = 0;
  mutable std::optional<std::size_t> settled_stroke_bytes_;
  mutable std::uint64_t strokes_since_drain_ = 0;
  // Shared: the blocks handed over and those drawn (the thread's).
  alignas(64) mutable std::atomic<std::uint32_t> published_{0};
  alignas(64) mutable std::atomic<std::uint32_t> drawn_{0};
  std::atomic<bool> stop_{false};
  mutable std::exception_ptr failure_;  // set by the thread before it counts the block drawn
  mutable std::thread thread_;
};

}  // namespace hpglview
