// Pages drawn while the plot is read: each part goes onto the page (a picture, a page of
// a PDF document) as the plotter reports it, so memory holds no copy of the drawing. A page fitted to its drawing needs its box before its first part is
// drawn; PageBoxes finds it in a pass that runs ahead over the same input.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "hpglview/page_drawing.h"
#include "hpglview/plot_input.h"
#include "hpglview/plotter.h"

namespace hpglview {

/// Where the pages go: the PDF document, or a PNG picture per page.
class PictureTarget {
 public:
  virtual ~PictureTarget() = default;
  /// Starts page `number` (from 1) as `view` shows it: what draws on it, or null to leave
  /// the page undrawn (the target reported why).
  virtual PagePainter* BeginPage(int number, const PageView& view) = 0;
  /// The page begun last is complete.
  virtual void EndPage(int number) = 0;
  /// As PlotSink::BytesOut: by default no bar (a picture is bounded by its pixels).
  virtual std::optional<std::uint64_t> BytesOut() const { return std::nullopt; }
};

/// The boxes of the pages' drawings, found by a plotter of its own that reads ahead of the
/// drawing pass only as far as the page asked for. Boxes of pages already asked for are let go.
class PageBoxes : private PlotSink {
 public:
  PageBoxes(PlotInput& input, std::optional<Rect> hard_clip);

  /// The box of page `index` (from 0), which must not be lower than the last one asked for;
  /// nullopt when the plot ends (or fails to read) before that page ends.
  std::optional<DrawingBox> Box(int index);

 private:
  void OnStroke(const Stroke& stroke) override { box_.Add(stroke); }
  void OnLabelRun(const LabelRun& run) override { box_.Add(run); }
  void OnArc(const Arc& arc) override { box_.Add(arc); }
  void OnFill(const Fill& fill) override { box_.Add(fill); }
  // A drawing repeated adds nothing to the box.
  bool OnGroupBegin(std::size_t /*points*/, int /*slot*/, bool /*again*/) override { return true; }
  bool OnRepeat(int /*slot*/) override { return true; }
  bool OnGroupBeginRunningOn(std::size_t /*points*/, int /*slot*/) override { return true; }
  bool OnRepeatRunningOn(int /*slot*/) override { return true; }
  void OnPageEnd() override;
  void OnWarning(std::string_view) override {}

  PlotInput& input_;
  Plotter plotter_;
  DrawingBox box_;
  std::deque<DrawingBox> done_;  // pages first_ onwards
  int first_ = 0;
  std::uint64_t offset_ = 0;
  bool finished_ = false;
  std::vector<char> block_;
};

/// Draws every page onto what the target gives for it.
class PictureSink : public PlotSink {
 public:
  /// The view of page `index` (from 0), given the orientation in force when its drawing began.
  using ViewFn = std::function<PageView(int index, bool landscape)>;
  using WarningFn = std::function<void(std::string_view message)>;

  PictureSink(PictureTarget& target, ViewFn view_of, WarningFn on_warning);

  void OnStroke(const Stroke& stroke) override;
  void OnLabelRun(const LabelRun& run) override;
  void OnArc(const Arc& arc) override;
  void OnFill(const Fill& fill) override;
  bool OnChords(const Chords& chords) override;
  bool OnHatch(const Hatching& hatching) override;
  void OnLinePattern(const LinePattern& pattern) override;
  void OnOrientation(bool landscape) override { landscape_ = landscape; }
  bool OnGroupBegin(std::size_t points, int slot, bool again) override;
  void OnGroupEnd() override;
  bool OnRepeat(int slot) override;
  bool OnGroupBeginRunningOn(std::size_t points, int slot) override;
  bool OnRepeatRunningOn(int slot) override;
  void OnPageEnd() override;
  void OnWarning(std::string_view message) override;
  std::optional<std::uint64_t> BytesOut() const override { return target_.BytesOut(); }

  int PageCount() const { return page_count_; }

 private:
  void Begin();

  PictureTarget& target_;
  ViewFn view_of_;
  WarningFn on_warning_;
  bool landscape_ = false;
  LinePattern pattern_;
  bool begun_ = false;  // the page being read has been started on the target
  int page_count_ = 0;
  PagePainter* painter_ = nullptr;  // of the page begun
};

}  // namespace hpglview
