// The meaning of HP-GL: a table with one row per instruction (its mnemonic, how its
// parameters are read, its handler) and the plotter state the handlers change. The lexer
// splits the bytes; the instruction being read and the current label run are all that is held.
#include "hpglview/plotter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>
#include <string>
#include <tuple>

#include "hpglview/page_layout.h"

namespace hpglview {
namespace {

constexpr unsigned char kEtx = 0x03;
constexpr double kDefaultWidthMm = 0.35;
// The default width after WU1: per cent of the P1-P2 diagonal.
constexpr double kDefaultRelativeWidth = 0.1;
constexpr int kDefaultPaletteSize = 8;
// PC's values run from black at the first to white at the second of each pair after IN.
constexpr std::array<double, 6> kDefaultColourRange = {0, 255, 0, 255, 0, 255};
constexpr Colour kWhite = 0xFFFFFF;
// Relative character size after IN and DF, in per cent of P2 - P1.
constexpr double kDefaultCharWidth = 0.75;
constexpr double kDefaultCharHeight = 1.5;
// P1 and P2 after IN: a plotter loaded with an ISO A4 sheet, long side along x.
constexpr Point kDefaultP1{603, 521};
constexpr Point kDefaultP2{10603, 7721};
constexpr double kDefaultChordDeg = 5;
// Line patterns shorter than this (0.1 mm) are drawn this long: a pen fills them anyway.
constexpr double kShortestPatternUnits = 4;
// The polygon buffer holds this many points; a plotter's would overflow sooner.
constexpr std::size_t kMaxPolygonPoints = std::size_t{1} << 20;
// The most points of the buffer kept to tell whether a shape comes again: a wedge has at
// most 723 of them.
constexpr std::size_t kMaxShapePoints = 1024;
// Hatch lines of one fill at most, and lines times edges: a finer spacing is widened.
constexpr double kMaxHatchLines = 4096;
constexpr double kMaxHatchWork = 1 << 24;
// PCL's hatch patterns (FT21) are drawn as hatch lines 1.35 mm apart (16 dots at 300 dpi).
constexpr double kPclHatchSpacingUnits = 54;
// Chords that lie closer than this to their circle (0.1 mm, under the width of a fine pen)
// cannot be told from it: such circles and arcs are drawn as arcs.
constexpr double kInvisibleDeviationUnits = 4;
// A long line of a label is placed in parts, so an unterminated one cannot take up memory.
constexpr std::size_t kMaxLineBytes = 4096;
// Tick lengths after IN and DF, in per cent of P2 - P1 up (or right) and down (or left).
constexpr double kDefaultTick = 0.5;
// A font chosen by SD or AD without a size: 9 characters per inch.
constexpr double kDefaultPitch = 9;
// The characters' capital height is 1.44 times their width (as 1.5 % of 7200 units is to
// 0.75 % of 10000), and two thirds of the font's height in points.
constexpr double kHeightPerWidth = 1.44;
constexpr double kCapHeightPerPoint = 2.54 / 72 / 1.5;  // cm
constexpr double kMaxFontValue = 32767;

double Clamp(double v) { return std::clamp(v, -kMaxCoordinate, kMaxCoordinate); }
Point Clamp(Point p) { return {Clamp(p.x), Clamp(p.y)}; }
double Radians(double deg) { return deg * std::numbers::pi / 180.0; }

}  // namespace

// How an instruction takes its parameters, and so when its handler runs.
enum class Plotter::Params : std::uint8_t {
  kNumbers,    // up to 8 numbers; the handler runs when the instruction ends
  kPairs,      // coordinate pairs of any length, each drawn as it arrives; the handler runs first
  kText,       // label text up to the terminator; the handler runs first
  kCharacter,  // one character, then numbers; the handler runs when the instruction ends
  kSkipped,    // numbers of an instruction with no visible effect; no handler
  kEncoded,    // bytes of an encoded polyline up to ";"; the handler runs first
};

struct Plotter::Instruction {
  char mnemonic[3];
  Params params;
  Handler handler;
};

const Plotter::Instruction* Plotter::Find(int code) {
  static constexpr Instruction kInstructions[] = {
      {"PA", Params::kPairs, &Plotter::PlotAbsolute},
      {"PR", Params::kPairs, &Plotter::PlotRelative},
      {"PD", Params::kPairs, &Plotter::PenDown},
      {"PU", Params::kPairs, &Plotter::PenUp},
      {"LB", Params::kText, &Plotter::Label},
      {"WD", Params::kText, &Plotter::DiscardedLabel},
      {"BL", Params::kText, &Plotter::BufferedLabel},
      {"DT", Params::kCharacter, &Plotter::DefineTerminator},
      {"IN", Params::kNumbers, &Plotter::Initialize},
      {"DF", Params::kNumbers, &Plotter::Defaults},
      {"PG", Params::kNumbers, &Plotter::AdvancePage},
      {"SP", Params::kNumbers, &Plotter::SelectPen},
      {"PW", Params::kNumbers, &Plotter::PenWidth},
      {"SI", Params::kNumbers, &Plotter::AbsoluteSize},
      {"SR", Params::kNumbers, &Plotter::RelativeSize},
      {"DI", Params::kNumbers, &Plotter::AbsoluteDirection},
      {"DR", Params::kNumbers, &Plotter::RelativeDirection},
      {"EA", Params::kNumbers, &Plotter::EdgeRectangleAbsolute},
      {"ER", Params::kNumbers, &Plotter::EdgeRectangleRelative},
      {"CI", Params::kNumbers, &Plotter::Circle},
      {"AA", Params::kNumbers, &Plotter::ArcAbsolute},
      {"AR", Params::kNumbers, &Plotter::ArcRelative},
      {"SC", Params::kNumbers, &Plotter::Scale},
      {"IP", Params::kNumbers, &Plotter::InputP1P2},
      {"CP", Params::kNumbers, &Plotter::CharacterPlot},
      {"LT", Params::kNumbers, &Plotter::LineType},
      {"IW", Params::kNumbers, &Plotter::InputWindow},
      {"RO", Params::kNumbers, &Plotter::Rotate},
      {"PE", Params::kEncoded, &Plotter::PolylineEncoded},
      {"PC", Params::kNumbers, &Plotter::PenColour},
      {"NP", Params::kNumbers, &Plotter::NumberOfPens},
      {"CR", Params::kNumbers, &Plotter::ColourRange},
      {"WU", Params::kNumbers, &Plotter::WidthUnit},
      {"LO", Params::kNumbers, &Plotter::LabelOrigin},
      {"SD", Params::kNumbers, &Plotter::StandardFont},
      {"AD", Params::kNumbers, &Plotter::AlternateFont},
      {"SS", Params::kNumbers, &Plotter::SelectStandard},
      {"SA", Params::kNumbers, &Plotter::SelectAlternate},
      {"ES", Params::kNumbers, &Plotter::ExtraSpace},
      {"DV", Params::kNumbers, &Plotter::DirectionVertical},
      {"TL", Params::kNumbers, &Plotter::TickLength},
      {"XT", Params::kNumbers, &Plotter::XTick},
      {"YT", Params::kNumbers, &Plotter::YTick},
      {"SM", Params::kCharacter, &Plotter::SymbolMode},
      {"SL", Params::kNumbers, &Plotter::Slant},
      {"CS", Params::kNumbers, &Plotter::CharacterSet},
      {"CA", Params::kNumbers, &Plotter::CharacterSet},
      {"LM", Params::kNumbers, &Plotter::LabelMode},
      {"FI", Params::kNumbers, &Plotter::FontById},
      {"FN", Params::kNumbers, &Plotter::FontById},
      {"PS", Params::kNumbers, &Plotter::PlotSize},
      {"BP", Params::kNumbers, &Plotter::Initialize},  // its kinds and quoted name change nothing drawn
      {"UL", Params::kNumbers, &Plotter::UserLineType},
      {"LA", Params::kNumbers, &Plotter::LineAttributes},
      {"PM", Params::kNumbers, &Plotter::PolygonMode},
      {"FP", Params::kNumbers, &Plotter::FillPolygon},
      {"EP", Params::kNumbers, &Plotter::EdgePolygon},
      {"FT", Params::kNumbers, &Plotter::FillType},
      {"TR", Params::kNumbers, &Plotter::Transparency},
      {"RA", Params::kNumbers, &Plotter::FillRectangleAbsolute},
      {"RR", Params::kNumbers, &Plotter::FillRectangleRelative},
      {"WG", Params::kNumbers, &Plotter::FillWedge},
      {"EW", Params::kNumbers, &Plotter::EdgeWedge},
      // Speed, force, status and output instructions change nothing on the paper.
      {"VS", Params::kSkipped, nullptr},
      {"FS", Params::kSkipped, nullptr},
      {"AS", Params::kSkipped, nullptr},
      {"IM", Params::kSkipped, nullptr},
      {"OA", Params::kSkipped, nullptr},
      {"OC", Params::kSkipped, nullptr},
      {"OD", Params::kSkipped, nullptr},
      {"OE", Params::kSkipped, nullptr},
      {"OF", Params::kSkipped, nullptr},
      {"OH", Params::kSkipped, nullptr},
      {"OI", Params::kSkipped, nullptr},
      {"OO", Params::kSkipped, nullptr},
      {"OP", Params::kSkipped, nullptr},
      {"OS", Params::kSkipped, nullptr},
      {"OW", Params::kSkipped, nullptr},
      {"NR", Params::kSkipped, nullptr},
      {"CO", Params::kSkipped, nullptr},
      // Scalable or bitmap fonts, and outlined or filled characters, look alike here.
      {"SB", Params::kSkipped, nullptr},
      {"CF", Params::kSkipped, nullptr},
  };
  static constexpr auto kByCode = [] {
    std::array<std::int16_t, kMnemonicCount> by_code{};
    by_code.fill(-1);
    for (std::size_t i = 0; i < std::size(kInstructions); ++i) {
      const char* m = kInstructions[i].mnemonic;
      by_code[static_cast<std::size_t>(MnemonicCode(m[0], m[1]))] = static_cast<std::int16_t>(i);
    }
    return by_code;
  }();
  const int index = kByCode[static_cast<std::size_t>(code)];
  return index < 0 ? nullptr : &kInstructions[index];
}

Colour CarouselColour(int pen) {
  static constexpr std::array<Colour, 8> kCarousel = {0x000000, 0xFF0000, 0x008000, 0x0000FF,
                                                      0xFF00FF, 0x00FFFF, 0xE0A000, 0x808080};
  if (pen < 1) return kWhite;
  return kCarousel[static_cast<std::size_t>(pen - 1) % kCarousel.size()];
}

Colour PaletteColour(int pen) {
  static constexpr std::array<Colour, 7> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                     0x0000FF, 0xFF00FF, 0x00FFFF};
  if (pen < 1) return kWhite;
  return kPalette[static_cast<std::size_t>(pen - 1) % kPalette.size()];
}

double LinePattern::Length() const {
  double length = 0;
  for (std::size_t i = 0; i < count; ++i) length += parts[i];
  return length;
}

double LinePattern::StretchFor(double line_length) const {
  const double length = Length();
  if (!(line_length > 0) || !(length > 0)) return 1;
  return line_length / (std::max(1.0, std::round(line_length / length)) * length);
}

void PlotSink::OnWholeStroke(const WholeStroke& stroke) { OnStroke(stroke.ToStroke()); }
void PlotSink::OnLinePattern(const LinePattern&) {}
void PlotSink::OnFill(const Fill&) {}
bool PlotSink::OnHatch(const Hatching& /*hatching*/) { return false; }

namespace {

// The patterns of line types 1 to 8 after IN, in per cent of the pattern length: dash, gap,
// dash, gap, ...
struct DefaultPattern {
  std::uint8_t count;
  std::array<double, 8> parts;
};
constexpr std::array<DefaultPattern, 8> kDefaultPatterns = {{
    {2, {0, 100}},
    {2, {50, 50}},
    {2, {70, 30}},
    {4, {80, 10, 0, 10}},
    {4, {70, 10, 10, 10}},
    {6, {50, 10, 10, 10, 10, 10}},
    {6, {70, 10, 0, 10, 0, 10}},
    {8, {50, 10, 0, 10, 10, 10, 0, 10}},
}};

}  // namespace

Point Arc::PointAt(double angle_deg) const {
  const double a = Radians(angle_deg);
  return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

Point Chords::Vertex(int i) const {
  const double a = Radians(start_deg + step_deg * i);
  return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

Point FillCurve::Vertex(int i) const {
  const double a = Radians(start_deg + step_deg * i);
  return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

bool PlotSink::OnChords(const Chords& /*chords*/) { return false; }

void PlotSink::OnArc(const Arc& arc) {
  // Chords within 0.01 mm of the arc, at most one per half degree.
  constexpr double kDeviationUnits = 0.4;
  const double chord_deg =
      std::max(0.5, 2 * std::acos(std::max(-1.0, 1 - kDeviationUnits / arc.radius)) * 180 / std::numbers::pi);
  const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(arc.sweep_deg) / chord_deg)));
  Point previous = arc.From();
  for (int i = 1; i <= segments; ++i) {
    const Point next = arc.PointAt(arc.start_deg + arc.sweep_deg * i / segments);
    OnStroke(Stroke{previous, next, arc.pen, arc.colour, arc.width_mm});
    previous = next;
  }
}

Plotter::Plotter(PlotSink& sink) : sink_(sink), lexer_(*this) {
  whole_sheet_ = WholePointsOf(sheet_);
  Reset(true);
}

void Plotter::Reset(bool full) {
  // DF's defaults; IN adds the pen, its position and the scaling points.
  lexer_.SetTerminator(kEtx);
  terminator_printed_ = false;
  size_given_ = false;
  size_relative_ = true;
  size_w_ = kDefaultCharWidth;
  size_h_ = kDefaultCharHeight;
  fonts_ = {};
  font_ = 0;
  direction_run_ = 1;
  direction_rise_ = 0;
  label_path_ = 0;
  line_feed_reversed_ = false;
  extra_columns_ = 0;
  extra_lines_ = 0;
  label_origin_ = 1;
  tick_plus_ = kDefaultTick;
  tick_minus_ = kDefaultTick;
  symbol_ = -1;
  absolute_ = true;
  scaling_ = false;
  line_ = previous_line_ = {kSolidLine, 4, false};
  line_end_ = LinePattern::End::kRound;
  line_join_ = LinePattern::Join::kRound;
  miter_limit_ = 5;
  UpdateStyled();
  polygon_mode_ = false;
  fill_type_ = 1;
  hatch_ = cross_hatch_ = {0, 0};
  shading_ = 100;
  pcl_pattern_ = 1;
  transparent_ = true;
  width_mm_.fill(width_relative_ ? kDefaultRelativeWidth : kDefaultWidthMm);
  if (full) {
    palette_size_ = kDefaultPaletteSize;
    width_relative_ = false;
    width_mm_.fill(kDefaultWidthMm);
    colour_range_ = kDefaultColourRange;
    ResetPalette();
    UserLineType({});
    pen_down_ = false;
    rotation_deg_ = 0;
    position_ = {0, 0};
    carriage_return_point_ = position_;
    SetDefaultP1P2();
  }
}

void Plotter::Feed(std::string_view bytes) {
  if (over_limit_) return;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (lexer_.Idle() && direct_reading_) {
      const char* const after = ReadCommonInstructions(p, end);
      lexer_.Skip(static_cast<std::size_t>(after - p));
      p = after;
      if (p == end) break;
    }
    // Anything else goes through the lexer, up to and including the next ";".
    const void* semicolon = std::memchr(p, ';', static_cast<std::size_t>(end - p));
    const char* const stop = semicolon != nullptr ? static_cast<const char*>(semicolon) + 1 : end;
    lexer_.Feed(std::string_view(p, static_cast<std::size_t>(stop - p)));
    p = stop;
  }
}

namespace {

// The most bytes an instruction of the common forms takes, with the byte after each of its
// numbers ("PA-123456789,-123456789;" is 24) and its line end: with this many bytes left,
// reading one needs no check against the end of the input.
constexpr std::ptrdiff_t kCommonLookahead = 32;
static_assert(std::ptrdiff_t{pair_bytes::kReadable} <= kCommonLookahead);

// The first bytes of an instruction (up to eight) as one number, as a load of them from memory
// gives it, and the mask that keeps that many bytes of such a load.
constexpr std::uint64_t Leading(std::string_view text) {
  std::uint64_t value = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t shift = std::endian::native == std::endian::little ? 8 * at : 8 * (7 - at);
    value |= std::uint64_t{static_cast<unsigned char>(text[at])} << shift;
  }
  return value;
}
constexpr std::uint64_t Mask(std::size_t bytes) {
  return Leading(std::string_view("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", bytes));
}

// Reads "digits" or "-digits" of at most 9 digits; nullptr when the bytes are not that. Looks
// at no more than 12 bytes.
const char* ReadSmallInteger(const char* p, int& value) {
  const bool negative = *p == '-';
  if (negative) ++p;
  std::uint32_t v = 0;
  int digits = 0;
  for (; digits < 10; ++digits) {
    const std::uint32_t digit = static_cast<unsigned char>(p[digits]) - std::uint32_t{'0'};
    if (digit > 9) break;
    v = v * 10 + digit;  // ten digits may wrap; they are refused below
  }
  if (digits == 0 || digits > 9) return nullptr;
  value = negative ? -static_cast<int>(v) : static_cast<int>(v);
  return p + digits;
}

// Passes over the line end after an instruction ("\r\n" or "\n"); looks at 2 bytes.
const char* SkipLineEnd(const char* p) {
  // Branches rather than arithmetic: they are foreseen, and the next instruction's bytes can
  // be read before these are.
  std::uint16_t two;
  std::memcpy(&two, p, sizeof two);
  if (two == Leading("\r\n")) [[likely]] return p + 2;
  if (p[0] == '\n') return p + 1;
  return p;
}

// The pen of "SPn;\r\n" with one digit at the first bytes (as Leading has them), and above 9
// for any other bytes: the bytes that differ from those of "SP0;\r\n", turned so that the
// pen's byte comes lowest and the others above it.
std::uint64_t OneDigitPenLine(std::uint64_t bytes) {
  constexpr int kPenByte = std::endian::native == std::endian::little ? 16 : 40;
  return std::rotr((bytes ^ Leading("SP0;\r\n")) & Mask(6), kPenByte);
}

}  // namespace

Plotter::WholePoints Plotter::WholePointsOf(const std::optional<Rect>& rect) {
  // The comparisons are false for a NaN, which holds no point either.
  if (!rect || !(rect->x0 <= rect->x1 && rect->y0 <= rect->y1)) return {};
  static constexpr double kLowest = std::numeric_limits<std::int32_t>::min();
  static constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  const auto low = [](double from) { return std::clamp(std::ceil(from), kLowest, kHighest + 1); };
  const auto high = [](double to) { return std::clamp(std::floor(to), kLowest - 1, kHighest); };
  const double left = low(rect->x0), right = high(rect->x1);
  const double bottom = low(rect->y0), top = high(rect->y1);
  if (left > right || bottom > top) return {};
  WholePoints points;
  points.x0 = static_cast<std::int64_t>(left);
  points.y0 = static_cast<std::int64_t>(bottom);
  points.width = static_cast<std::uint64_t>(static_cast<std::int64_t>(right) - points.x0);
  points.height = static_cast<std::uint64_t>(static_cast<std::int64_t>(top) - points.y0);
  return points;
}

// The instructions that make up most plots, in the form they are usually written
// ("PA12,34;", "PD;", "PU;", "SP3;" between line ends), read straight from the bytes with the
// same effect as through the lexer and the table. Stops at the first byte of anything else,
// and where the input's end is near: the lexer reads the rest of the piece.
//
// Only the pen, whether it is down and where it stands change here, unless a pair goes the
// general way (TakePair): what decides how a pair is taken is worked out when the reading
// starts and again after each pair that went the general way. A plain stroke between whole
// points on the sheet, the most common kind, goes to the sink as it is. A pen move on the
// line after a pair is read with the pair, and after a move and PD the pair of the line's
// end is drawn at once.
const char* Plotter::ReadCommonInstructions(const char* p, const char* end) {
  if (end - p < kCommonLookahead) return p;
  std::uint64_t read = 0;  // instructions read, added to the count on the way out
  // Every pair goes through TakePair (scaling, polygon mode, symbols).
  bool general = false;
  // The whole points a stroke may run between to go to the sink as it is; none where lines
  // are styled or turned, or the paper does not clip.
  WholePoints direct;
  // The pen draws.
  bool draws = false;
  // The pen stands at the stroke's end, a point of `direct`.
  bool at_direct = false;
  // The pen stands at the stroke's end, and position_ is not there yet (nor absolute_ set
  // by the pairs that put it there).
  bool moved = false;
  // pen_down_, held here and handed back before TakePair and on the way out.
  bool down = pen_down_;
  WholeStroke stroke;
  const auto take_pen = [&] {
    const auto pen = static_cast<std::size_t>(pen_);
    stroke.pen = pen_;
    stroke.colour = colour_[pen];
    stroke.width_mm = width_relative_ ? WidthMm() : width_mm_[pen];
    draws = PenDraws();
  };
  const auto select_pen = [&](int pen) {
    pen_ = palette_ && pen >= palette_size_ ? PaletteIndex(pen) : pen;
    take_pen();
  };
  // What a pair does as the pen stands; TakePair changes it, but not the pen.
  const auto take_place = [&] {
    general = scaling_ || polygon_mode_ || symbol_ >= 0;
    direct = LinesStyled() || rotation_deg_ != 0 ? WholePoints{} : whole_sheet_;
    at_direct = direct.Holds(position_);
    if (at_direct) {
      stroke.to_x = static_cast<std::int32_t>(position_.x);
      stroke.to_y = static_cast<std::int32_t>(position_.y);
    }
    moved = false;
  };
  const auto general_pair = [&](std::int32_t x, std::int32_t y) {
    if (moved) position_ = carriage_return_point_ = {double(stroke.to_x), double(stroke.to_y)};
    pen_down_ = down;
    absolute_ = true;
    TakePair(x, y);
    take_place();
  };
  // The plain stroke from the pen's place, a point of `direct`, to one.
  const auto draw_to = [&](std::int32_t x, std::int32_t y) {
    stroke.from_x = stroke.to_x;
    stroke.from_y = stroke.to_y;
    stroke.to_x = x;
    stroke.to_y = y;
    sink_.OnWholeStroke(stroke);
    page_has_drawing_ = true;
    moved = true;
  };
  // A pair taken here: a move, or a plain stroke between whole points on the sheet; false
  // for one that goes the general way.
  const auto plain_pair = [&](std::int32_t x, std::int32_t y) {
    if (general) return false;
    const bool on_direct = direct.Holds(x, y);
    if (!down || !draws) {
      stroke.to_x = x;
      stroke.to_y = y;
      at_direct = on_direct;
      moved = true;
    } else if (at_direct && on_direct) {
      draw_to(x, y);
    } else {
      return false;
    }
    return true;
  };
  take_place();
  take_pen();
  for (const char* const last = end - kCommonLookahead; p <= last;) {
    std::uint64_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const std::uint64_t two = bytes & Mask(2);
    if (two == Leading("PA")) {
      const char* const pair = p;
      std::int32_t x, y;  // set by whichever way reads the pair
      const char* q;  // the semicolon
      if (const std::size_t size = pair_bytes::ReadPair(p, pair_shapes_, x, y); size != 0) {
        q = p + size - 1;
      } else {
        // Signs and numbers of nine digits.
        q = ReadSmallInteger(p + 2, x);
        if (q == nullptr || *q != ',') break;
        q = ReadSmallInteger(q + 1, y);
        if (q == nullptr || *q != ';') break;
      }
      ++read;
      // Taken plainly, the pen stands at the pair, and general is still false.
      const bool plain = plain_pair(x, y);
      if (!plain) [[unlikely]] general_pair(x, y);
      // A pen move mostly follows a pair on a line of its own: the ";", both line ends and
      // the move are known at once.
      std::uint64_t line;
      std::memcpy(&line, q, sizeof line);
      if (line == Leading(";\r\nPD;\r\n")) {
        ++read;
        down = true;
        p = q + 8;
        // Mostly the pair of the line's end follows, and where the line is a plain stroke
        // it is drawn here at once. A dot ends with the same pair again, x and y as they are
        // and at a point of `direct` then.
        if (!plain || !draws || !at_direct || p > last) continue;
        std::uint64_t next;
        std::memcpy(&next, p, sizeof next);
        if ((next & Mask(2)) != Leading("PA")) continue;
        const auto pair_size = static_cast<std::size_t>(q + 1 - pair);
        std::size_t size = pair_size;
        if (pair_size > pair_bytes::kWindow || !pair_bytes::SamePair(p, pair, pair_size)) {
          size = pair_bytes::ReadPair(p, pair_shapes_, x, y);
          if (size == 0 || !direct.Holds(x, y)) continue;
        }
        ++read;
        draw_to(x, y);
        q = p + size - 1;
        std::memcpy(&line, q, sizeof line);
      }
      if (line == Leading(";\r\nPD;\r\n") || line == Leading(";\r\nPU;\r\n")) {
        ++read;
        down = line == Leading(";\r\nPD;\r\n");
        p = q + 8;
      } else {
        p = SkipLineEnd(q + 1);
      }
      continue;
    }
    if (const std::uint64_t pen = OneDigitPenLine(bytes); pen <= 9) {
      ++read;
      p += 6;
      select_pen(static_cast<int>(pen));
      continue;
    }
    if (two == Leading("SP")) {
      int pen = 0;
      const char* const q = ReadSmallInteger(p + 2, pen);
      if (q == nullptr || *q != ';' || pen < 0) break;
      ++read;
      p = SkipLineEnd(q + 1);
      select_pen(std::min(pen, kMaxPen));  // as PaletteIndex takes it too
      continue;
    }
    const std::uint64_t three = bytes & Mask(3);
    if (three == Leading("PD;") || three == Leading("PU;")) {
      ++read;
      down = three == Leading("PD;");
      p = SkipLineEnd(p + 3);
      continue;
    }
    if (*p != '\r' && *p != '\n') break;
    ++p;
  }
  if (moved) {
    position_ = carriage_return_point_ = {double(stroke.to_x), double(stroke.to_y)};
    absolute_ = true;
  }
  pen_down_ = down;
  recognised_ += read;
  return p;
}

void Plotter::Finish() {
  lexer_.Finish();
  CheckOutput();
  if (!over_limit_) EndPage();
}

// Between instructions: the sink's output so far against what the bytes read allow it. The
// overshoot is at most one instruction's output, which each instruction bounds.
void Plotter::CheckOutput() {
  if (over_limit_ || !page_has_drawing_) return;
  if (sink_.OutputOver(lexer_.Offset() * kOutputBytesPerByteRead + output_allowance_)) {
    over_limit_ = true;
    lexer_.Stop();  // the rest of the bytes being fed is passed over
  }
}

std::optional<std::uint64_t> PlotSink::BytesOut() const { return std::nullopt; }
bool PlotSink::OutputOver(std::uint64_t bar) const {
  const std::optional<std::uint64_t> out = BytesOut();
  return out && *out > bar;
}
std::optional<std::size_t> PlotSink::StrokeBytes() const { return std::nullopt; }

ParameterSyntax Plotter::OnMnemonic(int code, std::uint64_t offset) {
  code_ = code;
  instruction_offset_ = offset;
  instruction_ = Find(code);
  parameter_count_ = 0;
  character_ = -1;
  if (instruction_ == nullptr) {
    ++unrecognised_;
    return ParameterSyntax::kNumbers;
  }
  ++recognised_;
  switch (instruction_->params) {
    case Params::kPairs:
      (this->*instruction_->handler)({});
      return ParameterSyntax::kNumbers;
    case Params::kText:
      (this->*instruction_->handler)({});
      return ParameterSyntax::kText;
    case Params::kEncoded:
      (this->*instruction_->handler)({});
      return ParameterSyntax::kEncoded;
    case Params::kCharacter:
      return ParameterSyntax::kCharacter;
    case Params::kNumbers:
    case Params::kSkipped:
      break;
  }
  return ParameterSyntax::kNumbers;
}

void Plotter::OnNumber(double value) {
  if (instruction_ != nullptr && instruction_->params == Params::kPairs) {
    // Coordinate lists of any length are drawn pair by pair as they arrive.
    parameters_[static_cast<std::size_t>(parameter_count_++)] = value;
    if (parameter_count_ == 2) {
      parameter_count_ = 0;
      TakePair(parameters_[0], parameters_[1]);
    }
    return;
  }
  if (parameter_count_ < static_cast<int>(parameters_.size())) {
    parameters_[static_cast<std::size_t>(parameter_count_++)] = value;
  }
}

void Plotter::OnTextByte(unsigned char byte) {
  if (instruction_ != nullptr && instruction_->params == Params::kCharacter) {
    character_ = byte;
  } else if (instruction_ != nullptr && instruction_->params == Params::kEncoded) {
    EncodedByte(byte);
  } else {
    LabelByte(byte);
  }
}

void Plotter::OnEnd(bool at_terminator) {
  if (instruction_ == nullptr) {
    Warn("unknown instruction skipped");
    return;
  }
  switch (instruction_->params) {
    case Params::kNumbers:
    case Params::kCharacter:
      (this->*instruction_->handler)(
          Parameters(parameters_.data(), static_cast<std::size_t>(parameter_count_)));
      break;
    case Params::kText: {
      const unsigned char terminator = lexer_.terminator();
      if (at_terminator && terminator_printed_ && terminator >= 0x20 && terminator != 0x7F) {
        AppendLabelChar(terminator);
      }
      // The plotter would still wait for the terminator at the input's end; what arrived is
      // drawn. The pen stays after the last character as the label origin placed it.
      const Point shift = EndLabelLine();
      position_ = Clamp(Point{position_.x + shift.x, position_.y + shift.y});
      break;
    }
    case Params::kPairs:
      // Drawn while the numbers arrived; an odd last number is ignored. Strokes (and symbols)
      // at coordinate pairs write less than the bar allows per byte read, so they are not
      // held against it, as the plain ones read straight from the bytes are not.
      return;
    case Params::kEncoded:  // drawn while the bytes arrived; an unfinished value is ignored
    case Params::kSkipped:
      break;
  }
  CheckOutput();
}

void Plotter::TakePair(double x, double y) {
  if (absolute_) {
    MoveTo(ToPlotter(x, y));
  } else {
    const Point d = ScaleDelta(x, y);
    MoveTo({position_.x + d.x, position_.y + d.y});
  }
  if (symbol_ >= 0) DrawSymbol(position_);
}

void Plotter::PlotAbsolute(Parameters) { absolute_ = true; }
void Plotter::PlotRelative(Parameters) { absolute_ = false; }
void Plotter::PenDown(Parameters) { pen_down_ = true; }
void Plotter::PenUp(Parameters) { pen_down_ = false; }

void Plotter::Label(Parameters) { StartLabel(false); }
void Plotter::DiscardedLabel(Parameters) { StartLabel(true); }
void Plotter::BufferedLabel(Parameters) {
  Warn("buffered label skipped");
  StartLabel(true);
}

void Plotter::StartLabel(bool discarded) {
  label_discarded_ = discarded;
  LayOutLabel();
  line_pieces_.clear();
  line_text_.clear();
  piece_open_ = false;
  line_start_ = position_;
  line_length_ = 0;
  line_height_ = 0;
}

// The steps of one character and one line for the font, size, direction, path and extra
// space in force.
void Plotter::LayOutLabel() {
  glyph_cm_ = CharSizeCm();
  const double w = glyph_cm_.x * kUnitsPerCm;
  const double h = glyph_cm_.y * kUnitsPerCm;
  const double angle = std::atan2(direction_rise_, direction_run_);
  up_unit_ = {-std::sin(angle), std::cos(angle)};
  // The path turns from the direction by quarter turns clockwise.
  const double path = angle - Radians(90.0 * label_path_);
  path_unit_ = {std::cos(path), std::sin(path)};
  const bool vertical = label_path_ % 2 == 1;
  // A character cell is 1.5 character widths along a line, a line two character heights;
  // down a vertical path the two swap.
  const double cell = vertical ? 2 * h : 1.5 * w;
  const double line = (vertical ? 1.5 * w : 2 * h) * (1 + extra_lines_);
  const double advance = cell * (1 + extra_columns_);
  glyph_along_ = vertical ? h : w;
  glyph_cross_ = vertical ? w : h;
  column_step_ = Clamp(Point{path_unit_.x * advance, path_unit_.y * advance});
  // Lines follow each other a quarter turn clockwise from the path, or anticlockwise.
  const double line_sign = line_feed_reversed_ ? -1 : 1;
  line_step_ = Clamp(Point{line_sign * path_unit_.y * line, -line_sign * path_unit_.x * line});
  side_by_side_ = label_path_ == 0 && extra_columns_ == 0;
}

void Plotter::DefineTerminator(Parameters p) {
  if (character_ < 0) {
    // "DT;" restores the default terminator.
    lexer_.SetTerminator(kEtx);
    terminator_printed_ = false;
    return;
  }
  lexer_.SetTerminator(static_cast<unsigned char>(character_));
  terminator_printed_ = !p.empty() && p[0] == 0;
}

void Plotter::Initialize(Parameters) {
  EndPage();
  Reset(true);
}

void Plotter::Defaults(Parameters) { Reset(false); }
void Plotter::AdvancePage(Parameters) { EndPage(); }

void Plotter::SelectPen(Parameters p) { pen_ = p.empty() ? 0 : PaletteIndex(p[0]); }

// The pen a pen number selects: on a carousel the pen itself (up to kMaxPen); in a palette,
// numbers beyond it wrap around pens 1 to size - 1.
int Plotter::PaletteIndex(double pen) const {
  const int n = static_cast<int>(std::clamp(pen, 0.0, double{kMaxPen}));
  if (!palette_ || n < palette_size_) return n;
  return (n - 1) % (palette_size_ - 1) + 1;
}

void Plotter::PenWidth(Parameters p) {
  const double default_width = width_relative_ ? kDefaultRelativeWidth : kDefaultWidthMm;
  if (p.empty()) {
    width_mm_.fill(default_width);
  } else if (p[0] >= 0) {
    const double width = std::min(p[0], kMaxCoordinate / kUnitsPerMm);
    if (p.size() >= 2) {
      if (p[1] >= 0 && p[1] <= kMaxPen) width_mm_[static_cast<std::size_t>(PaletteIndex(p[1]))] = width;
    } else {
      width_mm_.fill(width);
    }
  }
}

double Plotter::WidthMm() const {
  const double width = width_mm_[static_cast<std::size_t>(pen_)];
  if (!width_relative_) return width;
  const double diagonal = std::hypot(p2_.x - p1_.x, p2_.y - p1_.y);
  return std::min(width / 100 * diagonal / kUnitsPerMm, kMaxCoordinate / kUnitsPerMm);
}

// WU: pen widths in millimetres (WU; or WU0) or in per cent of the P1-P2 diagonal (WU1);
// every pen gets the default width of the new unit.
void Plotter::WidthUnit(Parameters p) {
  if (!p.empty() && p[0] != 0 && p[0] != 1) return;
  width_relative_ = !p.empty() && p[0] == 1;
  width_mm_.fill(width_relative_ ? kDefaultRelativeWidth : kDefaultWidthMm);
}

void Plotter::ResetPalette() {
  for (std::size_t pen = 0; pen < colour_.size(); ++pen) {
    colour_[pen] = palette_ ? PaletteColour(static_cast<int>(pen)) : CarouselColour(static_cast<int>(pen));
  }
  pen0_coloured_ = false;
}

// A plot that sets a palette size or a colour speaks to a device whose pens are a palette.
void Plotter::UsePalette() {
  if (palette_) return;
  palette_ = true;
  ResetPalette();
}

// NP: the number of pens, a power of two from 2 to 256 (rounded up to one); the palette
// gets its default colours.
void Plotter::NumberOfPens(Parameters p) {
  UsePalette();
  int size = kDefaultPaletteSize;
  if (!p.empty()) {
    size = 2;
    while (size < kMaxPen + 1 && size < p[0]) size *= 2;
  }
  palette_size_ = size;
  ResetPalette();
  pen_ = PaletteIndex(pen_);
}

// CR: the values PC's black and white are given in, per red, green and blue.
void Plotter::ColourRange(Parameters p) {
  if (p.empty()) {
    colour_range_ = kDefaultColourRange;
  } else if (p.size() >= 6 && p[0] != p[1] && p[2] != p[3] && p[4] != p[5]) {
    std::copy_n(p.begin(), 6, colour_range_.begin());
  }
}

// PC: a pen's colour in the colour range, or (without one) its default; PC; resets them all.
void Plotter::PenColour(Parameters p) {
  UsePalette();
  if (p.empty()) return ResetPalette();
  if (p[0] < 0 || p[0] > kMaxPen) return;
  const int pen = PaletteIndex(p[0]);
  if (p.size() < 4) {
    colour_[static_cast<std::size_t>(pen)] = PaletteColour(pen);
    if (pen == 0) pen0_coloured_ = false;
    return;
  }
  Colour colour = 0;
  for (std::size_t c = 0; c < 3; ++c) {
    const double black = colour_range_[2 * c];
    const double white = colour_range_[2 * c + 1];
    const double level = std::clamp((p[c + 1] - black) / (white - black), 0.0, 1.0);
    colour = colour << 8 | static_cast<Colour>(std::lround(level * 255));
  }
  colour_[static_cast<std::size_t>(pen)] = colour;
  if (pen == 0) pen0_coloured_ = true;
}

void Plotter::AbsoluteSize(Parameters p) { SetSize(p, false); }
void Plotter::RelativeSize(Parameters p) { SetSize(p, true); }

// SI and SR with a size override the fonts' sizes; without one the font's size is back.
void Plotter::SetSize(Parameters p, bool relative) {
  if (p.empty()) {
    size_given_ = false;
  } else if (p.size() >= 2) {
    size_given_ = true;
    size_relative_ = relative;
    size_w_ = p[0];
    size_h_ = p[1];
  }
}

void Plotter::AbsoluteDirection(Parameters p) { SetDirection(p, false); }
void Plotter::RelativeDirection(Parameters p) { SetDirection(p, true); }

void Plotter::SetDirection(Parameters p, bool relative) {
  if (p.empty()) {
    direction_run_ = 1;
    direction_rise_ = 0;
  } else if (p.size() >= 2 && (p[0] != 0 || p[1] != 0)) {
    direction_run_ = relative ? p[0] * (p2_.x - p1_.x) / 100 : p[0];
    direction_rise_ = relative ? p[1] * (p2_.y - p1_.y) / 100 : p[1];
    if (direction_run_ == 0 && direction_rise_ == 0) direction_run_ = 1;
  }
}

void Plotter::EdgeRectangleAbsolute(Parameters p) {
  if (p.size() >= 2) DrawRectangle(ToPlotter(p[0], p[1]));
}

void Plotter::EdgeRectangleRelative(Parameters p) {
  if (p.size() >= 2) {
    const Point d = ScaleDelta(p[0], p[1]);
    DrawRectangle({position_.x + d.x, position_.y + d.y});
  }
}

void Plotter::Circle(Parameters p) {
  if (p.empty()) return;
  const Point r = ScaleDelta(p[0], 0);
  DrawCircle(p[0] < 0 ? -std::abs(r.x) : std::abs(r.x), p.size() >= 2 ? p[1] : kDefaultChordDeg);
}

void Plotter::ArcAbsolute(Parameters p) {
  if (p.size() >= 3) {
    DrawArc(ToPlotter(p[0], p[1]), p[2], p.size() >= 4 ? p[3] : kDefaultChordDeg);
  }
}

void Plotter::ArcRelative(Parameters p) {
  if (p.size() >= 3) {
    const Point d = ScaleDelta(p[0], p[1]);
    DrawArc({position_.x + d.x, position_.y + d.y}, p[2], p.size() >= 4 ? p[3] : kDefaultChordDeg);
  }
}

void Plotter::Scale(Parameters p) {
  if (p.empty()) {
    scaling_ = false;
  } else if (p.size() >= 4 && p[0] != p[1] && p[2] != p[3]) {
    scaling_ = true;
    scale_x_min_ = p[0];
    scale_x_max_ = p[1];
    scale_y_min_ = p[2];
    scale_y_max_ = p[3];
    if (p.size() >= 5 && p[4] != 0) Warn("isotropic scaling is drawn anisotropic");
  }
}

void Plotter::InputP1P2(Parameters p) {
  if (p.empty()) {
    SetDefaultP1P2();
  } else if (p.size() >= 4) {
    p1_ = {p[0], p[1]};
    p2_ = {p[2], p[3]};
  } else if (p.size() >= 2) {
    // A new P1 alone keeps the distance to P2.
    p2_ = Clamp(Point{p2_.x + p[0] - p1_.x, p2_.y + p[1] - p1_.y});
    p1_ = {p[0], p[1]};
  }
}

void Plotter::CharacterPlot(Parameters p) {
  LayOutLabel();
  if (p.empty()) {
    position_ = carriage_return_point_;
    const Point line = CellStep(0, -1);
    position_ = Clamp(Point{position_.x + line.x, position_.y + line.y});
  } else if (p.size() >= 2) {
    const Point d = CellStep(p[0], p[1]);
    position_ = Clamp(Point{position_.x + d.x, position_.y + d.y});
  }
  carriage_return_point_ = position_;
}

// LT; solid lines (what was in force comes back with LT99); LT type[,length[,mode]]: type 0
// dots at the points drawn to, 1 to 8 the patterns (adaptive when negative), the pattern
// length in per cent of the P1-P2 diagonal (mode 0) or mm (mode 1); a length not given stays.
void Plotter::LineType(Parameters p) {
  SetLineType(p);
  UpdateStyled();
}

void Plotter::SetLineType(Parameters p) {
  if (p.empty()) {
    if (line_.type != kSolidLine) previous_line_ = line_;
    line_.type = kSolidLine;
    return;
  }
  if (p[0] == 99) {
    if (line_.type == kSolidLine && previous_line_.type != kSolidLine) line_ = previous_line_;
    return;
  }
  if (p[0] < -8 || p[0] > 8 || p[0] != std::trunc(p[0])) return;
  if (p.size() >= 2 && !(p[1] > 0 && p[1] <= 32767)) return;
  if (p.size() >= 3 && p[2] != 0 && p[2] != 1) return;
  line_.type = static_cast<int>(p[0]);
  if (p.size() >= 2) {
    line_.length = p[1];
    line_.absolute = p.size() >= 3 && p[2] == 1;
  }
}

// LA kind,value,...: line ends (kind 1: 1 butt, 2 square, 3 triangular, 4 round), joins
// (kind 2: 1 mitered, 2 mitered or beveled, 3 triangular, 4 round, 5 beveled, 6 none) and the
// miter limit (kind 3). Triangular ends and joins are drawn round, no join as beveled. LA;
// gives back the pen's round ends and joins.
void Plotter::LineAttributes(Parameters p) {
  SetLineAttributes(p);
  UpdateStyled();
}

void Plotter::SetLineAttributes(Parameters p) {
  using End = LinePattern::End;
  using Join = LinePattern::Join;
  if (p.empty()) {
    line_end_ = End::kRound;
    line_join_ = Join::kRound;
    miter_limit_ = 5;
    return;
  }
  for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
    const double v = p[i + 1];
    if (p[i] == 1) {
      if (v == 1) line_end_ = End::kButt;
      if (v == 2) line_end_ = End::kSquare;
      if (v == 3 || v == 4) line_end_ = End::kRound;
    } else if (p[i] == 2) {
      if (v == 1 || v == 2) line_join_ = Join::kMiter;
      if (v == 3 || v == 4) line_join_ = Join::kRound;
      if (v == 5 || v == 6) line_join_ = Join::kBevel;
    } else if (p[i] == 3 && v >= 1) {
      miter_limit_ = std::min(v, 32767.0);
    }
  }
}

// The pattern strokes and arcs are drawn with now, in plotter units.
LinePattern Plotter::PatternInForce() const {
  LinePattern pattern;
  pattern.end = line_end_;
  pattern.join = line_join_;
  pattern.miter_limit = line_join_ == LinePattern::Join::kMiter ? miter_limit_ : 5;
  if (line_.type == kSolidLine || line_.type == 0) return pattern;
  const UserPattern& user = user_patterns_[static_cast<std::size_t>(std::abs(line_.type) - 1)];
  const double length =
      line_.absolute ? line_.length * kUnitsPerMm
                     : line_.length / 100 * std::hypot(p2_.x - p1_.x, p2_.y - p1_.y);
  const double scale = std::clamp(length, kShortestPatternUnits, kMaxCoordinate) / 100;
  pattern.count = user.count;
  for (std::size_t i = 0; i < user.count; ++i) pattern.parts[i] = user.parts[i] * scale;
  pattern.adaptive = line_.type < 0;
  return pattern;
}

// Tells the sink of a pattern other than the last it was told, before something is drawn.
void Plotter::ReportPattern() {
  const LinePattern pattern = PatternInForce();
  if (pattern == reported_pattern_) return;
  reported_pattern_ = pattern;
  UpdateStyled();
  sink_.OnLinePattern(pattern);
}

void Plotter::InputWindow(Parameters p) {
  if (!p.empty()) Warn("clipping window ignored");
}

void Plotter::Rotate(Parameters p) {
  const double turn = p.empty() ? 0 : p[0];
  if (turn == 0 || turn == 90 || turn == 180 || turn == 270) {
    SetRotation(static_cast<int>(turn));
  } else {
    Warn("turns other than 0, 90, 180 and 270 degrees ignored");
  }
}

void Plotter::OnPclCommand(char parameterized, char group, double value, char parameter) {
  if (parameterized == '&' && group == 'l' && parameter == 'O') {
    // The paper turns with the page: its edges cut a landscape drawing where they lie.
    const bool landscape = value == 1 || value == 3;
    if (paper_) paper_ = Oriented(*paper_, landscape);
    ApplyPlotSize();
    sink_.OnOrientation(landscape);
  }
}

void PlotSink::OnOrientation(bool) {}

bool PlotSink::OnGroupBegin(std::size_t /*points*/, int /*slot*/, bool /*again*/) { return false; }

void PlotSink::OnGroupEnd() {}

bool PlotSink::OnRepeat(int /*slot*/) { return false; }

bool PlotSink::OnGroupBeginRunningOn(std::size_t /*points*/, int /*slot*/) { return false; }

bool PlotSink::OnRepeatRunningOn(int /*slot*/) { return false; }


void Plotter::LabelOrigin(Parameters p) {
  if (p.empty()) {
    label_origin_ = 1;
    return;
  }
  const double n = p[0];
  if (n == 21) {
    label_origin_ = 1;  // the PCL text origin: the lower left corner, as 1
  } else if (n == std::floor(n) && ((n >= 1 && n <= 9) || (n >= 11 && n <= 19))) {
    label_origin_ = static_cast<int>(n);
  }
}

void Plotter::StandardFont(Parameters p) { DefineFont(p, 0); }
void Plotter::AlternateFont(Parameters p) { DefineFont(p, 1); }
void Plotter::SelectStandard(Parameters) { font_ = 0; }
void Plotter::SelectAlternate(Parameters) { font_ = 1; }

// SD and AD: kind-value pairs, of which spacing (2: 0 fixed, 1 proportional), pitch (3,
// characters per inch) and height (4, points) set the size. The size a pair leaves out
// follows from the other; a font without either is 9 pitch.
void Plotter::DefineFont(Parameters p, int font) {
  Font& f = fonts_[static_cast<std::size_t>(font)];
  if (p.empty()) {
    f = {};
    return;
  }
  bool proportional = false;
  double pitch = 0, points = 0;
  for (std::size_t i = 0; i + 1 < p.size(); i += 2) {
    const double value = p[i + 1];
    if (p[i] == 2) proportional = value == 1;
    if (p[i] == 3 && value > 0) pitch = std::min(value, kMaxFontValue);
    if (p[i] == 4 && value > 0) points = std::min(value, kMaxFontValue);
  }
  if (proportional) pitch = 0;  // a proportional font's size is its height alone
  if (pitch == 0 && points == 0) pitch = kDefaultPitch;
  f.sized = true;
  f.width_cm = pitch > 0 ? 2.54 / pitch / 1.5 : points * kCapHeightPerPoint / kHeightPerWidth;
  f.height_cm = points > 0 ? points * kCapHeightPerPoint : f.width_cm * kHeightPerWidth;
}

void Plotter::Slant(Parameters p) {
  if (!p.empty() && p[0] != 0) Warn("slanted labels are drawn upright");
}

void Plotter::CharacterSet(Parameters p) {
  if (!p.empty() && p[0] != 0) Warn("labels are read in the character set --charset gives");
}

void Plotter::LabelMode(Parameters p) {
  if (!p.empty() && p[0] != 0) Warn("two-byte labels are read a byte at a time");
}

void Plotter::FontById(Parameters p) {
  if (!p.empty()) Warn("a font chosen by its number is drawn in the size in force");
}

void Plotter::ExtraSpace(Parameters p) {
  extra_columns_ = p.empty() ? 0 : std::clamp(p[0], -100.0, 100.0);
  extra_lines_ = p.size() >= 2 ? std::clamp(p[1], -100.0, 100.0) : 0;
}

void Plotter::DirectionVertical(Parameters p) {
  if (p.empty()) {
    label_path_ = 0;
    line_feed_reversed_ = false;
    return;
  }
  if (p[0] == 0 || p[0] == 1 || p[0] == 2 || p[0] == 3) label_path_ = static_cast<int>(p[0]);
  line_feed_reversed_ = p.size() >= 2 && p[1] == 1;
}

void Plotter::TickLength(Parameters p) {
  if (p.empty()) {
    tick_plus_ = kDefaultTick;
    tick_minus_ = kDefaultTick;
    return;
  }
  tick_plus_ = std::clamp(p[0], -128.0, 128.0);
  tick_minus_ = p.size() >= 2 ? std::clamp(p[1], -128.0, 128.0) : 0;
}

// A tick through the pen's position, drawn whatever the pen's state; the pen stays.
void Plotter::XTick(Parameters) {
  const double span = std::abs(p2_.y - p1_.y) / 100;
  const Point at = position_;
  if (tick_plus_ != 0 || tick_minus_ != 0) {
    DrawSegment(Clamp(Point{at.x, at.y + tick_plus_ * span}),
                Clamp(Point{at.x, at.y - tick_minus_ * span}));
  }
}

void Plotter::YTick(Parameters) {
  const double span = std::abs(p2_.x - p1_.x) / 100;
  const Point at = position_;
  if (tick_plus_ != 0 || tick_minus_ != 0) {
    DrawSegment(Clamp(Point{at.x + tick_plus_ * span, at.y}),
                Clamp(Point{at.x - tick_minus_ * span, at.y}));
  }
}

void Plotter::SymbolMode(Parameters) {
  symbol_ = character_ > 0x20 && character_ != 0x7F ? character_ : -1;
}

// SM's character, centred on the point, in the label size and direction in force.
void Plotter::DrawSymbol(Point at) {
  if (!PenDraws()) return;
  LayOutLabel();
  const Point cross_unit{-path_unit_.y, path_unit_.x};
  const Point origin{at.x - path_unit_.x * glyph_along_ / 2 - cross_unit.x * glyph_cross_ / 2,
                     at.y - path_unit_.y * glyph_along_ / 2 - cross_unit.y * glyph_cross_ / 2};
  const char symbol = static_cast<char>(symbol_);
  EmitLabelRun(Clamp(origin), std::string_view(&symbol, 1), glyph_cm_.x, glyph_cm_.y);
}

// PS: the length (along x) and width of a plotter's plot; its edges cut the paper's, and
// the paper lies on its side for a plot longer than wide. The length alone leaves the
// width to the roll. A printer's job takes its page from PCL and passes PS over.
void Plotter::PlotSize(Parameters p) {
  if (lexer_.InPclJob()) return;
  if (p.empty()) {
    plot_size_.reset();
  } else if (p[0] > 0) {
    const double width = p.size() >= 2 && p[1] > 0 ? p[1] : 0;
    plot_size_ = Point{p[0], width};
    if (width > 0) {
      const bool landscape = p[0] > width;
      if (paper_) paper_ = Oriented(*paper_, landscape);
      sink_.OnOrientation(landscape);
    }
  }
  ApplyPlotSize();
}

void Plotter::SetHardClip(std::optional<Rect> sheet) {
  paper_ = sheet;
  ApplyPlotSize();
}

// The plot starts where a sheet's lower-left corner lies from the origin, also on paper
// as large as the plotter's reach.
void Plotter::ApplyPlotSize() {
  sheet_ = paper_;
  if (sheet_ && plot_size_) {
    const Point corner{-kOriginOnSheet.x, -kOriginOnSheet.y};
    sheet_->x1 = std::min(sheet_->x1, corner.x + plot_size_->x);
    if (plot_size_->y > 0) sheet_->y1 = std::min(sheet_->y1, corner.y + plot_size_->y);
  }
  whole_sheet_ = WholePointsOf(sheet_);
}

// The turned coordinate system keeps the hard-clip area's lower-left corner where it was
// in figures: under RO 90 its x axis runs up the paper from the lower-right corner.
Rect Plotter::HardClipArea() const { return sheet_.value_or(kPlotterReach); }

Point Plotter::ToPaper(Point p) const {
  if (rotation_deg_ == 0) return p;
  const Rect h = HardClipArea();
  switch (rotation_deg_) {
    case 90:
      return Clamp(Point{h.x1 - (p.y - h.y0), h.y0 + (p.x - h.x0)});
    case 180:
      return Clamp(Point{h.x1 - (p.x - h.x0), h.y1 - (p.y - h.y0)});
    default:
      return Clamp(Point{h.x0 + (p.y - h.y0), h.y1 - (p.x - h.x0)});
  }
}

Point Plotter::FromPaper(Point p) const {
  if (rotation_deg_ == 0) return p;
  const Rect h = HardClipArea();
  switch (rotation_deg_) {
    case 90:
      return {h.x0 + (p.y - h.y0), h.y0 + (h.x1 - p.x)};
    case 180:
      return {h.x0 + (h.x1 - p.x), h.y0 + (h.y1 - p.y)};
    default:
      return {h.x0 + (h.y1 - p.y), h.y0 + (p.x - h.x0)};
  }
}

// P1 and P2 keep the rectangle they span on the paper; P1 becomes its lower-left corner
// as the turned system sees it. The pen keeps its place on the paper.
void Plotter::SetRotation(int rotation_deg) {
  const Point a = ToPaper(p1_), b = ToPaper(p2_);
  const Point pen = ToPaper(position_), carriage_return = ToPaper(carriage_return_point_);
  rotation_deg_ = rotation_deg;
  const Point na = FromPaper(a), nb = FromPaper(b);
  p1_ = {std::min(na.x, nb.x), std::min(na.y, nb.y)};
  p2_ = {std::max(na.x, nb.x), std::max(na.y, nb.y)};
  position_ = Clamp(FromPaper(pen));
  carriage_return_point_ = Clamp(FromPaper(carriage_return));
}

void Plotter::SetDefaultP1P2() {
  const Point a = FromPaper(kDefaultP1), b = FromPaper(kDefaultP2);
  p1_ = {std::min(a.x, b.x), std::min(a.y, b.y)};
  p2_ = {std::max(a.x, b.x), std::max(a.y, b.y)};
}

// UL index,gap,gap,...: the pattern of line type index (and -index), up to 20 lengths taken
// in proportion, dash first; UL index restores that one's default, UL; all of them.
void Plotter::UserLineType(Parameters p) {
  auto restore = [&](std::size_t i) {
    user_patterns_[i] = {};
    user_patterns_[i].count = kDefaultPatterns[i].count;
    std::copy_n(kDefaultPatterns[i].parts.begin(), kDefaultPatterns[i].count,
                user_patterns_[i].parts.begin());
  };
  if (p.empty()) {
    for (std::size_t i = 0; i < user_patterns_.size(); ++i) restore(i);
    return;
  }
  const double index = std::abs(p[0]);
  if (index < 1 || index > 8 || index != std::trunc(index)) return;
  const auto i = static_cast<std::size_t>(index) - 1;
  if (p.size() == 1) return restore(i);
  const Parameters gaps = p.subspan(1, std::min(p.size() - 1, LinePattern::kMaxParts));
  double total = 0;
  for (const double gap : gaps) {
    if (!(gap >= 0 && gap <= 32767)) return;
    total += gap;
  }
  if (total <= 0) return;
  UserPattern pattern;
  for (const double gap : gaps) pattern.parts[pattern.count++] = gap / total * 100;
  // An odd count ends with a dash, which the next pattern's first dash goes on from.
  if (pattern.count % 2 != 0) pattern.parts[pattern.count++] = 0;
  user_patterns_[i] = pattern;
}

// PE: each value is a whole number, its sign in the lowest bit, written least significant
// digit first in base 64 (bytes 63..126 for digits that continue, 191..254 for the last) or,
// after the flag "7", base 32 (63..94 and 95..126). Flags: ":" the next value selects a pen,
// "<" the next pair is a move with the pen up, ">" the next value is the number of fraction
// bits of the coordinates, "=" the next pair is absolute. Pairs are relative otherwise.
void Plotter::PolylineEncoded(Parameters) {
  encoded_next_ = EncodedValue::kCoordinate;
  encoded_base32_ = false;
  encoded_pen_up_ = false;
  encoded_absolute_ = false;
  encoded_fraction_bits_ = 0;
  encoded_digits_ = 0;
  encoded_shift_ = 0;
  encoded_have_x_ = false;
}

void Plotter::EncodedByte(unsigned char byte) {
  switch (byte) {
    case ':':
      encoded_next_ = EncodedValue::kPen;
      return;
    case '<':
      encoded_pen_up_ = true;
      return;
    case '>':
      encoded_next_ = EncodedValue::kFractionBits;
      return;
    case '=':
      encoded_absolute_ = true;
      return;
    case '7':
      encoded_base32_ = true;
      return;
    default:
      break;
  }
  const int bits = encoded_base32_ ? 5 : 6;
  const int base = 1 << bits;
  int digit;
  bool last;
  if (byte >= 63 && byte < 63 + base) {
    digit = byte - 63;
    last = false;
  } else if (encoded_base32_ ? byte >= 95 && byte <= 126 : byte >= 191 && byte <= 254) {
    digit = byte - (encoded_base32_ ? 95 : 191);
    last = true;
  } else {
    return;  // line ends and other bytes between digits are skipped
  }
  if (encoded_shift_ < 60) encoded_digits_ |= static_cast<std::uint64_t>(digit) << encoded_shift_;
  encoded_shift_ += bits;
  if (!last) return;
  const std::uint64_t magnitude = std::min<std::uint64_t>(encoded_digits_ >> 1, std::uint64_t{1} << 40);
  const auto value = static_cast<std::int64_t>(magnitude);
  const bool negative = (encoded_digits_ & 1) != 0;
  encoded_digits_ = 0;
  encoded_shift_ = 0;
  TakeEncodedValue(negative ? -value : value);
}

void Plotter::TakeEncodedValue(std::int64_t value) {
  switch (encoded_next_) {
    case EncodedValue::kPen: {
      encoded_next_ = EncodedValue::kCoordinate;
      const double pen = static_cast<double>(value);
      SelectPen(Parameters(&pen, 1));
      return;
    }
    case EncodedValue::kFractionBits:
      encoded_next_ = EncodedValue::kCoordinate;
      encoded_fraction_bits_ = static_cast<int>(std::clamp<std::int64_t>(value, 0, 26));
      return;
    case EncodedValue::kCoordinate:
      break;
  }
  const double coordinate = Clamp(std::ldexp(static_cast<double>(value), -encoded_fraction_bits_));
  if (!encoded_have_x_) {
    encoded_x_ = coordinate;
    encoded_have_x_ = true;
    return;
  }
  encoded_have_x_ = false;
  pen_down_ = !encoded_pen_up_;
  const bool absolute = absolute_;
  absolute_ = encoded_absolute_;
  TakePair(encoded_x_, coordinate);
  absolute_ = absolute;
  encoded_pen_up_ = false;
  encoded_absolute_ = false;
}

void Plotter::LabelByte(unsigned char byte) {
  switch (byte) {
    case 0x0D:  // carriage return
      EndLabelLine();
      position_ = carriage_return_point_;
      line_start_ = position_;
      return;
    case 0x0A:  // line feed
      EndLabelLine();
      position_ = Clamp(Point{position_.x + line_step_.x, position_.y + line_step_.y});
      carriage_return_point_ = Clamp(
          Point{carriage_return_point_.x + line_step_.x, carriage_return_point_.y + line_step_.y});
      line_start_ = position_;
      return;
    case 0x08:  // back space
      piece_open_ = false;
      position_ = Clamp(Point{position_.x - column_step_.x, position_.y - column_step_.y});
      return;
    case 0x0E:  // shift out: the alternate font
    case 0x0F:  // shift in: the standard font
      piece_open_ = false;
      font_ = byte == 0x0E ? 1 : 0;
      LayOutLabel();
      return;
    default:
      if (byte >= 0x20 && byte != 0x7F) AppendLabelChar(byte);
      return;  // other control bytes print nothing
  }
}

void Plotter::AppendLabelChar(unsigned char byte) {
  if (!piece_open_) {
    line_pieces_.push_back({position_, line_text_.size(), glyph_cm_.x, glyph_cm_.y});
    piece_open_ = side_by_side_;
  }
  line_text_.push_back(static_cast<char>(byte));
  line_pieces_.back().end = line_text_.size();
  const double reach = (position_.x - line_start_.x) * path_unit_.x +
                       (position_.y - line_start_.y) * path_unit_.y + glyph_along_;
  line_length_ = std::max(line_length_, reach);
  line_height_ = std::max(line_height_, glyph_cross_);
  position_ = Clamp(Point{position_.x + column_step_.x, position_.y + column_step_.y});
  if (line_text_.size() >= kMaxLineBytes) {
    const Point shift = EndLabelLine();
    position_ = Clamp(Point{position_.x + shift.x, position_.y + shift.y});
    line_start_ = position_;
  }
}

// Places the line read so far as the label origin says and draws it; returns how far it
// was moved from where its characters were read.
Point Plotter::EndLabelLine() {
  piece_open_ = false;
  // LO n: n % 10 is 1..3 at the left end, 4..6 centred, 7..9 at the right end, each from
  // the bottom, the middle or the top; from 11 on the label keeps half a character away.
  const int place = label_origin_ % 10;
  const int column = (place - 1) / 3;
  const int row = (place - 1) % 3;
  const bool offset = label_origin_ > 10;
  double along = -column * line_length_ / 2;
  double cross = -row * line_height_ / 2;
  if (offset) {
    along += (1 - column) * glyph_along_ / 2;
    cross += (1 - row) * line_height_ / 2;
  }
  const Point cross_unit{-path_unit_.y, path_unit_.x};
  const Point shift{path_unit_.x * along + cross_unit.x * cross,
                    path_unit_.y * along + cross_unit.y * cross};
  for (const LabelPiece& piece : line_pieces_) {
    const std::size_t begin = &piece == line_pieces_.data() ? 0 : (&piece - 1)->end;
    EmitLabelRun(Clamp(Point{piece.origin.x + shift.x, piece.origin.y + shift.y}),
                 std::string_view(line_text_).substr(begin, piece.end - begin), piece.width_cm,
                 piece.height_cm);
  }
  line_pieces_.clear();
  line_text_.clear();
  line_length_ = 0;
  line_height_ = 0;
  return shift;
}

void Plotter::EmitLabelRun(Point origin, std::string_view text, double width_cm,
                           double height_cm) {
  if (!PenDraws() || label_discarded_ || text.empty()) return;
  LabelRun run;
  run.origin = ToPaper(origin);
  run.angle_deg =
      std::atan2(direction_rise_, direction_run_) * 180.0 / std::numbers::pi + rotation_deg_;
  if (run.angle_deg > 180) run.angle_deg -= 360;
  run.width_cm = width_cm;
  run.height_cm = height_cm;
  run.pen = pen_;
  run.colour = colour_[static_cast<std::size_t>(pen_)];
  run.text = text;
  if (OnSheet(run)) {
    sink_.OnLabelRun(run);
    page_has_drawing_ = true;
  }
}

// Whether any part of the run's box (its cells, with room below for descenders) is on the paper.
bool Plotter::OnSheet(const LabelRun& run) const {
  if (!sheet_) return true;
  const double a = Radians(run.angle_deg);
  const double length = static_cast<double>(run.text.size()) * 1.5 * run.width_cm * kUnitsPerCm;
  const double height = run.height_cm * kUnitsPerCm;
  const Point along{length * std::cos(a), length * std::sin(a)};
  const Point up{-height * std::sin(a), height * std::cos(a)};
  Rect box{run.origin.x, run.origin.y, run.origin.x, run.origin.y};
  for (const double u : {0.0, 1.0}) {
    for (const double v : {-0.5, 1.0}) {
      const Point corner{run.origin.x + u * along.x + v * up.x, run.origin.y + u * along.y + v * up.y};
      box = {std::min(box.x0, corner.x), std::min(box.y0, corner.y), std::max(box.x1, corner.x),
             std::max(box.y1, corner.y)};
    }
  }
  return box.x1 >= sheet_->x0 && box.x0 <= sheet_->x1 && box.y1 >= sheet_->y0 &&
         box.y0 <= sheet_->y1;
}

Point Plotter::ToPlotter(double x, double y) const {
  if (!scaling_) return {x, y};
  return Clamp(Point{p1_.x + (x - scale_x_min_) * (p2_.x - p1_.x) / (scale_x_max_ - scale_x_min_),
                     p1_.y + (y - scale_y_min_) * (p2_.y - p1_.y) / (scale_y_max_ - scale_y_min_)});
}

Point Plotter::ScaleDelta(double dx, double dy) const {
  if (!scaling_) return {dx, dy};
  return Clamp(Point{dx * (p2_.x - p1_.x) / (scale_x_max_ - scale_x_min_),
                     dy * (p2_.y - p1_.y) / (scale_y_max_ - scale_y_min_)});
}

// SI or SR in force, else the size of the font chosen, else the default relative size:
// the width as x and the height as y, in centimetres.
Point Plotter::CharSizeCm() const {
  const Font& font = fonts_[static_cast<std::size_t>(font_)];
  Point size{font.width_cm, font.height_cm};
  if (size_given_ || !font.sized) {
    const bool relative = !size_given_ || size_relative_;
    size = size_given_ ? Point{size_w_, size_h_}
                       : Point{kDefaultCharWidth, kDefaultCharHeight};
    if (relative) {
      size = {size.x / 100 * (p2_.x - p1_.x) / kUnitsPerCm,
              size.y / 100 * (p2_.y - p1_.y) / kUnitsPerCm};
    }
  }
  constexpr double kLargest = kMaxCoordinate / kUnitsPerCm;
  return {std::min(std::abs(size.x), kLargest), std::min(std::abs(size.y), kLargest)};
}

// CP's move: columns along the text path, lines against the direction lines follow.
Point Plotter::CellStep(double columns, double lines) {
  return Clamp(Point{columns * column_step_.x - lines * line_step_.x,
                     columns * column_step_.y - lines * line_step_.y});
}

void Plotter::MoveTo(Point target) {
  target = Clamp(target);
  if (polygon_mode_) {
    AddPolygonPoint(target, pen_down_);
    position_ = target;
    carriage_return_point_ = target;
    return;
  }
  if (pen_down_) DrawSegment(position_, target);
  position_ = target;
  carriage_return_point_ = target;
}

void Plotter::DrawSegment(Point from, Point to) {
  if (!PenDraws()) return;
  if (LinesStyled()) {
    ReportPattern();
    if (line_.type == 0) {
      // Dots where the pen was taken to, and where a line starts anew.
      if (!(last_dot_ == from)) DrawDot(from);
      return DrawDot(to);
    }
  }
  EmitSegment(from, to);
}

void Plotter::DrawDot(Point at) {
  last_dot_ = at;
  EmitSegment(at, at);
}

void Plotter::EmitSegment(Point from, Point to) {
  if (rotation_deg_ != 0) {
    from = ToPaper(from);
    to = ToPaper(to);
  }
  if (!Clip(from, to)) return;
  sink_.OnStroke(Stroke{from, to, pen_, colour_[static_cast<std::size_t>(pen_)], WidthMm()});
  TraceLine(from, to);
  page_has_drawing_ = true;
}

void Plotter::TraceLine(Point from, Point to) {
  if (!trace_.first && trace_.first_known) trace_.first = from;
  trace_.last_end = to;
  trace_.end_known = true;
}

// Cuts the segment to the part on the sheet; false when none of it is.
bool Plotter::Clip(Point& from, Point& to) const {
  // A segment with both ends on the sheet is whole (the clipping below would leave it as it
  // is, to the bit). Most are, and they need no divisions.
  if (!sheet_ || (sheet_->Holds(from) && sheet_->Holds(to))) return true;
  return CutToRect(*sheet_, from, to);
}

bool CutToRect(const Rect& rect, Point& from, Point& to) {
  // Liang-Barsky: the part of the segment from + t (to - from), 0 <= t <= 1, in the rectangle.
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {from.x - rect.x0, rect.x1 - from.x, from.y - rect.y0, rect.y1 - from.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;  // parallel to this edge and beyond it
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
  }
  if (t1 < 1) to = {from.x + t1 * dx, from.y + t1 * dy};
  if (t0 > 0) from = {from.x + t0 * dx, from.y + t0 * dy};
  return true;
}

// Hands chords to the sink as a whole, told their line pattern first; false when it wants
// them as strokes. Chords that reach beyond the plotter's farthest reach are always
// strokes, cut here, and so are the dots of line type 0.
bool Plotter::OfferChords(Chords chords) {
  // The sink knows the line pattern first; dots (LT0) go at the chords' ends, as strokes.
  if (LinesStyled()) {
    ReportPattern();
    if (line_.type == 0) return false;
  }
  const auto within = [](const Rect& r, Point v) {
    return v.x >= r.x0 && v.x <= r.x1 && v.y >= r.y0 && v.y <= r.y1;
  };
  bool on_sheet = true;
  bool meets_sheet = !sheet_;
  Point previous = chords.Vertex(0);
  for (int i = 0; i <= chords.count; ++i) {
    const Point v = chords.Vertex(i);
    if (!within(kPlotterReach, v)) return false;
    if (sheet_) {
      on_sheet = on_sheet && within(*sheet_, v);
      Point from = previous;
      Point to = v;
      meets_sheet = meets_sheet || (i > 0 && Clip(from, to));
    }
    previous = v;
  }
  if (!meets_sheet) return true;  // nothing of it lies on the paper: nothing to draw
  if (!on_sheet) chords.cut_by = sheet_;
  if (!sink_.OnChords(chords)) return false;
  if (on_sheet) {
    TraceLine(chords.Vertex(0), chords.Vertex(chords.count));
  } else {
    // Where the paper lets cut chords begin and end is the sink's to know.
    if (!trace_.first) trace_.first_known = false;
    trace_.end_known = false;
  }
  page_has_drawing_ = true;
  return true;
}

// Whether the ring between the two radii around the centre reaches the sheet.
bool Plotter::MeetsSheet(Point centre, double inner_radius, double outer_radius) const {
  if (!sheet_) return true;
  centre = ToPaper(centre);
  const Rect& r = *sheet_;
  const double near_x = std::clamp(centre.x, r.x0, r.x1) - centre.x;
  const double near_y = std::clamp(centre.y, r.y0, r.y1) - centre.y;
  const double far_x = std::max(std::abs(r.x0 - centre.x), std::abs(r.x1 - centre.x));
  const double far_y = std::max(std::abs(r.y0 - centre.y), std::abs(r.y1 - centre.y));
  return std::hypot(near_x, near_y) <= outer_radius + 1 &&
         std::hypot(far_x, far_y) >= inner_radius - 1;
}

void Plotter::DrawCurve(Point centre, double radius, double start_deg, double sweep_deg) {
  if (!PenDraws() || !MeetsSheet(centre, radius, radius)) return;
  if (LinesStyled()) {
    ReportPattern();
    if (line_.type == 0) {
      const Arc arc{centre, radius, start_deg, sweep_deg};
      DrawDot(arc.From());
      return DrawDot(arc.To());
    }
  }
  const Arc arc{ToPaper(centre), radius, start_deg + rotation_deg_, sweep_deg, pen_,
                colour_[static_cast<std::size_t>(pen_)], WidthMm()};
  sink_.OnArc(arc);
  TraceLine(arc.From(), arc.To());
  page_has_drawing_ = true;
}

void Plotter::DrawRectangle(Point corner) {
  if (polygon_mode_) return;  // no shapes inside a polygon
  StartShape();
  AddRectangle(corner);
  // The pen goes along y first, then x, back along y and home, whatever its up or down
  // state; it ends where it started.
  corner = Clamp(corner);
  const Point start = position_;
  const Point b{start.x, corner.y};
  const Point d{corner.x, start.y};
  DrawSegment(start, b);
  DrawSegment(b, corner);
  DrawSegment(corner, d);
  DrawSegment(d, start);
}

namespace {

// How far a chord over `chord_deg` of a circle lies from it at most (its sagitta), in units.
double ChordDeviation(double radius, double chord_deg) {
  return radius * (1 - std::cos(Radians(chord_deg) / 2));
}

}  // namespace

void Plotter::DrawCircle(double radius_units, double chord_deg) {
  // The pen is lowered for the circle whatever its state, and returns to the centre.
  const double chord = std::clamp(std::abs(chord_deg), 0.5, 180.0);
  const int segments = static_cast<int>(std::ceil(360.0 / chord - 1e-9));
  const Point centre = position_;
  const double radius = std::abs(radius_units);
  if (polygon_mode_) {
    // A circle in a polygon is an outline of its own; the pen stays at the centre.
    if (radius == 0) return;
    ClosePolygonOutline();
    const std::size_t first = polygon_.size();
    for (int i = 0; i <= segments; ++i) {
      const double a = Radians(360.0 * i / segments);
      AddPolygonPoint(Clamp(Point{centre.x + radius_units * std::cos(a),
                                  centre.y + radius_units * std::sin(a)}), i > 0);
    }
    ClosePolygonOutline();
    return AddPolygonCurve({0, centre, radius, radius_units < 0 ? 180.0 : 0.0, 360.0 / segments,
                            segments, false},
                           first);
  }
  if (radius == 0) return DrawSegment(centre, centre);
  const double step = 360.0 / segments;
  if (ChordDeviation(radius, step) < kInvisibleDeviationUnits) {
    return DrawCurve(centre, radius, radius_units < 0 ? 180 : 0, 360);
  }
  if (!PenDraws() || !MeetsSheet(centre, radius * std::cos(Radians(step) / 2), radius)) return;
  if (OfferChords(Chords{ToPaper(centre), radius, (radius_units < 0 ? 180.0 : 0.0) + rotation_deg_,
                         step, segments, pen_, colour_[static_cast<std::size_t>(pen_)], WidthMm(),
                         std::nullopt})) {
    return;
  }
  const Point first = Clamp(Point{centre.x + radius_units, centre.y});
  Point previous = first;
  for (int i = 1; i <= segments; ++i) {
    const double a = Radians(360.0 * i / segments);
    const Point next = i == segments ? first
                                     : Clamp(Point{centre.x + radius_units * std::cos(a),
                                                   centre.y + radius_units * std::sin(a)});
    DrawSegment(previous, next);
    previous = next;
  }
}

void Plotter::DrawArc(Point centre, double sweep_deg, double chord_deg) {
  centre = Clamp(centre);
  const double sweep = std::clamp(sweep_deg, -360.0, 360.0);
  const double chord = std::clamp(std::abs(chord_deg), 0.5, 180.0);
  const double dx = position_.x - centre.x;
  const double dy = position_.y - centre.y;
  const double radius = std::hypot(dx, dy);
  if (sweep == 0 || radius == 0) return;
  const double start = std::atan2(dy, dx);
  const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / chord - 1e-9)));
  if (!polygon_mode_ && ChordDeviation(radius, std::abs(sweep) / segments) < kInvisibleDeviationUnits) {
    const double end = start + Radians(sweep);
    if (pen_down_) DrawCurve(centre, radius, start * 180 / std::numbers::pi, sweep);
    const Point target = Clamp(Point{centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)});
    position_ = target;
    carriage_return_point_ = target;
    return;
  }
  const double start_deg = start * 180 / std::numbers::pi;
  if (pen_down_ && PenDraws() && !polygon_mode_ &&
      OfferChords(Chords{ToPaper(centre), radius, start_deg + rotation_deg_, sweep / segments,
                         segments, pen_, colour_[static_cast<std::size_t>(pen_)], WidthMm(),
                         std::nullopt})) {
    const double end = start + Radians(sweep);
    const Point target = Clamp(Point{centre.x + radius * std::cos(end), centre.y + radius * std::sin(end)});
    position_ = target;
    carriage_return_point_ = target;
    return;
  }
  for (int i = 1; i <= segments; ++i) {
    const double a = start + Radians(sweep * i / segments);
    MoveTo({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
}

void Plotter::EndPage() {
  if (!page_has_drawing_) return;
  page_has_drawing_ = false;
  last_drawing_ = {};
  sink_.OnPageEnd();
}

void Plotter::Warn(std::string_view detail) {
  auto& word = warned_[static_cast<std::size_t>(code_ / 26)];
  const std::uint32_t bit = 1u << (code_ % 26);
  if ((word & bit) != 0) return;
  word |= bit;
  std::string message{static_cast<char>('A' + code_ / 26), static_cast<char>('A' + code_ % 26)};
  message += ": ";
  message += detail;
  message += " (first at byte ";
  message += std::to_string(instruction_offset_);
  message += ")";
  sink_.OnWarning(message);
}

}  // namespace hpglview

namespace hpglview {

// PM0 empties the polygon buffer and starts a polygon where the pen is; PM1 closes an outline,
// the next one starting where the pen is then; PM2 closes it and ends polygon mode.
void Plotter::PolygonMode(Parameters p) {
  const int mode = p.empty() ? 0 : static_cast<int>(p[0]);
  ++polygon_generation_;
  if (mode == 0) {
    polygon_.clear();
    polygon_ends_.clear();
    polygon_curves_.clear();
    polygon_full_ = false;
    polygon_mode_ = true;
  } else if ((mode == 1 || mode == 2) && polygon_mode_) {
    ClosePolygonOutline();
    polygon_mode_ = mode == 1;
  }
}

void Plotter::ClosePolygonOutline() {
  const std::size_t start = polygon_ends_.empty() ? 0 : polygon_ends_.back();
  if (polygon_.size() > start) polygon_ends_.push_back(static_cast<std::uint32_t>(polygon_.size()));
}

void Plotter::AddPolygonPoint(Point at, bool pen_down) {
  const std::size_t start = polygon_ends_.empty() ? 0 : polygon_ends_.back();
  if (polygon_.size() == start) {
    // An outline starts where the pen is, or where a move with the pen up takes it.
    if (!pen_down) {
      polygon_.push_back({at, false});
      return;
    }
    polygon_.push_back({position_, false});
  }
  if (polygon_.size() >= kMaxPolygonPoints) {
    if (!polygon_full_) Warn("polygon too long for the buffer: the rest is left out");
    polygon_full_ = true;
    return;
  }
  polygon_.push_back({at, pen_down});
}

// Shapes (RA, RR, WG, EA, ER, EW) replace what the polygon buffer held.
void Plotter::StartShape() {
  // A small buffer is kept to tell whether the shape is the same again.
  if (polygon_.size() <= kMaxShapePoints) {
    shape_before_.assign(polygon_.begin(), polygon_.end());
    shape_ends_before_.assign(polygon_ends_.begin(), polygon_ends_.end());
    shape_curves_before_.assign(polygon_curves_.begin(), polygon_curves_.end());
  } else {
    shape_before_.clear();
    shape_ends_before_.clear();
  }
  polygon_.clear();
  polygon_ends_.clear();
  polygon_curves_.clear();
  polygon_full_ = false;
}

// The shape is in the buffer: the same shape as the one before leaves the buffer unchanged,
// so that it may be drawn again by reference.
void Plotter::EndShape() {
  if (shape_ends_before_.empty() || polygon_ != shape_before_ || polygon_ends_ != shape_ends_before_ ||
      polygon_curves_ != shape_curves_before_) {
    ++polygon_generation_;
  }
}

// The rectangle from the pen to `corner`, along y first.
void Plotter::AddRectangle(Point corner) {
  corner = Clamp(corner);
  const Point start = position_;
  bool first = true;
  for (const Point& p : {start, Point{start.x, corner.y}, corner, Point{corner.x, start.y}, start}) {
    polygon_.push_back({p, !first});
    first = false;
  }
  ClosePolygonOutline();
  EndShape();
}

void Plotter::FillRectangleAbsolute(Parameters p) {
  if (p.size() < 2 || polygon_mode_) return;
  StartShape();
  AddRectangle(ToPlotter(p[0], p[1]));
  DrawBuffer(1, true);
}

void Plotter::FillRectangleRelative(Parameters p) {
  if (p.size() < 2 || polygon_mode_) return;
  const Point d = ScaleDelta(p[0], p[1]);
  StartShape();
  AddRectangle({position_.x + d.x, position_.y + d.y});
  DrawBuffer(1, true);
}

// WG and EW: radius, start angle, sweep[, chord angle]: the piece of a circle around the pen
// between the two angles; a sweep of a full turn is the circle alone.
bool Plotter::AddWedge(Parameters p) {
  if (p.size() < 3 || polygon_mode_) return false;
  const Point r = ScaleDelta(p[0], 0);
  const double radius = std::abs(r.x);
  const double start = p[1] + (p[0] < 0 ? 180 : 0);
  const double sweep = std::clamp(p[2], -360.0, 360.0);
  const double chord = std::clamp(std::abs(p.size() >= 4 ? p[3] : kDefaultChordDeg), 0.5, 180.0);
  if (radius == 0 || sweep == 0) return false;
  StartShape();
  const Point centre = position_;
  const bool circle = std::abs(sweep) >= 360;
  if (!circle) polygon_.push_back({centre, false});
  const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / chord - 1e-9)));
  for (int i = 0; i <= segments; ++i) {
    const double a = Radians(start + sweep * i / segments);
    polygon_.push_back({Clamp(Point{centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}),
                        !circle || i > 0});
  }
  if (!circle) polygon_.push_back({centre, true});
  ClosePolygonOutline();
  AddPolygonCurve({0, centre, radius, start, sweep / segments, segments, !circle}, 0);
  EndShape();
  return true;
}

void Plotter::FillWedge(Parameters p) {
  if (AddWedge(p)) DrawBuffer(1, true);
}

void Plotter::EdgeWedge(Parameters p) {
  if (AddWedge(p)) DrawBuffer(0, true);
}

// FP[rule]: the polygon filled by the even-odd rule (0, the default) or non-zero winding (1).
void Plotter::FillPolygon(Parameters p) {
  if (!polygon_mode_) DrawBuffer(p.empty() || p[0] != 1 ? 1 : 2, false);
}

void Plotter::EdgePolygon(Parameters) {
  if (!polygon_mode_) DrawBuffer(0, false);
}

// FP, RA, RR and WG (rule 1 even-odd, FP1 2 non-zero) and EP and EW (rule 0). Drawn again
// unchanged, the buffer's drawing is the one before once more: it costs what drawing it once
// does, however often it is repeated; the sink may keep the first drawing of FP and EP
// already, that of a `shape` only once it comes again. Lines in a pattern are kept from
// their second drawing on, where they draw the same as before: a fixed pattern where its
// first line begins it afresh (the drawing kept began so too), or, kept apart, where it
// goes on from the line before each time, the pattern taken up at its phase; dots never,
// for a dot is left out where the last one lies.
void Plotter::DrawBuffer(int rule, bool shape) {
  const bool strokes = rule == 0 || fill_type_ == 3 || fill_type_ == 4 || fill_type_ == 21;
  const bool styled = strokes && LinesStyled();
  const LinePattern pattern = styled ? PatternInForce() : LinePattern{};
  const BufferDrawing drawing{polygon_generation_, rule, pen_, colour_[static_cast<std::size_t>(pen_)],
                              PenDraws() ? WidthMm() : -1, LinesStyled(), fill_type_, hatch_, cross_hatch_, shading_,
                              pcl_pattern_, transparent_, rotation_deg_, paper_, sheet_, p1_, p2_,
                              scaling_, {scale_x_min_, scale_x_max_, scale_y_min_, scale_y_max_}, pattern};
  LastDrawing& last = last_drawing_[static_cast<std::size_t>(rule)];
  bool same = !(styled && line_.type == 0);
  bool runs_on = false;  // the same lines, but taking a fixed pattern up from the line before
  if (styled && !pattern.solid() && !pattern.adaptive) {
    const auto near = [](Point a, Point b) { return std::abs(a.x - b.x) < 0.01 && std::abs(a.y - b.y) < 0.01; };
    const bool goes_on = trace_.last_end && last.first && near(*trace_.last_end, *last.first);
    same = last.first && trace_.end_known && !goes_on;
    runs_on = last.drawing == drawing && last.drew && trace_.end_known && goes_on;
  }
  const bool repeated = last.drawing == drawing && same;
  if (repeated && !last.drew) return;  // nothing then, nothing now
  // Drawn again by reference, the drawing's lines end where they ended before.
  const auto drawn_again = [&] {
    trace_.last_end = last.last_end;
    trace_.end_known = last.end_known;
  };
  if (repeated && last.kept && !last.running && sink_.OnRepeat(rule)) return drawn_again();
  if (runs_on && last.kept && last.running && sink_.OnRepeatRunningOn(rule)) return drawn_again();
  const bool keep = runs_on ? sink_.OnGroupBeginRunningOn(polygon_.size(), rule)
                            : (repeated || (!shape && !styled)) && sink_.OnGroupBegin(polygon_.size(), rule, repeated);
  const bool drawn_before = page_has_drawing_;
  page_has_drawing_ = false;
  trace_.first.reset();
  trace_.first_known = true;
  if (rule == 0) {
    EdgeBuffer();
  } else {
    FillBuffer(rule == 1);
  }
  if (keep) sink_.OnGroupEnd();
  last = {drawing, page_has_drawing_, keep, keep && runs_on,
          trace_.first_known ? trace_.first : std::nullopt, trace_.last_end, trace_.end_known};
  page_has_drawing_ = drawn_before || page_has_drawing_;
}

// FT type[,option,option]: 1 or 2 solid; 3 hatching and 4 cross-hatching (spacing along x in
// the units of the moment, 0 for 1 % of the P1-P2 diagonal; angle); 10 shading (per cent);
// 21 PCL's hatch pattern 1 to 6. FT; is solid. Raster fills (11, 22) are drawn solid.
void Plotter::FillType(Parameters p) {
  const int type = p.empty() ? 1 : static_cast<int>(p[0]);
  auto options = [&](std::array<double, 2>& o) {
    if (p.size() >= 2 && p[1] >= 0) o[0] = p[1];
    if (p.size() >= 3) o[1] = std::fmod(p[2], 360);
  };
  switch (type) {
    case 1:
    case 2:
      break;
    case 3:
      options(hatch_);
      break;
    case 4:
      options(cross_hatch_);
      break;
    case 10:
      if (p.size() >= 2) shading_ = std::clamp(p[1], 0.0, 100.0);
      break;
    case 21:
      if (p.size() >= 2 && p[1] >= 1 && p[1] <= 6) pcl_pattern_ = static_cast<int>(p[1]);
      break;
    case 11:
    case 22:
      Warn("raster fill patterns are drawn solid");
      break;
    default:
      return;
  }
  fill_type_ = type;
}

// TR0: the white of a shading covers what lies below; TR or TR1: it lets it through.
void Plotter::Transparency(Parameters p) { transparent_ = p.empty() || p[0] != 0; }

namespace {

// The part of a closed outline inside the rectangle (Sutherland-Hodgman, edge by edge); one
// that lies inside stays as it is. True when it was cut.
bool ClipOutline(std::vector<Point>& outline, const Rect& r, std::vector<Point>& scratch) {
  if (std::all_of(outline.begin(), outline.end(), [&](Point p) {
        return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
      })) {
    return false;
  }
  auto clip = [&](auto inside, auto cross) {
    scratch.clear();
    for (std::size_t i = 0; i < outline.size(); ++i) {
      const Point a = outline[i];
      const Point b = outline[(i + 1) % outline.size()];
      if (inside(b)) {
        if (!inside(a)) scratch.push_back(cross(a, b));
        scratch.push_back(b);
      } else if (inside(a)) {
        scratch.push_back(cross(a, b));
      }
    }
    outline.swap(scratch);
  };
  auto at_x = [](double x) {
    return [x](Point a, Point b) { return Point{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
  };
  auto at_y = [](double y) {
    return [y](Point a, Point b) { return Point{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
  };
  clip([&](Point p) { return p.x >= r.x0; }, at_x(r.x0));
  clip([&](Point p) { return p.x <= r.x1; }, at_x(r.x1));
  clip([&](Point p) { return p.y >= r.y0; }, at_y(r.y0));
  clip([&](Point p) { return p.y <= r.y1; }, at_y(r.y1));
  return true;
}

}  // namespace

namespace {

// Circles and wedges that come more than once, exactly alike, in one fill: by the even-odd
// rule two of them cancel, and by the non-zero rule one fills all that many do where every
// outline is a circle or wedge turning the same way (each adds one turn inside it, and
// nothing turns back). The others are left out.
void DropRepeatedCurves(bool even_odd, std::vector<Point>& points, std::vector<std::uint32_t>& ends,
                        std::vector<FillCurve>& curves) {
  if (curves.size() < 2) return;
  if (!even_odd && (curves.size() != ends.size() ||
                    std::any_of(curves.begin(), curves.end(), [&](const FillCurve& c) {
                      return (c.step_deg > 0) != (curves[0].step_deg > 0);
                    }))) {
    return;
  }
  // Sorted by their shape, then by their order, so that the first of each stays first.
  const auto key = [&](std::uint32_t i) {
    const FillCurve& c = curves[i];
    return std::tuple{c.centre.x, c.centre.y, c.radius, c.start_deg, c.step_deg, c.count, c.wedge, c.cut, i};
  };
  std::vector<std::uint32_t> order(curves.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
  std::vector<bool> dropped(ends.size(), false);
  bool any = false;
  for (std::size_t run = 0; run < order.size();) {
    std::size_t next = run + 1;
    const auto same = [&](std::uint32_t a, std::uint32_t b) {
      auto ka = key(a), kb = key(b);
      std::get<8>(ka) = std::get<8>(kb) = 0;
      return ka == kb;
    };
    while (next < order.size() && same(order[run], order[next])) ++next;
    // The first of the run stays unless the even-odd rule cancels them all.
    const bool keep_first = !even_odd || (next - run) % 2 == 1;
    for (std::size_t i = keep_first ? run + 1 : run; i < next; ++i) {
      dropped[curves[order[i]].outline] = true;
      any = true;
    }
    run = next;
  }
  if (!any) return;
  std::vector<Point> kept_points;
  std::vector<std::uint32_t> kept_ends;
  std::vector<FillCurve> kept_curves;
  auto curve = curves.begin();
  std::uint32_t start = 0;
  for (std::uint32_t k = 0; k < ends.size(); ++k) {
    while (curve != curves.end() && curve->outline < k) ++curve;
    if (!dropped[k]) {
      if (curve != curves.end() && curve->outline == k) {
        kept_curves.push_back(*curve);
        kept_curves.back().outline = static_cast<std::uint32_t>(kept_ends.size());
      }
      kept_points.insert(kept_points.end(), points.begin() + start, points.begin() + ends[k]);
      kept_ends.push_back(static_cast<std::uint32_t>(kept_points.size()));
    }
    start = ends[k];
  }
  points.swap(kept_points);
  ends.swap(kept_ends);
  curves.swap(kept_curves);
}

}  // namespace

void Plotter::FillBuffer(bool even_odd) {
  if (!PenDraws() || polygon_ends_.empty()) return;
  switch (fill_type_) {
    case 3: {
      const double angles[] = {hatch_[1]};
      if (Hatch(even_odd, hatch_[0], angles)) return;
      break;
    }
    case 4: {
      const double angles[] = {cross_hatch_[1], cross_hatch_[1] + 90};
      if (Hatch(even_odd, cross_hatch_[0], angles)) return;
      break;
    }
    case 21: {
      static constexpr double kAngles[6][2] = {{0, -1}, {90, -1}, {45, -1}, {135, -1}, {0, 90}, {45, 135}};
      const auto& angles = kAngles[pcl_pattern_ - 1];
      if (Hatch(even_odd, -kPclHatchSpacingUnits, std::span(angles, angles[1] < 0 ? 1 : 2))) return;
      break;
    }
    default:
      break;
  }
  std::vector<Point> points;
  std::vector<std::uint32_t> ends;
  std::vector<FillCurve> curves;
  const bool cut = CutBufferOutlines(even_odd, points, ends, curves);
  if (ends.empty()) return;
  Colour colour = colour_[static_cast<std::size_t>(pen_)];
  double opacity = 1;
  if (fill_type_ == 10) {
    const double level = shading_ / 100;
    if (transparent_) {
      opacity = level;
    } else {
      // Opaque shading: the pen's colour mixed with the white around its dots.
      Colour mixed = 0;
      for (int shift = 16; shift >= 0; shift -= 8) {
        const double c = (colour >> shift) & 0xFF;
        mixed |= static_cast<Colour>(std::lround(255 - (255 - c) * level)) << shift;
      }
      colour = mixed;
    }
  }
  if (opacity <= 0) return;
  sink_.OnFill(Fill{points, ends, even_odd, pen_, colour, opacity, curves,
                    cut ? sheet_ : std::nullopt});
  page_has_drawing_ = true;
}

// The buffer's outlines on the paper, cut at its edges, with those that are circles or wedges
// told as such, and repeats the rule makes no difference left out: true when a circle or
// wedge was cut.
bool Plotter::CutBufferOutlines(bool even_odd, std::vector<Point>& points,
                                std::vector<std::uint32_t>& ends,
                                std::vector<FillCurve>& curves) const {
  std::vector<Point> outline, scratch;
  std::size_t start = 0;
  auto curve = polygon_curves_.begin();
  bool cut = false;  // a curve was cut
  for (std::size_t k = 0; k < polygon_ends_.size(); ++k) {
    const std::uint32_t end = polygon_ends_[k];
    outline.clear();
    for (std::size_t i = start; i < end; ++i) outline.push_back(ToPaper(polygon_[i].at));
    start = end;
    const bool outline_cut = sheet_ && ClipOutline(outline, *sheet_, scratch);
    while (curve != polygon_curves_.end() && curve->outline < k) ++curve;
    if (outline.size() < 3) continue;
    if (curve != polygon_curves_.end() && curve->outline == k) {
      curves.push_back({static_cast<std::uint32_t>(ends.size()), ToPaper(curve->centre), curve->radius,
                        curve->start_deg + rotation_deg_, curve->step_deg, curve->count, curve->wedge,
                        ChordDeviation(curve->radius, std::abs(curve->step_deg)) < kInvisibleDeviationUnits,
                        outline_cut});
      cut = cut || outline_cut;
    }
    points.insert(points.end(), outline.begin(), outline.end());
    ends.push_back(static_cast<std::uint32_t>(points.size()));
  }
  DropRepeatedCurves(even_odd, points, ends, curves);
  return cut;
}

// The hatch lines of one direction over the buffer: its edges turned so that the lines run
// along x, the lines lying at the multiples of `step` from `low` to `high` in that frame.
struct Plotter::HatchLines {
  enum class Kind : std::uint8_t {
    kNone,      // nothing to draw
    kTooClose,  // lines closer than the pen is wide would cover the area
    kLines,
  };
  struct Side {
    Point a, b;
  };
  Kind kind = Kind::kNone;
  double angle_deg = 0;
  double step = 0;
  double low = 0, high = 0;
  std::vector<Side> edges;
};

// Hatch lines `spacing` apart (in the units of the moment along x; 0 for 1 % of the P1-P2
// diagonal; negative for plotter units) at `angle_deg`. A finer spacing than a bounded number
// of lines allows is widened.
Plotter::HatchLines Plotter::PlanHatch(double spacing, double angle_deg) const {
  HatchLines lines;
  lines.angle_deg = angle_deg;
  double step = 0;
  if (spacing < 0) {
    step = -spacing;
  } else if (spacing == 0) {
    step = std::hypot(p2_.x - p1_.x, p2_.y - p1_.y) / 100;
  } else {
    step = std::abs(ScaleDelta(spacing, 0).x);
  }
  const double a = Radians(angle_deg);
  const double c = std::cos(a), s = std::sin(a);
  auto turn = [&](Point p) { return Point{p.x * c + p.y * s, -p.x * s + p.y * c}; };
  std::size_t start = 0;
  for (const std::uint32_t end : polygon_ends_) {
    for (std::size_t i = start; i < end; ++i) {
      const Point p = turn(polygon_[i].at);
      const Point q = turn(polygon_[i + 1 < end ? i + 1 : start].at);
      if (lines.edges.empty()) lines.low = lines.high = p.y;
      lines.low = std::min({lines.low, p.y, q.y});
      lines.high = std::max({lines.high, p.y, q.y});
      if (p.y != q.y) lines.edges.push_back({p, q});
    }
    start = end;
  }
  if (lines.edges.empty()) return lines;
  if (!(step > std::max(WidthMm() * kUnitsPerMm, 1.0))) {
    lines.kind = HatchLines::Kind::kTooClose;
    return lines;
  }
  const double edge_count = static_cast<double>(lines.edges.size());
  const double extent = lines.high - lines.low;
  step = std::max({step, extent / kMaxHatchLines, extent * edge_count / kMaxHatchWork});
  if (!std::isfinite(step)) return lines;
  lines.step = step;
  lines.kind = HatchLines::Kind::kLines;
  return lines;
}

// Hatching at each of the angles (one, or two a quarter turn apart), inside the polygon by
// its rule. False, and nothing drawn, when the lines of the first would lie closer than the
// pen is wide: the area is filled instead. In a solid line the sink is offered the hatching
// whole, both directions as one where their lines lie alike, and is given the lines as
// strokes where it does not take it.
bool Plotter::Hatch(bool even_odd, double spacing, std::span<const double> angles_deg) {
  std::vector<HatchLines> directions;
  for (std::size_t i = 0; i < angles_deg.size(); ++i) {
    HatchLines lines = PlanHatch(spacing, angles_deg[i]);
    if (lines.kind == HatchLines::Kind::kTooClose && i == 0) return false;
    if (lines.kind == HatchLines::Kind::kLines) directions.push_back(std::move(lines));
  }
  if (directions.empty()) return true;
  if (line_.type == kSolidLine) {
    std::vector<Point> points;
    std::vector<std::uint32_t> ends;
    std::vector<FillCurve> curves;
    const bool cut = CutBufferOutlines(even_odd, points, ends, curves);
    if (ends.empty()) return true;  // all off the paper
    Hatching hatching{Fill{points, ends, even_odd, pen_, colour_[static_cast<std::size_t>(pen_)], 1, curves,
                           cut ? sheet_ : std::nullopt},
                      WidthMm(), 0, 0, ToPaper(Point{0, 0}), false};
    // The angle on the paper, in the least turn that gives the same lines.
    const auto offer = [&](const HatchLines& lines, bool cross) {
      const double turn = cross ? 90 : 180;
      double angle = std::fmod(lines.angle_deg + rotation_deg_, turn);
      if (angle < 0) angle += turn;
      hatching.step = lines.step;
      hatching.angle_deg = angle;
      hatching.cross = cross;
      if (!sink_.OnHatch(hatching)) return false;
      page_has_drawing_ = true;
      return true;
    };
    if (directions.size() == 2 && directions[0].step == directions[1].step) {
      if (!offer(directions[0], true)) {
        for (const HatchLines& lines : directions) DrawHatchLines(lines, even_odd);
      }
      return true;
    }
    for (const HatchLines& lines : directions) {
      if (!offer(lines, false)) DrawHatchLines(lines, even_odd);
    }
    return true;
  }
  for (const HatchLines& lines : directions) DrawHatchLines(lines, even_odd);
  return true;
}

// The hatch lines as strokes, each from where it enters the area to where it leaves it.
void Plotter::DrawHatchLines(const HatchLines& lines, bool even_odd) {
  const double a = Radians(lines.angle_deg);
  const double c = std::cos(a), s = std::sin(a);
  auto back = [&](Point p) { return Point{p.x * c - p.y * s, p.x * s + p.y * c}; };
  const double step = lines.step;
  std::vector<std::pair<double, int>> crossings;
  for (double y = std::ceil(lines.low / step) * step; y <= lines.high; y += step) {
    crossings.clear();
    for (const HatchLines::Side& e : lines.edges) {
      const bool up = e.a.y < e.b.y;
      const double y0 = up ? e.a.y : e.b.y;
      const double y1 = up ? e.b.y : e.a.y;
      if (y < y0 || y >= y1) continue;
      crossings.emplace_back(e.a.x + (e.b.x - e.a.x) * (y - e.a.y) / (e.b.y - e.a.y), up ? 1 : -1);
    }
    std::sort(crossings.begin(), crossings.end());
    int winding = 0;
    for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
      winding = even_odd ? winding ^ 1 : winding + crossings[i].second;
      if (winding == 0) continue;
      DrawSegment(back({crossings[i].first, y}), back({crossings[i + 1].first, y}));
    }
  }
}

// EP: the outlines' edges drawn with the pen where it was down, each closed back to its start.
void Plotter::EdgeBuffer() {
  std::size_t start = 0;
  auto curve = polygon_curves_.begin();
  for (std::size_t k = 0; k < polygon_ends_.size(); ++k) {
    const std::uint32_t end = polygon_ends_[k];
    while (curve != polygon_curves_.end() && curve->outline < k) ++curve;
    if (curve != polygon_curves_.end() && curve->outline == k) {
      EdgeCurve(*curve, start, end);
      start = end;
      continue;
    }
    for (std::size_t i = start + 1; i < end; ++i) {
      if (polygon_[i].pen_down) DrawSegment(polygon_[i - 1].at, polygon_[i].at);
    }
    if (end - start >= 2 && polygon_[end - 1].pen_down && !(polygon_[end - 1].at == polygon_[start].at)) {
      DrawSegment(polygon_[end - 1].at, polygon_[start].at);
    }
    start = end;
  }
}

// Notes that the outline just closed, which began at `first_point`, is the curve, unless the
// buffer ran full in it or its points were held within the coordinates' range.
void Plotter::AddPolygonCurve(PolygonCurve curve, std::size_t first_point) {
  const auto expected = static_cast<std::size_t>(curve.count) + (curve.wedge ? 3 : 1);
  if (polygon_ends_.empty() || polygon_ends_.back() != first_point + expected) return;
  if (std::max(std::abs(curve.centre.x), std::abs(curve.centre.y)) + curve.radius > kMaxCoordinate) return;
  curve.outline = static_cast<std::uint32_t>(polygon_ends_.size() - 1);
  polygon_curves_.push_back(curve);
}

// Chords of a circle around `centre` drawn as CI and AA draw them: as an arc where they
// cannot be seen, else offered to the sink whole. False when they are to be drawn as strokes.
bool Plotter::DrawRound(Point centre, double radius, double start_deg, double step_deg, int count) {
  if (ChordDeviation(radius, std::abs(step_deg)) < kInvisibleDeviationUnits) {
    DrawCurve(centre, radius, start_deg, step_deg * count);
    return true;
  }
  if (!PenDraws()) return true;
  return OfferChords(Chords{ToPaper(centre), radius, start_deg + rotation_deg_, step_deg, count, pen_,
                            colour_[static_cast<std::size_t>(pen_)], WidthMm(), std::nullopt});
}

// The edges of an outline that is a circle or a wedge, as CI and AA would draw them; a wedge
// from its centre to the circle and back.
void Plotter::EdgeCurve(const PolygonCurve& curve, std::size_t start, std::size_t end) {
  const std::size_t first = curve.wedge ? start + 1 : start;
  const std::size_t last = curve.wedge ? end - 1 : end;  // past the last point on the circle
  if (curve.wedge) DrawSegment(polygon_[start].at, polygon_[first].at);
  if (!DrawRound(curve.centre, curve.radius, curve.start_deg, curve.step_deg, curve.count)) {
    for (std::size_t i = first + 1; i < last; ++i) DrawSegment(polygon_[i - 1].at, polygon_[i].at);
  }
  if (curve.wedge) DrawSegment(polygon_[last - 1].at, polygon_[last].at);
}

}  // namespace hpglview
