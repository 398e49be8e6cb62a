// Page recording and the drawing's bounding box.
#include "hpglview/page_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hpglview {
namespace {

constexpr double kUnitsPerCm = 10 * kUnitsPerMm;

struct Bounds {
  bool empty = true;
  Rect r;
  void Include(double x, double y, double margin) {
    if (empty) {
      r = {x, y, x, y};
      empty = false;
    }
    r.x0 = std::min(r.x0, x - margin);
    r.y0 = std::min(r.y0, y - margin);
    r.x1 = std::max(r.x1, x + margin);
    r.y1 = std::max(r.y1, y + margin);
  }
};

}  // namespace

Rect DrawingBounds(const PageDrawing& page, double margin) {
  Bounds b;
  for (const Stroke& s : page.strokes) {
    const double half_width = std::max(s.width_mm * kUnitsPerMm, 1.0) / 2;
    b.Include(s.from.x, s.from.y, half_width);
    b.Include(s.to.x, s.to.y, half_width);
  }
  for (const PageArc& a : page.arcs) {
    // The box of the whole circle: a little more than the arc needs, never less.
    const double half_width = std::max(a.arc.width_mm * kUnitsPerMm, 1.0) / 2;
    b.Include(a.arc.centre.x, a.arc.centre.y, a.arc.radius + half_width);
  }
  for (const PageFill& f : page.fills) {
    for (const Point& p : f.points) b.Include(p.x, p.y, 0);
  }
  for (const PageLabel& label : page.labels) {
    // Along the baseline, up to the capitals and a little below for descenders.
    const LabelRun& run = label.run;
    const double length = static_cast<double>(label.text.size()) * 1.5 * run.width_cm * kUnitsPerCm;
    const double height = run.height_cm * kUnitsPerCm;
    const double a = run.angle_deg * std::numbers::pi / 180.0;
    const Point along{length * std::cos(a), length * std::sin(a)};
    const Point up{-height * std::sin(a), height * std::cos(a)};
    for (const double u : {0.0, 1.0}) {
      for (const double v : {-0.3, 1.0}) {
        b.Include(run.origin.x + u * along.x + v * up.x, run.origin.y + u * along.y + v * up.y, 0);
      }
    }
  }
  return {b.r.x0 - margin, b.r.y0 - margin, b.r.x1 + margin, b.r.y1 + margin};
}

PageRecorder::PageRecorder(PageFn on_page, WarningFn on_warning)
    : on_page_(std::move(on_page)), on_warning_(std::move(on_warning)) {}

// A page lies as the orientation in force when its drawing begins says, and its lines begin
// with the pattern in force then.
void PageRecorder::Begin() {
  if (!page_.empty()) return;
  page_.landscape = landscape_;
  if (!pattern_.solid()) page_.patterns.push_back({pattern_, 0, items_++});
}

void PageRecorder::OnStroke(const Stroke& stroke) {
  Begin();
  page_.strokes.push_back(stroke);
}

void PageRecorder::OnLabelRun(const LabelRun& run) {
  Begin();
  PageLabel label{run, std::string(run.text), page_.strokes.size(), items_++};
  label.run.text = {};
  page_.labels.push_back(std::move(label));
}

void PageRecorder::OnArc(const Arc& arc) {
  Begin();
  page_.arcs.push_back({arc, page_.strokes.size(), items_++});
}

void PageRecorder::OnFill(const Fill& fill) {
  Begin();
  PageFill recorded{fill, {fill.points.begin(), fill.points.end()}, {fill.ends.begin(), fill.ends.end()},
                    page_.strokes.size(), items_++};
  recorded.fill.points = {};
  recorded.fill.ends = {};
  page_.fills.push_back(std::move(recorded));
}

void PageRecorder::OnLinePattern(const LinePattern& pattern) {
  pattern_ = pattern;
  if (!page_.empty()) page_.patterns.push_back({pattern, page_.strokes.size(), items_++});
}

void PageRecorder::OnOrientation(bool landscape) { landscape_ = landscape; }

void PageRecorder::OnPageEnd() {
  ++page_count_;
  on_page_(page_);
  page_ = {};
  items_ = 0;
}

void PageRecorder::OnWarning(std::string_view message) {
  if (on_warning_) on_warning_(message);
}

}  // namespace hpglview
