// Page recording and the drawing's bounding box.
#include "hpglview/page_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hpglview {

// The first point replaces r_ outright, so its starting value never counts. Point (10, 20) with
// margin 2 gives 8, 18, 12, 22.
void DrawingBox::Include(double x, double y, double margin) {
  if (empty_) {
    r_ = {x, y, x, y};
    empty_ = false;
  }
  r_.x0 = std::min(r_.x0, x - margin);
  r_.y0 = std::min(r_.y0, y - margin);
  r_.x1 = std::max(r_.x1, x + margin);
  r_.y1 = std::max(r_.y1, y + margin);
}

void DrawingBox::Add(const Stroke& s) {
  // A line thinner than one unit counts as one unit wide, so width 0 still adds half a unit on
  // each side.
  const double half_width = std::max(s.width_mm * kUnitsPerMm, 1.0) / 2;
  Include(s.from.x, s.from.y, half_width);
  Include(s.to.x, s.to.y, half_width);
}

// The box of the whole circle: a little more than the arc needs, never less.
void DrawingBox::Add(const Arc& arc) {
  const double half_width = std::max(arc.width_mm * kUnitsPerMm, 1.0) / 2;
  Include(arc.centre.x, arc.centre.y, arc.radius + half_width);
}

void DrawingBox::Add(const LabelRun& run) {
  // An estimate from the byte count, with no glyph measured: 10 bytes at width_cm 0.2 give 10 *
  // 1.5 * 0.2 = 3 cm.
  const double length = static_cast<double>(run.text.size()) * 1.5 * run.width_cm * kUnitsPerCm;
  for (const Point& corner : LabelBoxCorners(run, length)) Include(corner.x, corner.y, 0);
}

void DrawingBox::Add(const Fill& fill) {
  for (const Point& p : fill.points) Include(p.x, p.y, 0);
}

Rect DrawingBox::WithMargin(double margin) const {
  return {r_.x0 - margin, r_.y0 - margin, r_.x1 + margin, r_.y1 + margin};
}

DrawingBox PageBox(const PageDrawing& page) {
  DrawingBox box;
  for (const Stroke& s : page.strokes) box.Add(s);
  for (const PageArc& a : page.arcs) box.Add(a.arc);
  for (const PageFill& recorded : page.fills) {
    // The recorded fill had its views emptied, so the copy is pointed at the page's own points;
    // Add reads nothing else of it.
    Fill f = recorded.fill;
    f.points = recorded.points;
    box.Add(f);
  }
  for (const PageLabel& label : page.labels) {
    LabelRun run = label.run;
    run.text = label.text;
    box.Add(run);
  }
  return box;
}

// Merges the strokes with the four other lists back into recording order. For stroke, label, arc,
// stroke, the label has strokes_before 1 and order 0, the arc 1 and 1, so both are painted before
// stroke 1, label first.
void ReplayPage(const PageDrawing& page, PagePainter& painter) {
  std::size_t next_label = 0;
  std::size_t next_arc = 0;
  std::size_t next_pattern = 0;
  std::size_t next_fill = 0;
  // Arcs, labels, fills and patterns that come before the stroke with this index, in their order.
  auto others_up_to = [&](std::size_t strokes_drawn) {
    constexpr std::size_t kNone = ~std::size_t{0};
    for (;;) {
      // Looking at the head of a list is enough, since each list is in recording order. kNone is
      // the largest value, so a list with nothing due loses the min.
      auto due = [&](const auto& items, std::size_t next) {
        return next < items.size() && items[next].strokes_before <= strokes_drawn ? items[next].order
                                                                                 : kNone;
      };
      const std::size_t arc = due(page.arcs, next_arc);
      const std::size_t label = due(page.labels, next_label);
      const std::size_t line = due(page.patterns, next_pattern);
      const std::size_t fill = due(page.fills, next_fill);
      const std::size_t first = std::min({arc, label, line, fill});
      // Must come before the comparisons below: with nothing due, arc equals first too and would
      // index past the list.
      if (first == kNone) return;
      if (first == arc) {
        painter.Add(page.arcs[next_arc++].arc);
      } else if (first == fill) {
        const PageFill& fill_part = page.fills[next_fill++];
        Fill f = fill_part.fill;
        f.points = fill_part.points;
        f.ends = fill_part.ends;
        painter.Add(f);
      } else if (first == label) {
        const PageLabel& label_part = page.labels[next_label++];
        LabelRun run = label_part.run;
        run.text = label_part.text;
        painter.Add(run);
      } else {
        painter.SetPattern(page.patterns[next_pattern++].pattern);
      }
    }
  };
  for (std::size_t i = 0; i < page.strokes.size(); ++i) {
    others_up_to(i);
    painter.Add(page.strokes[i]);
  }
  // Paints what was recorded after the last stroke, or everything on a page without strokes.
  others_up_to(page.strokes.size());
  painter.Finish();
}

PageRecorder::PageRecorder(PageFn on_page, WarningFn on_warning)
    : on_page_(std::move(on_page)), on_warning_(std::move(on_warning)) {}

// A page lies as the orientation in force when its drawing begins says, and its lines begin
// with the pattern in force then.
void PageRecorder::Begin() {
  if (!page_.empty()) return;
  page_.landscape = landscape_;
  // A plain pattern is not recorded, so a painter has to start out with plain lines.
  if (!pattern_.plain()) page_.Add(pattern_);
}

double LineLength(const Stroke& stroke) {
  return std::hypot(stroke.to.x - stroke.from.x, stroke.to.y - stroke.from.y);
}

double LineLength(const Arc& arc) {
  // A negative sweep gives the same length: radius 100 and -90 degrees make about 157.
  return arc.radius * std::abs(arc.sweep_deg) * std::numbers::pi / 180.0;
}

void PageDrawing::Add(const Fill& fill) {
  // Copies points and ends, which the caller owns, into the page. strokes.size() and the shared
  // counter others fix the fill's place for ReplayPage.
  PageFill recorded{fill, {fill.points.begin(), fill.points.end()},
                    {fill.ends.begin(), fill.ends.end()}, strokes.size(), others++};
  recorded.fill.points = {};
  recorded.fill.ends = {};
  recorded.fill.curves = {};
  fills.push_back(std::move(recorded));
}

void PageDrawing::Add(const LabelRun& run) {
  PageLabel label{run, std::string(run.text), strokes.size(), others++};
  // Drops the view of the caller's text; readers of the page set it again from label.text.
  label.run.text = {};
  labels.push_back(std::move(label));
}

void PageRecorder::OnStroke(const Stroke& stroke) {
  Begin();
  page_.Add(stroke);
}

void PageRecorder::OnLabelRun(const LabelRun& run) {
  Begin();
  page_.Add(run);
}

void PageRecorder::OnArc(const Arc& arc) {
  Begin();
  page_.Add(arc);
}

void PageRecorder::OnFill(const Fill& fill) {
  Begin();
  page_.Add(fill);
}

void PageRecorder::OnLinePattern(const LinePattern& pattern) {
  // Kept even when no page has begun: Begin then records only the latest pattern, and it carries
  // over to later pages.
  pattern_ = pattern;
  if (!page_.empty()) page_.Add(pattern);
}

// Takes effect at the next Begin, so a change in mid-page leaves the current page as it lies.
void PageRecorder::OnOrientation(bool landscape) { landscape_ = landscape; }

void PageRecorder::OnPageEnd() {
  // Counted before the callback runs, and a page with nothing on it is counted and handed on too.
  ++page_count_;
  on_page_(page_);
  page_ = {};
}

void PageRecorder::OnWarning(std::string_view message) {
  if (on_warning_) on_warning_(message);
}

}  // namespace hpglview
