// One page of a plot held in memory, as the plotter drew it, for outputs that need the
// whole page before they draw (its bounding box) or draw it again (the window).
#pragma once

#include <cmath>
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

/// A filled area with its own copy of the outlines; `fill.points`, `fill.ends` and
/// `fill.curves` are left empty.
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
  std::size_t others = 0;  // things other than strokes on the page so far
  bool empty() const { return strokes.empty() && arcs.empty() && labels.empty() && fills.empty(); }
  /// The parts held.
  std::size_t size() const { return strokes.size() + others; }

  /// Takes the next part on, after those held.
  void Add(const Stroke& stroke) { strokes.push_back(stroke); }
  void Add(const Arc& arc) { arcs.push_back({arc, strokes.size(), others++}); }
  void Add(const LabelRun& run);
  void Add(const Fill& fill);
  void Add(const LinePattern& pattern) { patterns.push_back({pattern, strokes.size(), others++}); }
};

/// The length of a line, for an adaptive pattern fitted to it.
double LineLength(const Stroke& stroke);
double LineLength(const Arc& arc);

/// Draws a page part by part, in the order the plotter drew them.
class PagePainter {
 public:
  virtual ~PagePainter() = default;
  virtual void Add(const Stroke& stroke) = 0;
  virtual void Add(const Arc& arc) = 0;
  /// A label run; its text is read from `run.text` at once.
  virtual void Add(const LabelRun& run) = 0;
  /// A filled area; its outlines are read at once.
  virtual void Add(const Fill& fill) = 0;
  /// Hatching in a solid line (see PlotSink::OnHatch): true when the painter drew it, false
  /// (as by default) when it takes the hatch lines as strokes.
  virtual bool AddHatch(const Hatching& /*hatching*/) { return false; }
  /// The line pattern of the strokes and arcs that follow (solid until one is set).
  virtual void SetPattern(const LinePattern& pattern) = 0;
  /// The parts that follow, up to EndGroup, may be kept to be drawn again by Repeat (see
  /// PlotSink::OnGroupBegin); true when they are. By default they are not.
  virtual bool BeginGroup(std::size_t /*points*/, int /*slot*/, bool /*again*/) { return false; }
  virtual void EndGroup() {}
  /// Draws the group kept last under `slot` again; false when it is not held.
  virtual bool Repeat(int /*slot*/) { return false; }
  /// As BeginGroup and Repeat for lines in a fixed pattern that go on from the line drawn
  /// last (see PlotSink::OnGroupBeginRunningOn); by default they are not kept.
  virtual bool BeginGroupRunningOn(std::size_t /*points*/, int /*slot*/) { return false; }
  virtual bool RepeatRunningOn(int /*slot*/) { return false; }
  /// Equal chords of a circle in the pattern set last, cut at `chords.cut_by` when that is
  /// given: true when the painter drew them whole, false (as by default) when it takes them
  /// as strokes.
  virtual bool AddChords(const Chords& /*chords*/) { return false; }
  /// Completes the page; nothing is drawn after it.
  virtual void Finish() = 0;
};

/// The path being drawn: strokes and arcs of one colour and width that follow each other are
/// drawn as one path, up to kMaxParts of them, so a painter holds only that much until the
/// path ends (round tips and joins make a path cut in two look the same as one). With an
/// adaptive pattern each line is a path of its own, the pattern stretched to its length.
/// A solid path ends after kMaxSolidParts: a rasteriser's work on one path grows faster than
/// its parts where they cross (20,000 circles drawn over each other took 100 s as one path
/// of 16,384 parts at a time, 5 s in paths of 256); a dashed one keeps its pattern running
/// for up to kMaxParts.
struct OpenPath {
  static constexpr int kMaxParts = 16384;
  static constexpr int kMaxSolidParts = 256;
  using Resume = PatternResume;
  bool open = false;
  Colour colour = 0;
  double width_mm = 0;
  double stretch = 1;  // of an adaptive pattern, for the one line the path holds
  int parts = 0;
  Point end;
  // Where a fixed pattern stands at the path's start (a path that goes on from a kept group
  // takes it up there; a move would start it at that phase again, so it ends the path), and
  // at its end, along the run of joined lines that ends there.
  double offset = 0;
  bool offset_given = false;  // a move ends the path, the offset being its or taken from outside
  double dash_at_end = 0;
  Resume resume;  // for the next path, until a line is drawn or the path is ended
  // The most parts of a path in a fixed pattern. A rasteriser's work on a path of dashes
  // that cross each other grows faster than its parts too; one that ends its paths sooner
  // carries the pattern on into the next path at its phase (see Leaves).
  int max_patterned_parts = kMaxParts;
  /// The path must be ended before a line of this colour and width from `from` joins it.
  bool Ends(Colour line_colour, double line_width_mm, const LinePattern& pattern, Point from) const {
    return open && (line_colour != colour || line_width_mm != width_mm || pattern.adaptive ||
                    parts >= (pattern.solid() ? kMaxSolidParts : max_patterned_parts) ||
                    (offset_given && !(from == end)));
  }
  /// Takes the line on after Ends was seen to; true when it starts where the path ends, so it
  /// continues it without a move.
  bool Continue(Colour line_colour, double line_width_mm, Point from, const LinePattern& pattern,
                double line_length) {
    const bool joined = open && from == end;
    if (!open) {
      offset = 0;
      if (resume.valid && !pattern.solid() && !pattern.adaptive && line_colour == resume.colour &&
          line_width_mm == resume.width_mm && from == resume.at) {
        offset = std::fmod(resume.phase, pattern.Length());
      }
      offset_given = offset > 0;
    }
    resume.valid = false;
    dash_at_end = (joined ? dash_at_end : open ? 0 : offset) + line_length;
    parts = open ? parts + 1 : 1;
    open = true;
    colour = line_colour;
    width_mm = line_width_mm;
    stretch = pattern.adaptive ? pattern.StretchFor(line_length) : 1;
    return joined;
  }
  /// Where the open path leaves a fixed pattern, for the line that goes on from its end.
  Resume Leaves(const LinePattern& pattern) const {
    if (!open || pattern.solid() || pattern.adaptive) return {};
    return {true, end, dash_at_end, colour, width_mm};
  }
};

/// The box around a page's drawing, pen tips and label glyphs included, grown part by part.
class DrawingBox {
 public:
  void Add(const Stroke& stroke);
  void Add(const Arc& arc);
  /// A label run, as long as `run.text`.
  void Add(const LabelRun& run);
  void Add(const Fill& fill);
  bool empty() const { return empty_; }
  /// The box with `margin` units more on every side.
  Rect WithMargin(double margin) const;

 private:
  void Include(double x, double y, double margin);

  bool empty_ = true;
  Rect r_;
};

/// The box around everything drawn on the page.
DrawingBox PageBox(const PageDrawing& page);

/// Hands a recorded page to a painter in the order it was drawn, and finishes it.
void ReplayPage(const PageDrawing& page, PagePainter& painter);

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
  LinePattern pattern_;
  bool landscape_ = false;
  int page_count_ = 0;
};

}  // namespace hpglview
