// One page of a plot held in memory, as the plotter drew it, for outputs that need the
// whole page before they draw (its bounding box) or draw it again (the window).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "hpglview/page_layout.h"
#include "hpglview/plotter.h"

namespace hpglview {

// What a page holds besides its strokes is drawn after `strokes_before` strokes; `order`
// counts such things on the page, so those between the same two strokes keep their order.

/// A label run with its own copy of the text; `run.text` is left empty.
struct PageLabel {
  LabelRun run;
  std::string text;
  std::size_t strokes_before = 0;
  std::size_t order = 0;
};

struct PageArc {
  Arc arc;
  std::size_t strokes_before = 0;
  std::size_t order = 0;
};

/// A filled area with its own copy of the outlines; `fill.points` and `fill.ends` are left
/// empty.
struct PageFill {
  Fill fill;
  std::vector<Point> points;
  std::vector<std::uint32_t> ends;
  std::size_t strokes_before = 0;
  std::size_t order = 0;
};

/// The line pattern of the strokes and arcs that follow.
struct PagePattern {
  LinePattern pattern;
  std::size_t strokes_before = 0;
  std::size_t order = 0;
};

struct PageDrawing {
  std::vector<Stroke> strokes;
  std::vector<PageArc> arcs;
  std::vector<PageLabel> labels;
  std::vector<PageFill> fills;
  std::vector<PagePattern> patterns;  // the first stroke is solid unless one comes before it
  bool landscape = false;  // a PCL wrapper asked for the sheet on its side
  bool empty() const { return strokes.empty() && arcs.empty() && labels.empty() && fills.empty(); }
};

/// The box around everything drawn, pen tips and label glyphs included, plus `margin`
/// units on every side.
Rect DrawingBounds(const PageDrawing& page, double margin);

/// Collects each page and hands it over when it ends.
class PageRecorder : public PlotSink {
 public:
  using PageFn = std::function<void(PageDrawing& page)>;
  using WarningFn = std::function<void(std::string_view message)>;

  PageRecorder(PageFn on_page, WarningFn on_warning);

  void OnStroke(const Stroke& stroke) override;
  void OnLabelRun(const LabelRun& run) override;
  void OnArc(const Arc& arc) override;
  void OnLinePattern(const LinePattern& pattern) override;
  void OnFill(const Fill& fill) override;
  void OnOrientation(bool landscape) override;
  void OnPageEnd() override;
  void OnWarning(std::string_view message) override;

  int PageCount() const { return page_count_; }

 private:
  void Begin();

  PageFn on_page_;
  WarningFn on_warning_;
  PageDrawing page_;
  std::size_t items_ = 0;  // things other than strokes on the page so far
  LinePattern pattern_;
  bool landscape_ = false;
  int page_count_ = 0;
};

}  // namespace hpglview
