// A pen plotter model that reads HP-GL byte by byte and reports what lands on the paper:
// straight pen strokes, arcs, filled areas, label text runs and the ends of pages.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "hpglview/lexer.h"
#include "hpglview/pair_bytes.h"

namespace hpglview {

/// Plotter units per millimetre (one unit is 0.025 mm).
inline constexpr double kUnitsPerMm = 40.0;
inline constexpr double kUnitsPerCm = 10 * kUnitsPerMm;
/// Highest pen number the model keeps apart; higher pen numbers select this pen.
inline constexpr int kMaxPen = 255;

/// A colour as 0xRRGGBB.
using Colour = std::uint32_t;

/// The colour of pen `pen` on a pen plotter, which has no palette: 1 black, 2 red, 3 green,
/// 4 blue, 5 magenta, 6 cyan, 7 amber, 8 grey; pens 9 and up repeat that cycle (9 is black
/// again). Pen 0 holds no pen.
Colour CarouselColour(int pen);
/// The colour of pen `pen` in an HP-GL/2 palette after IN, NP or PC without a colour:
/// 0 white, 1 black, 2 red, 3 green, 4 yellow, 5 blue, 6 magenta, 7 cyan; pens 8 and up
/// repeat 1 to 7.
Colour PaletteColour(int pen);

/// A point in plotter units, y upwards.
struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

/// A rectangle in plotter units, x to the right and y upwards.
struct Rect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  /// Whether the point lies inside or on the edge.
  bool Holds(Point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// Cuts the segment from `from` to `to` to its part in `rect`, as the paper's edges cut a
/// stroke; false when no part of it lies there.
bool CutToRect(const Rect& rect, Point& from, Point& to);

/// The plotter's paper unless told otherwise: an upright A4 sheet (210 x 297 mm) with the
/// plotter's origin 6 mm right of and 12.5 mm above its lower-left corner, which holds
/// statplot's frame (0..7923 by 0..10866 units).
inline constexpr Rect kA4Sheet{-240, -500, 8160, 11380};
/// The farthest a plotter reaches from its origin when the page is fitted to its drawing:
/// 1.6 m each way, beyond the largest sheet (A0) and the widest roll.
inline constexpr Rect kPlotterReach{-65536, -65536, 65536, 65536};

/// A line pattern: the lengths of its dashes and gaps in turn, in plotter units, beginning
/// with a dash (a dash of 0 is a dot); an even number of them, or none for a solid line.
/// A pattern begins afresh wherever a line does not go on from where the last one ended, and
/// runs on along lines that do; an adaptive one is stretched to fit a whole number of
/// patterns into each stroke and arc. With it come the lines' ends and joins: round, as a
/// pen draws them, unless LA sets others.
struct LinePattern {
  enum class End : std::uint8_t { kRound, kButt, kSquare };
  enum class Join : std::uint8_t { kRound, kMiter, kBevel };
  static constexpr std::size_t kMaxParts = 20;
  std::array<double, kMaxParts> parts{};
  std::uint8_t count = 0;
  bool adaptive = false;
  End end = End::kRound;
  Join join = Join::kRound;
  double miter_limit = 5;  // of a mitered join, in line widths
  bool solid() const { return count == 0; }
  /// Solid with round ends and joins: what lines are unless told otherwise.
  bool plain() const { return solid() && end == End::kRound && join == Join::kRound; }
  double Length() const;
  /// How much an adaptive pattern is stretched on a line this long: the line holds a whole
  /// number of patterns, at least one.
  double StretchFor(double line_length) const;
  friend bool operator==(const LinePattern&, const LinePattern&) = default;
};

/// Where a fixed pattern stands at the end of a line, for a sink that draws lines in pieces:
/// the piece that goes on from `at` in the same colour and width takes the pattern up at
/// `phase` (units along it).
struct PatternResume {
  bool valid = false;
  Point at;
  double phase = 0;
  Colour colour = 0;
  double width_mm = 0;
};

/// One straight movement with the pen down. A dot has `from` == `to`.
struct Stroke {
  Point from;
  Point to;
  int pen = 1;  // 0..kMaxPen
  Colour colour = 0;
  double width_mm = 0.35;
};

/// A stroke whose ends lie on whole plotter units (within kMaxCoordinate): the common kind,
/// told apart so that a sink may write it without converting the coordinates.
struct WholeStroke {
  std::int32_t from_x = 0, from_y = 0;
  std::int32_t to_x = 0, to_y = 0;
  int pen = 1;
  Colour colour = 0;
  double width_mm = 0.35;
  Stroke ToStroke() const {
    return {{double(from_x), double(from_y)}, {double(to_x), double(to_y)}, pen, colour, width_mm};
  }
};

/// A circular arc drawn with the pen down, from the angle `start_deg` through `sweep_deg`
/// (anticlockwise when positive, at most one full turn), where its chords lie too close
/// to the circle to be seen.
struct Arc {
  Point centre;
  double radius = 0;  // > 0
  double start_deg = 0;
  double sweep_deg = 0;
  int pen = 1;
  Colour colour = 0;
  double width_mm = 0.35;

  Point PointAt(double angle_deg) const;
  Point From() const { return PointAt(start_deg); }
  Point To() const { return PointAt(start_deg + sweep_deg); }
};

/// Equal chords of a circle, coarse enough to be seen: `count` chords, chord i running from
/// Vertex(i) to Vertex(i + 1), where vertex i lies at the angle `start_deg` + i `step_deg`
/// (anticlockwise when `step_deg` is positive). A chorded circle or arc (CI, AA, AR).
struct Chords {
  Point centre;
  double radius = 0;  // > 0
  double start_deg = 0;
  double step_deg = 0;
  int count = 0;  // >= 1
  int pen = 1;
  Colour colour = 0;
  double width_mm = 0.35;
  /// The paper whose edges cut the chords; nullopt when they lie entirely on it.
  std::optional<Rect> cut_by;

  Point Vertex(int i) const;
};

/// An outline of a fill that is a circle's chords (CI in a polygon, WG, a full-turn wedge) or
/// a wedge (the centre, the chords, back to the centre): vertex i lies at the angle
/// `start_deg` + i `step_deg` (anticlockwise when `step_deg` is positive), i from 0 to
/// `count`. Where `arc` is set the chords lie too close to the circle to be seen, so the
/// outline may be drawn with the arc instead. The fill's points hold the same outline, cut
/// at the paper's edges where `cut` is set.
struct FillCurve {
  std::uint32_t outline = 0;  // its index among the fill's outlines
  Point centre;
  double radius = 0;  // > 0
  double start_deg = 0;
  double step_deg = 0;
  int count = 0;  // >= 1
  bool wedge = false;
  bool arc = false;
  bool cut = false;

  Point Vertex(int i) const;
};

/// An area filled with a pen's colour: closed outlines one after another (each runs back to
/// its first point), filled by the even-odd rule or the non-zero winding one. Shading that
/// lets what lies below show through has an opacity under 1. Outlines that are circles or
/// wedges are told as such too, in the order of their outlines.
struct Fill {
  std::span<const Point> points;
  std::span<const std::uint32_t> ends;  // where each outline ends in `points`
  bool even_odd = true;
  int pen = 1;
  Colour colour = 0;
  double opacity = 1;
  std::span<const FillCurve> curves;
  /// The paper whose edges cut the outlines marked `cut`.
  std::optional<Rect> cut_by;
};

/// Hatching drawn with a solid line: lines of the pen's colour and width, `step` units apart,
/// that run at `angle_deg` (anticlockwise from +x) through `origin` and through every point
/// a whole number of steps across from it; with `cross` also the lines a quarter turn from
/// those, through the same points. They fill the area's outlines by its rule (`area`'s
/// colour is the pen's, its opacity 1), cut at the paper's edges as the area says. Lines
/// the pen draws so end where the outline cuts them; `step` is more than the pen's width.
struct Hatching {
  Fill area;
  double width_mm = 0.35;
  double step = 0;
  double angle_deg = 0;
  Point origin;
  bool cross = false;
};

/// One run of label text on one line: the characters are drawn side by side from `origin`
/// along the direction `angle_deg` (anticlockwise from +x), each in a cell 1.5 character
/// widths wide.
struct LabelRun {
  Point origin;
  double angle_deg = 0;
  double width_cm = 0;   // character width
  double height_cm = 0;  // character (capital) height
  int pen = 1;
  Colour colour = 0;
  std::string_view text;  // printable code page 437 bytes, at least one
};

/// The bar on what vector pages (SVG, PDF), whose size grows with their drawing, may write
/// for a plot: kOutputBytesPerByteRead bytes for each byte of the plot read so far, plus
/// kOutputAllowanceBytes. Ordinary plots write a few bytes per byte read; a few hostile
/// drawings (many different circles, arcs of ever new sweeps) have no compact exact form and
/// would otherwise write gigabytes from a small file. The allowance keeps a small plot that
/// draws a large page from ever being cut.
inline constexpr std::uint64_t kOutputBytesPerByteRead = 32;
inline constexpr std::uint64_t kOutputAllowanceBytes = std::uint64_t{4} << 20;

/// Receives what the plotter draws, in drawing order.
class PlotSink {
 public:
  virtual ~PlotSink() = default;
  virtual void OnStroke(const Stroke& stroke) = 0;
  /// A stroke between whole units; by default received as OnStroke(stroke.ToStroke()).
  /// A sink that takes it itself must draw it exactly as that stroke.
  virtual void OnWholeStroke(const WholeStroke& stroke);
  virtual void OnLabelRun(const LabelRun& run) = 0;
  /// An arc; by default drawn as strokes that stay within 0.01 mm of it.
  virtual void OnArc(const Arc& arc);
  /// A filled area; nothing by default.
  virtual void OnFill(const Fill& fill);
  /// Hatching in a solid line. A sink that draws it itself returns true; by default it
  /// returns false and receives the hatch lines as strokes, each cut at the outline and
  /// drawn with the pen's round tips.
  virtual bool OnHatch(const Hatching& hatching);
  /// The strokes and arcs that follow are drawn with this pattern; told before the first one
  /// drawn with a pattern other than the last told (solid at the start). Solid by default.
  virtual void OnLinePattern(const LinePattern& pattern);
  /// Equal chords of a circle, in the line pattern last told. A sink that draws them itself,
  /// cut at `cut_by` when that is given, returns true; by default it returns false and
  /// receives them as strokes.
  virtual bool OnChords(const Chords& chords);
  /// The polygon buffer is drawn (FP, EP; `again` when it is drawn as it was drawn last):
  /// the parts that follow, up to OnGroupEnd, may be kept under `slot` (0 to 2: the edges
  /// and the two rules of filling), to be drawn again by OnRepeat if the next FP or EP of
  /// that slot finds nothing changed. A sink that keeps them returns true; by default it
  /// returns false and is given the parts each time. `points` tells the size of the buffer.
  virtual bool OnGroupBegin(std::size_t points, int slot, bool again);
  virtual void OnGroupEnd();
  /// The group kept last under `slot` on the page is drawn again, as it was; false when the
  /// sink no longer holds it, and is given the parts again.
  virtual bool OnRepeat(int slot);
  /// As OnGroupBegin (`again`), for edges in a fixed pattern whose first line goes on from
  /// the line drawn last: kept so that OnRepeatRunningOn can draw them again wherever the
  /// line before them leaves the pattern. By default they are not.
  virtual bool OnGroupBeginRunningOn(std::size_t points, int slot);
  /// The group kept last under `slot` by OnGroupBeginRunningOn is drawn again, its pattern
  /// taken up where the line drawn last left it; false when the sink cannot, and is given
  /// the parts again.
  virtual bool OnRepeatRunningOn(int slot);
  /// A PCL wrapper asked for landscape (ESC &l1O, ESC &l3O) or portrait pages; nothing
  /// by default.
  virtual void OnOrientation(bool landscape);
  /// A page that holds at least one stroke or label has ended.
  virtual void OnPageEnd() = 0;
  /// Something in the input was skipped or drawn only in part; given once per mnemonic.
  virtual void OnWarning(std::string_view message) = 0;
  /// The bytes written for the pages so far, the page being drawn included, with those held
  /// to be written, for the bar on output (kOutputBytesPerByteRead). nullopt, as by default:
  /// the output is bounded otherwise (a picture by its pixels) and has no bar.
  virtual std::optional<std::uint64_t> BytesOut() const;
  /// Whether BytesOut is more than `bar`; a sink may know that without counting exactly.
  virtual bool OutputOver(std::uint64_t bar) const;
  /// The most that one stroke (OnStroke or OnWholeStroke) adds to BytesOut as things stand,
  /// for each of any number of strokes with no other call between them; nullopt, as by
  /// default, when the sink does not bound it.
  virtual std::optional<std::size_t> StrokeBytes() const;
};

/// Interprets HP-GL as it streams in. Feed the bytes in pieces of any size, then call
/// Finish once. Memory use does not depend on the length of the input.
/// A sink that answers BytesOut is held to the bar on output: after each instruction other
/// than those of coordinate pairs (PA, PR, PD, PU, which write less per byte read than the
/// bar allows and so cannot pass it alone), and at the input's end, its output is held
/// against the bytes read; past the bar, reading stops there.
///
/// Drawn: PA, PR, PD, PU (with coordinate lists of any length), EA, ER, CI, AA, AR, XT, YT
/// and LB (with CR, LF, BS, SO and SI in the text), SM's symbol at every point; filled: RA,
/// RR, WG, and the polygons of PM with FP (EP and EW edge them), by FT's fill type and TR;
/// set: IN, BP, DF, SP, PW (for all pens or one), WU, PC, NP, CR, LA, SC, IP, RO, PS, SI, SR,
/// SD, AD, SS, SA, DI, DR, DV, ES, LO, DT, CP, TL; PG, IN and BP end a page that holds a drawing.
/// PE (encoded polylines) is drawn in full. LT and UL give the line pattern (LT0 as dots
/// where the pen goes, others told to the sink); IW, SL, CS, CA, LM, FI and FN are ignored
/// with a warning; speed, force, output, SB and CF instructions are skipped quietly, any
/// other instruction with a warning; quoted strings among parameters are passed over, ESC . and ESC % sequences and PCL wrappers are
/// skipped, and a PCL page orientation is reported to the sink.
/// Hatch fills (FT3, FT4, PCL's patterns FT21) are drawn as pen strokes, unless their lines
/// would lie closer than the pen is wide: then, as solid and shaded fills, they reach the sink
/// as a Fill, cut at the paper's edges. Hatching in a solid line is offered to the sink
/// whole first (OnHatch).
/// After IN: pen up at (0, 0), 0.35 mm for every pen, P1 (603, 521) and P2 (10603, 7721),
/// no scaling and no rotation, characters 0.75 % by 1.5 % of P2 - P1 until a font size is
/// chosen, direction 1,0, label origin 1, terminator ETX, the palette's (or the carousel's)
/// colours; the selected pen stays (pen 1 at the start). Pen 0 draws nothing until PC gives
/// it a colour.
///
/// Coordinates are read in the plotter's coordinate system, which RO turns by quarter turns
/// on the paper: the paper's corner that is lower-left as the turned system sees it takes the
/// coordinates the lower-left corner had, and P1 and P2 keep the rectangle they span on the
/// paper. The sink is given everything on the paper, unturned.
///
/// The paper's edges clip the drawing as a plotter's hard-clip limits do: strokes are cut
/// at them, and arcs and label runs that lie entirely off the paper are left out.
/// Circles and arcs whose chords lie within 0.1 mm of the true curve are drawn as arcs,
/// coarser ones as their chords (CI r,90 is a square), offered to the sink as a whole first.
///
/// Each instruction is one row of a table in plotter.cpp: its mnemonic, how its parameters
/// are read and the member function that carries it out.
class Plotter : private LexerListener {
 public:
  explicit Plotter(PlotSink& sink);

  /// Interprets the next bytes of the input.
  void Feed(std::string_view bytes);
  /// Ends the input: completes a pending instruction and ends the last page.
  void Finish();

  /// The paper the drawing is clipped to (kA4Sheet unless set); nullopt clips nothing.
  void SetHardClip(std::optional<Rect> sheet);

  /// Whether plain PA, PD, PU and SP instructions are read straight from the bytes and their
  /// strokes handed on as whole strokes where that draws the same (on by default). Off,
  /// every instruction goes through the general reader: for comparing the two.
  void SetDirectReading(bool on) { direct_reading_ = on; }

  /// The allowance of the bar on the sink's output (kOutputAllowanceBytes unless set).
  void SetOutputAllowance(std::uint64_t bytes) { output_allowance_ = bytes; }
  /// The sink's output passed its bar (see BytesOut): reading stopped after the instruction
  /// that passed it, and the page being drawn was left unended; Feed and Finish do nothing more.
  bool OutputOverLimit() const { return over_limit_; }

  /// Instructions read so far whose mnemonic is a known one (drawn, set or skipped quietly).
  std::uint64_t RecognisedInstructions() const { return recognised_; }
  /// Instructions read so far whose mnemonic is no known one.
  std::uint64_t UnrecognisedInstructions() const { return unrecognised_; }

 private:
  using Parameters = std::span<const double>;
  using Handler = void (Plotter::*)(Parameters);
  enum class Params : std::uint8_t;
  struct Instruction;
  struct PolygonCurve;
  static const Instruction* Find(int code);

  // LexerListener
  ParameterSyntax OnMnemonic(int code, std::uint64_t offset) override;
  void OnNumber(double value) override;
  void OnTextByte(unsigned char byte) override;
  void OnEnd(bool at_terminator) override;
  void OnPclCommand(char parameterized, char group, double value, char parameter) override;

  // The instructions, one function each.
  void PlotAbsolute(Parameters p);
  void PlotRelative(Parameters p);
  void PenDown(Parameters p);
  void PenUp(Parameters p);
  void Label(Parameters p);
  void DiscardedLabel(Parameters p);
  void BufferedLabel(Parameters p);
  void DefineTerminator(Parameters p);
  void Initialize(Parameters p);
  void Defaults(Parameters p);
  void AdvancePage(Parameters p);
  void SelectPen(Parameters p);
  void PenWidth(Parameters p);
  void AbsoluteSize(Parameters p);
  void RelativeSize(Parameters p);
  void AbsoluteDirection(Parameters p);
  void RelativeDirection(Parameters p);
  void EdgeRectangleAbsolute(Parameters p);
  void EdgeRectangleRelative(Parameters p);
  void Circle(Parameters p);
  void ArcAbsolute(Parameters p);
  void ArcRelative(Parameters p);
  void Scale(Parameters p);
  void InputP1P2(Parameters p);
  void CharacterPlot(Parameters p);
  void LineType(Parameters p);
  void InputWindow(Parameters p);
  void Rotate(Parameters p);
  void PolylineEncoded(Parameters p);
  void PenColour(Parameters p);
  void NumberOfPens(Parameters p);
  void ColourRange(Parameters p);
  void WidthUnit(Parameters p);
  void LabelOrigin(Parameters p);
  void StandardFont(Parameters p);
  void AlternateFont(Parameters p);
  void SelectStandard(Parameters p);
  void SelectAlternate(Parameters p);
  void Slant(Parameters p);
  void CharacterSet(Parameters p);
  void LabelMode(Parameters p);
  void FontById(Parameters p);
  void ExtraSpace(Parameters p);
  void DirectionVertical(Parameters p);
  void TickLength(Parameters p);
  void XTick(Parameters p);
  void YTick(Parameters p);
  void SymbolMode(Parameters p);
  void PlotSize(Parameters p);
  void UserLineType(Parameters p);
  void LineAttributes(Parameters p);
  void SetLineType(Parameters p);
  void SetLineAttributes(Parameters p);
  void PolygonMode(Parameters p);
  void FillPolygon(Parameters p);
  void EdgePolygon(Parameters p);
  void FillType(Parameters p);
  void Transparency(Parameters p);
  void FillRectangleAbsolute(Parameters p);
  void FillRectangleRelative(Parameters p);
  void FillWedge(Parameters p);
  void EdgeWedge(Parameters p);
  void EncodedByte(unsigned char byte);
  void TakeEncodedValue(std::int64_t value);

  // The whole points of a rectangle: x0 up to x0 + width, y0 up to y0 + height; a default
  // one holds none (no coordinate comes near its corner).
  struct WholePoints {
    std::int64_t x0 = std::int64_t{1} << 62, y0 = std::int64_t{1} << 62;
    std::uint64_t width = 0, height = 0;
    bool Holds(std::int32_t x, std::int32_t y) const {
      return static_cast<std::uint64_t>(x - x0) <= width &&
             static_cast<std::uint64_t>(y - y0) <= height;
    }
    /// Whether `p` is one of the points, each of whose coordinates is then an int32.
    bool Holds(Point p) const {
      const auto x_low = static_cast<double>(x0), y_low = static_cast<double>(y0);
      return p.x >= x_low && p.x <= x_low + static_cast<double>(width) && p.y >= y_low &&
             p.y <= y_low + static_cast<double>(height) &&
             p.x == static_cast<double>(static_cast<std::int32_t>(p.x)) &&
             p.y == static_cast<double>(static_cast<std::int32_t>(p.y));
    }
  };
  static WholePoints WholePointsOf(const std::optional<Rect>& rect);

  const char* ReadCommonInstructions(const char* p, const char* end);
  void TakePair(double x, double y);
  void SetSize(Parameters p, bool relative);
  void SetDirection(Parameters p, bool relative);
  void StartLabel(bool discarded);
  void LayOutLabel();
  void LabelByte(unsigned char byte);
  void AppendLabelChar(unsigned char byte);
  Point EndLabelLine();
  void EmitLabelRun(Point origin, std::string_view text, double width_cm, double height_cm);
  void DrawSymbol(Point at);
  void DefineFont(Parameters p, int font);

  void Reset(bool full);
  void ReportPattern();
  void TraceLine(Point from, Point to);
  LinePattern PatternInForce() const;
  void DrawDot(Point at);
  void EmitSegment(Point from, Point to);
  void ResetPalette();
  void UsePalette();
  int PaletteIndex(double pen) const;
  bool PenDraws() const { return pen_ != 0 || pen0_coloured_; }
  double WidthMm() const;
  void MoveTo(Point target);
  void DrawSegment(Point from, Point to);
  bool Clip(Point& from, Point& to) const;
  bool OfferChords(Chords chords);
  void DrawCurve(Point centre, double radius, double start_deg, double sweep_deg);
  bool MeetsSheet(Point centre, double inner_radius, double outer_radius) const;
  bool OnSheet(const LabelRun& run) const;
  void DrawRectangle(Point corner);
  void AddPolygonPoint(Point at, bool pen_down);
  void ClosePolygonOutline();
  void StartShape();
  void AddRectangle(Point corner);
  bool AddWedge(Parameters p);
  void FillBuffer(bool even_odd);
  struct HatchLines;
  HatchLines PlanHatch(double spacing, double angle_deg) const;
  bool Hatch(bool even_odd, double spacing, std::span<const double> angles_deg);
  void DrawHatchLines(const HatchLines& lines, bool even_odd);
  bool CutBufferOutlines(bool even_odd, std::vector<Point>& points, std::vector<std::uint32_t>& ends,
                         std::vector<FillCurve>& curves) const;
  void EdgeBuffer();
  void DrawBuffer(int rule, bool shape);
  void EndShape();
  void EdgeCurve(const PolygonCurve& curve, std::size_t start, std::size_t end);
  void AddPolygonCurve(PolygonCurve curve, std::size_t first_point);
  bool DrawRound(Point centre, double radius, double start_deg, double step_deg, int count);
  void DrawCircle(double radius_units, double chord_deg);
  void DrawArc(Point centre, double sweep_deg, double chord_deg);
  void EndPage();
  void CheckOutput();
  void Warn(std::string_view detail);

  Point ToPaper(Point p) const;
  Point FromPaper(Point p) const;
  Rect HardClipArea() const;
  void SetRotation(int rotation_deg);
  void SetDefaultP1P2();
  void ApplyPlotSize();

  Point ToPlotter(double x, double y) const;
  Point ScaleDelta(double dx, double dy) const;
  Point CharSizeCm() const;
  Point CellStep(double columns, double lines);

  PlotSink& sink_;
  Lexer lexer_;
  std::optional<Rect> paper_ = kA4Sheet;  // the sheet, turned as a PCL wrapper asks
  std::optional<Rect> sheet_ = kA4Sheet;  // the hard-clip limits: the paper, cut to PS's size
  WholePoints whole_sheet_;               // the sheet's whole points
  std::optional<Point> plot_size_;        // PS's length (along x) and width (0: the roll's)
  std::uint64_t recognised_ = 0;
  std::uint64_t unrecognised_ = 0;
  bool direct_reading_ = true;
  std::uint64_t output_allowance_ = kOutputAllowanceBytes;
  bool over_limit_ = false;
  // The shapes of the last two "PAx,y;" of different shapes the direct reading read, to know
  // pairs of the same shapes again.
  pair_bytes::PairShapes pair_shapes_;

  // The instruction being read.
  const Instruction* instruction_ = nullptr;
  int code_ = 0;
  std::uint64_t instruction_offset_ = 0;
  std::array<double, 24> parameters_{};
  int parameter_count_ = 0;
  int character_ = -1;  // DT's character, -1 when none was given

  // The polyline being decoded (PE): what the next value means, the digits read so far.
  enum class EncodedValue : std::uint8_t { kCoordinate, kPen, kFractionBits };
  EncodedValue encoded_next_ = EncodedValue::kCoordinate;
  bool encoded_base32_ = false;
  bool encoded_pen_up_ = false;    // the next pair is a move
  bool encoded_absolute_ = false;  // the next pair is absolute
  int encoded_fraction_bits_ = 0;
  std::uint64_t encoded_digits_ = 0;
  int encoded_shift_ = 0;
  bool encoded_have_x_ = false;
  double encoded_x_ = 0;

  // Plotter state.
  Point position_;
  bool pen_down_ = false;
  bool absolute_ = true;
  int pen_ = 1;
  // The pens: an HP-GL/2 palette once NP or PC was given (a pen plotter's carousel until
  // then), its size, the colour range PC's values lie in, and each pen's colour and width
  // (in mm, or per cent of the P1-P2 diagonal after WU1).
  bool palette_ = false;
  int palette_size_ = 8;
  std::array<double, 6> colour_range_{};
  std::array<Colour, kMaxPen + 1> colour_{};
  bool pen0_coloured_ = false;  // pen 0 was given a colour, so it draws
  bool width_relative_ = false;
  std::array<double, kMaxPen + 1> width_mm_{};
  // The line type (kSolidLine, or -8..8 as LT gives it), its pattern length (per cent of
  // the P1-P2 diagonal, or mm), what LT99 brings back, the patterns of types 1 to 8 (in
  // per cent of the length) and the pattern the sink was last told.
  struct LineStyle {
    int type;
    double length;
    bool absolute;
  };
  struct UserPattern {
    std::array<double, LinePattern::kMaxParts> parts{};
    std::uint8_t count = 0;
  };
  static constexpr int kSolidLine = 100;
  LineStyle line_{kSolidLine, 4, false};
  LineStyle previous_line_{kSolidLine, 4, false};
  std::array<UserPattern, 8> user_patterns_{};
  LinePattern reported_pattern_;
  LinePattern::End line_end_ = LinePattern::End::kRound;
  LinePattern::Join line_join_ = LinePattern::Join::kRound;
  double miter_limit_ = 5;
  // Whether lines need more than the plain pattern the sink was told: one test per stroke.
  bool styled_ = false;
  void UpdateStyled() {
    styled_ = line_.type != kSolidLine || line_end_ != LinePattern::End::kRound ||
              line_join_ != LinePattern::Join::kRound || !reported_pattern_.plain();
  }
  bool LinesStyled() const { return styled_; }
  std::optional<Point> last_dot_;

  // Polygon mode and the polygon buffer FP fills and EP edges (RA, RR, WG, EA, ER and EW put
  // their shapes there too): points with whether the edge to them is drawn, and where each
  // closed outline ends. The fill type: 1 and 2 solid, 3 hatching, 4 cross-hatching,
  // 10 shading, 21 PCL's hatch patterns; each type keeps its own last options.
  struct PolygonPoint {
    Point at;
    bool pen_down;
    friend bool operator==(const PolygonPoint&, const PolygonPoint&) = default;
  };
  // An outline of the buffer that is a circle or a wedge (FillCurve, in plotter units).
  struct PolygonCurve {
    std::uint32_t outline;
    Point centre;
    double radius, start_deg, step_deg;
    int count;
    bool wedge;
    friend bool operator==(const PolygonCurve&, const PolygonCurve&) = default;
  };
  bool polygon_mode_ = false;
  bool polygon_full_ = false;
  std::vector<PolygonPoint> polygon_;
  std::vector<std::uint32_t> polygon_ends_;
  std::vector<PolygonCurve> polygon_curves_;  // by outline
  // What the last FP or EP drew from the buffer depends on: the buffer (which changes only in
  // polygon mode and with shapes), the pen, the fill and the paper. When the next one finds
  // all of it unchanged, it draws the same again: the sink is asked to keep that drawing,
  // and later ones refer to it.
  struct BufferDrawing {
    std::uint64_t generation = 0;
    int rule = 0;  // 0 edged, 1 filled even-odd, 2 filled non-zero
    int pen = 0;
    Colour colour = 0;
    double width_mm = 0;
    bool lines_styled = false;
    int fill_type = 0;
    std::array<double, 2> hatch{}, cross_hatch{};
    double shading = 0;
    int pcl_pattern = 0;
    bool transparent = false;
    int rotation_deg = 0;
    std::optional<Rect> paper, sheet;
    Point p1, p2;
    bool scaling = false;
    std::array<double, 4> scale{};
    LinePattern pattern;  // of lines drawn in a pattern; else the default
    friend bool operator==(const BufferDrawing&, const BufferDrawing&) = default;
  };
  std::uint64_t polygon_generation_ = 0;
  // A small buffer as it was before the shape that replaced it.
  std::vector<PolygonPoint> shape_before_;
  std::vector<std::uint32_t> shape_ends_before_;
  std::vector<PolygonCurve> shape_curves_before_;
  // Where the lines handed to the sink lie, to tell whether a drawing in a fixed pattern
  // begins it afresh (its first line does not go on from the line before) and so draws the
  // same each time: the end of the last line, and the start of the first since `first`
  // was cleared. Cut chords leave it unknown.
  struct LineTrace {
    std::optional<Point> last_end;
    bool end_known = true;
    std::optional<Point> first;
    bool first_known = true;
  };
  LineTrace trace_;
  struct LastDrawing {
    std::optional<BufferDrawing> drawing;  // on this page
    bool drew = false;
    bool kept = false;
    bool running = false;  // kept to go on from the pattern of the line before
    // Where its first line began (when known), for one in a fixed pattern, and where the
    // lines ended when it was drawn.
    std::optional<Point> first;
    std::optional<Point> last_end;
    bool end_known = true;
  };
  std::array<LastDrawing, 3> last_drawing_;  // by rule
  int fill_type_ = 1;
  std::array<double, 2> hatch_{}, cross_hatch_{};  // spacing (0 the default), angle
  double shading_ = 100;
  int pcl_pattern_ = 1;
  bool transparent_ = true;
  bool terminator_printed_ = false;
  Point p1_, p2_;
  int rotation_deg_ = 0;  // RO: 0, 90, 180 or 270, anticlockwise
  bool scaling_ = false;
  double scale_x_min_ = 0, scale_x_max_ = 1, scale_y_min_ = 0, scale_y_max_ = 1;
  bool size_given_ = false;  // SI or SR with a size is in force; else the font's size
  bool size_relative_ = true;
  double size_w_ = 0, size_h_ = 0;  // cm, or per cent of P2 - P1 when relative
  // The standard (0) and alternate (1) font: their size once SD or AD gave one.
  struct Font {
    bool sized = false;
    double width_cm = 0, height_cm = 0;
  };
  std::array<Font, 2> fonts_{};
  int font_ = 0;
  double direction_run_ = 1, direction_rise_ = 0;
  int label_path_ = 0;            // DV: 0 along the direction, 1 a quarter turn clockwise, ...
  bool line_feed_reversed_ = false;
  double extra_columns_ = 0, extra_lines_ = 0;  // ES, in character cells and lines
  int label_origin_ = 1;                        // LO: 1..9 or 11..19
  double tick_plus_ = 0, tick_minus_ = 0;       // TL, in per cent of P2 - P1
  int symbol_ = -1;                             // SM's character, -1 when off
  bool page_has_drawing_ = false;

  // The label being read: where its piece not yet placed starts, where a carriage return
  // goes, and the steps of one character cell and one line. A line of a label is held in
  // pieces (runs of characters side by side) until it ends, so that the label origin can
  // place it by its length.
  Point carriage_return_point_;
  Point column_step_, line_step_;
  Point path_unit_, up_unit_;  // along the text path, and upwards in the characters
  Point glyph_cm_;             // a character's width and height
  double glyph_along_ = 0;     // a character's extent along the path, units
  double glyph_cross_ = 0;     // and across it
  bool side_by_side_ = true;   // characters follow each other as in one run
  struct LabelPiece {
    Point origin;
    std::size_t end = 0;  // in line_text_
    double width_cm = 0, height_cm = 0;
  };
  std::vector<LabelPiece> line_pieces_;
  bool piece_open_ = false;  // the next character joins the last piece
  std::string line_text_;
  Point line_start_;
  double line_length_ = 0;  // the farthest the line reached along the path, units
  double line_height_ = 0;  // the tallest character of the line, units
  bool label_discarded_ = false;  // text of an instruction that prints nothing (WD, BL)

  // Mnemonics already warned about, as a bit per letter pair.
  std::array<std::uint32_t, 26> warned_{};
};

}  // namespace hpglview
