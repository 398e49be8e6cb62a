// Turns what the plotter draws into SVG documents, one per page, at true size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "hpglview/label_text.h"
#include "hpglview/output_block.h"
#include "hpglview/page_layout.h"
#include "hpglview/plotter.h"

namespace hpglview {

/// Writes the colour as SVG's "#rrggbb" into `out` (7 bytes); returns the end.
char* WriteColour(Colour colour, char* out);

/// Appends a coordinate or length with at most two (or, asked for, four) decimals and no
/// trailing zeros.
void AppendNumber(double value, std::string& out, int decimals = 2);
void AppendNumber(double value, OutputBlock& out, int decimals = 2);

/// Where the pages lie and how their labels read.
struct SvgPageOptions {
  std::optional<Rect> sheet;  // the paper; without it, the drawing plus a 1 mm margin
  int rotation_deg = 0;       // 0, 90, 180 or 270, clockwise
  Charset charset = Charset::kAuto;
};

/// Where the SVG pages go, piece by piece as they are drawn.
class SvgPageOutput {
 public:
  virtual ~SvgPageOutput() = default;
  /// A page with a drawing begins.
  virtual void BeginPage(int page_number) = 0;
  /// The next bytes of the page: the block's. The output may take the block's storage and
  /// leave storage of the same kind in its place; the builder empties the block afterwards.
  virtual void Write(OutputBlock& block) = 0;
  /// The page is complete. `header` replaces the page's first `header.size()` bytes, which
  /// were written as a placeholder of that length: the canvas of a page fitted to its
  /// drawing is known only at its end. Empty when the header was written as it stands.
  virtual void EndPage(std::string_view header) = 0;
};

/// Writes SVG documents, one per page, at true size, as the plotter draws them: memory holds
/// a block of output, never the page.
///
/// The drawing is in plotter orientation (x to the right, y upwards, 1 unit = 0.025 mm),
/// turned as the options say; the canvas is the sheet (which clips what lies beyond it) or
/// the page's drawing plus a 1 mm margin, and width and height are given in millimetres,
/// so printing at 100 % gives true size. Strokes keep their pen's colour and
/// the width in force when drawn, with round pen tips; consecutive strokes of the same colour
/// and width share one path element. A line pattern is the path's dash array (round dashes,
/// as a pen draws them); with an adaptive one each stroke and arc is a path of its own. Labels become text elements in drawing order,
/// grouped where consecutive runs share their direction, stretch, size and colour.
/// Chorded circles and arcs of more than a few chords are shapes defined once per page
/// (a chord on the unit circle, doubled by turned copies, or a path of all its vertices,
/// then scaled to a radius) and drawn by reference, moved and turned into place: a page's
/// size follows its instructions, not their chords. A shape drawn once, or in a fixed
/// pattern before its path pays, is written out as a line of short relative steps. A fixed
/// pattern runs on through shapes drawn by reference: each takes it up at its offset and
/// the line that goes on from its end takes it up from there. Chords the paper cuts are cut
/// as their strokes would be, the runs between the cuts drawn whole, unless they are solid
/// and the canvas is that paper; the same cut chords drawn again and again are a group
/// drawn by reference. Hatching in a solid line is its area filled with a pattern of its
/// lines, one pattern per page for each colour, width, spacing, angle and origin: the lines
/// end flush where the outline cuts them, where strokes would end in the pen's round tips.
class SvgPageBuilder : public PlotSink {
 public:
  using PageFn = std::function<void(int page_number, std::string_view svg)>;
  using WarningFn = std::function<void(std::string_view message)>;

  SvgPageBuilder(SvgPageOutput& output, WarningFn on_warning, SvgPageOptions options = {});
  /// Hands over each page whole, as one text, when it ends.
  SvgPageBuilder(PageFn on_page, WarningFn on_warning, SvgPageOptions options = {});
  ~SvgPageBuilder() override;

  void OnStroke(const Stroke& stroke) override;
  void OnWholeStroke(const WholeStroke& stroke) override;
  void OnLabelRun(const LabelRun& run) override;
  void OnArc(const Arc& arc) override;
  void OnLinePattern(const LinePattern& pattern) override;
  bool OnChords(const Chords& chords) override;
  /// A path filled in the pen's colour, by the fill's rule.
  void OnFill(const Fill& fill) override;
  /// The area's path filled with a pattern of the hatch lines, defined once per page.
  bool OnHatch(const Hatching& hatching) override;
  /// A landscape page has its sheet on its side.
  void OnOrientation(bool landscape) override;
  /// A group with an id of its own, from the first drawing on, drawn again by reference.
  bool OnGroupBegin(std::size_t points, int slot, bool again) override;
  void OnGroupEnd() override;
  bool OnRepeat(int slot) override;
  /// Edges that go on from the pattern of the path before are one path defined once, drawn
  /// by uses that give it the phase where the line before them leaves the pattern.
  bool OnGroupBeginRunningOn(std::size_t points, int slot) override;
  bool OnRepeatRunningOn(int slot) override;
  void OnPageEnd() override;
  void OnWarning(std::string_view message) override;
  /// All handed to the output so far, and the block not yet handed on.
  std::optional<std::uint64_t> BytesOut() const override { return handed_on_ + buffer_.size(); }
  std::optional<std::size_t> StrokeBytes() const override;

  /// Pages completed so far.
  int PageCount() const { return page_count_; }

 private:
  class WholePages;

  void BeginPage();
  void UpdateWholeStrokesDirect();
  char* ContinuePath(Colour colour, double width_mm, Point from, double line_length, char* out);
  char* OpenPath(Colour colour, double width_mm, Point from, double line_length, char* out);
  struct PathStart;
  struct WholeNumberText;
  char* OpenPlainPath(PathStart& start, const WholeStroke& stroke, char* out);
  [[gnu::noinline]] char* OpenAndKeepPath(PathStart& start, const WholeStroke& stroke, char* out);
  template <bool kLineFollows, bool kDigits>
  [[gnu::always_inline]] static char* WriteWholeY(std::int32_t value, WholeNumberText& last, char* out);
  template <bool kDigits>
  [[gnu::always_inline]] char* WriteWholeEnd(const WholeStroke& stroke, char* out);
  template <bool kDigits>
  [[gnu::always_inline]] char* WriteWholeLine(const WholeStroke& stroke, char* from_text);
  [[gnu::noinline]] void WriteWholeStroke(const WholeStroke& stroke);
  void ClosePath();
  void EndLabels();
  void Include(double x, double y, double margin);
  void Flush();
  std::string Header(const PageView& view, std::size_t length) const;
  struct Shape;
  Shape& CountShapeUse(double step_deg, int count);
  std::size_t ChainBytes(const Shape& shape, double step_deg, int count) const;
  const std::string& ChordShape(Shape& shape, double step_deg, int count, bool as_path);
  void AppendRelativeChords(const Chords& chords, int first, int last);
  void DrawChords(const Chords& chords);
  bool DrawCutChordsAgain(const Chords& chords);
  void WriteFill(const Fill& fill, std::string_view paint);
  void FillShape(const Fill& fill, const FillCurve& curve, std::string_view paint);
  const std::string& HatchPattern(const Hatching& hatching);
  void OpenReferences();
  void RunOn(Point from, Colour colour, double width_mm);
  void EndRunningOn();
  void AppendRunningOnUse(int id, double phase);
  void AppendArcOutline(const FillCurve& curve);

  std::unique_ptr<WholePages> whole_pages_;
  SvgPageOutput& output_;
  WarningFn on_warning_;
  SvgPageOptions options_;
  bool landscape_ = false;
  std::string label_text_;
  int page_count_ = 0;
  bool page_open_ = false;
  // Whether OnWholeStroke writes its own text: a page is open on a sheet, no group of labels
  // is, and lines are plain. Kept up to date wherever one of these changes.
  bool whole_strokes_direct_ = false;
  std::optional<Rect> canvas_;  // the sheet the open page shows, when it is one
  std::string label_group_;     // the start tag of the open group of label runs, if any
  // Shapes of chords defined on the open page: for each step angle the chain of doubled
  // chords written so far (its id and how many doublings), and the shapes by step and
  // count (how often used, the ids of their chained form and of their path).
  struct Chain {
    int id = 0;
    int doublings = 0;
  };
  struct Shape {
    int uses = 0;
    std::string chained;
    std::string path;
  };
  std::map<double, Chain> chains_;
  std::map<std::pair<double, int>, Shape> shapes_;
  // The shapes at a size, mirrored or not, in a colour, width and dashes.
  using SizedKey = std::tuple<std::string, double, bool, Colour, double, std::string>;
  std::map<SizedKey, std::string> sized_;
  // Filled shapes by step, count and whether a wedge: the ids of their paths.
  std::map<std::tuple<double, int, bool>, std::string> fill_shapes_;
  // Patterns of hatch lines by colour, width, step, angle, origin and whether crossed: their ids.
  using HatchKey = std::tuple<Colour, double, double, double, double, double, bool>;
  std::map<HatchKey, std::string> hatch_patterns_;
  int next_id_ = 0;
  // Whether the open page has begun the group that declares the namespace of references:
  // pages that draw no shape by reference go without it.
  bool references_open_ = false;
  // The id of the group being written, and of the last one written, to be drawn again.
  int group_open_ = 0;
  int group_slot_ = 0;
  std::array<int, 3> group_kept_{};  // by slot
  std::size_t header_size_ = 0;
  OutputBlock buffer_;
  std::uint64_t handed_on_ = 0;  // bytes of all pages given to the output
  bool path_open_ = false;
  Colour path_colour_ = 0;
  LinePattern pattern_;
  double path_width_mm_ = 0;
  // The stroke width of the last path opened, as written.
  double width_text_mm_ = -1;
  std::array<char, 24> width_text_{};  // the most a number takes
  std::size_t width_text_size_ = 0;
  // What opened a plain path for the pens, by pen number modulo their count: the end of the
  // path before ("\"/>\n") and the start of its own, up to its first point, when the two
  // take no more than 64 bytes. 128 bytes, so that a pen's is found by a shift.
  struct PathStart {
    double width_mm = -1;  // none yet
    Colour colour = 0;
    std::uint8_t size = 0;  // with the end of the path before
    std::array<char, 112> text{};  // 64 bytes are copied, from its start or past the end
  };
  std::array<PathStart, 16> path_starts_{};
  // The texts of the y of the last whole stroke's ends, as written, with the blank before
  // and, at a line's start, the "L" after: lines that pens draw side by side share them.
  struct WholeNumberText {
    std::int32_t value = 0;
    std::uint8_t size = 0;
    std::array<char, 16> text{};  // the most it takes: 13 bytes
  };
  WholeNumberText from_y_text_{0, 3, {' ', '0', 'L'}}, to_y_text_{0, 2, {' ', '0'}};
  Point path_end_;
  // Where a fixed pattern stands at the open path's end, in units along it; and whether the
  // path began at an offset into the pattern, so that a move must start a path of its own
  // (a move starts the pattern afresh, an offset would apply there again).
  double dash_at_end_ = 0;
  bool path_offset_ = false;
  // Where drawn chords left a fixed pattern: the line that goes on from their end in their
  // colour and width goes on with the pattern from there.
  using Resume = PatternResume;
  Resume resume_;
  std::array<Resume, 3> group_resume_{};  // where the groups kept left the pattern, by slot
  // A group that goes on from the pattern of the path before: asked for, then, once its first
  // line goes on from that path, its one path being defined (the phase where it began,
  // where its first line begins and how: `arc` an arc).
  struct RunningOn {
    enum class State : std::uint8_t { kNone, kAsked, kDefining };
    State state = State::kNone;
    int slot = 0;
    int id = 0;
    double phase = 0;
    Point start;
    Colour colour = 0;
    double width_mm = 0;
  };
  RunningOn running_on_;
  // The paths of such groups kept, by slot: their id (0: none), where they begin and end,
  // their length and pattern, and their colour and width.
  struct RunningOnPath {
    int id = 0;
    Point start, end;
    double length = 0;
    LinePattern pattern;
    Colour colour = 0;
    double width_mm = 0;
  };
  std::array<RunningOnPath, 3> running_on_kept_{};
  // Cut chords drawn last that start off the paper, so that nothing drawn before changes
  // them: drawn again, they become a group, and each time after that a use of it, which
  // leaves the pattern where the group left it.
  struct CutChords {
    Chords chords;
    LinePattern pattern;
    std::string id;  // of the group, once drawn as one
    Resume after;
  };
  std::optional<CutChords> cut_chords_;
  bool empty_ = true;
  double min_x_ = 0, min_y_ = 0, max_x_ = 0, max_y_ = 0;
};

}  // namespace hpglview
