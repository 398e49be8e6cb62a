// SVG output of one page: the header goes out when the page begins and the drawing as it
// arrives, in blocks. A page fitted to its drawing gets a header of fixed length first,
// replaced by the real one when its end shows the canvas.
#include "hpglview/svg_page.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace hpglview {
namespace {

// Margin around the drawing, in plotter units (1 mm).
constexpr double kMarginUnits = kUnitsPerMm;
// A character's capital height is about 0.7 of the font size in common fonts, and a
// monospace font advances 0.6 of its size per character. The plotter's characters are
// wider: each takes a cell of 1.5 character widths, so the text is stretched along its
// baseline to that pitch (and its length fixed to it for renderers that honour textLength).
constexpr double kFontSizePerCapHeight = 1 / 0.7;
constexpr double kMonospaceAdvancePerFontSize = 0.6;
// The thinnest line a plotter draws when asked for width 0.
constexpr double kHairlineUnits = 1;
// A page's output is handed on once a block holds this much.
constexpr std::size_t kBlockBytes = kOutputBlockBytes;
// The room a fitted page's header keeps for each of its numbers: the size and the view box,
// and for a turned page the six of its matrix.
constexpr std::size_t kHeaderNumberRoom = 24;
constexpr std::size_t HeaderNumbers(int rotation_deg) { return rotation_deg == 0 ? 6 : 10; }
// Chords shared as a defined shape: fewer are written out, which is shorter.
constexpr int kFewestSharedChords = 9;
// The chains and shapes a page keeps track of; past this many they are forgotten and
// defined again when they come back, so a page of ever new shapes holds no more memory.
constexpr std::size_t kMaxDefinitions = 4096;
// A shape's path takes about 25 bytes a chord, and each drawing of the shape stands for an
// instruction of at least 7 bytes: a shape becomes a path once it has been drawn once for
// every this many of its chords.
constexpr int kChordsPerUseOfPath = 8;
// About what the parts of a shape drawn by reference take: the path of its first chord, a
// doubling of the chain, a binary digit of its count in the join, its definition at a size,
// and a use of it.
constexpr std::size_t kChordPathBytes = 52;
constexpr std::size_t kDoublingBytes = 66;
constexpr std::size_t kJoinBytesPerDigit = 50;
constexpr std::size_t kSizedShapeBytes = 130;
constexpr std::size_t kUseBytes = 75;
// A vertex of a shape's path on the unit circle.
constexpr std::size_t kPathVertexBytes = 18;
// A shape drawn for the first time is written out as a line when this many times that takes
// fewer bytes than defining its chain: it may not come again, and if it does the chain pays.
constexpr std::size_t kRelativeFirst = 1;

double StrokeWidthUnits(double width_mm) {
  return std::max(width_mm * kUnitsPerMm, kHairlineUnits);
}

// The longest text of a number that WriteNumber writes, and of two whole numbers that
// WriteInteger writes, with the space between them.
constexpr std::size_t kMaxNumberBytes = 24;
constexpr std::size_t kMaxPointBytes = 24;
static_assert(kMaxNumberBytes == 24, "the stroke width's text (svg_page.h) has room for 24");
// The most a stroke adds to a page: the end of the path before, the start of its own with its
// id, line ends, joins and dashes, two points.
constexpr std::size_t kMaxStrokeBytes =
    200 + 7 * kMaxNumberBytes + LinePattern::kMaxParts * (kMaxNumberBytes + 1);
// What ends a group of labels.
constexpr std::string_view kLabelGroupEnd = "</g>\n";

// Whether two points are one as far as a line going on from one to the other goes: far
// closer than anything written shows.
bool SamePoint(Point a, Point b) { return std::abs(a.x - b.x) < 1e-6 && std::abs(a.y - b.y) < 1e-6; }

// A coordinate as written, in hundredths (rounded half away from zero).
std::int64_t Hundredths(double value) { return std::llround(value * 100); }

// About what AppendRelativeChords writes for each chord: two steps of up to the chord's
// length, each with its digits, point and separator.
std::size_t RelativeChordBytes(const Chords& chords) {
  const double chord = 2 * chords.radius * std::sin(std::abs(chords.step_deg) * std::numbers::pi / 360);
  const double digits = std::floor(std::log10(std::max(chord * 100, 1.0))) + 1;
  return static_cast<std::size_t>(chords.count) * static_cast<std::size_t>(2 * (digits + 2));
}

template <typename Text>
void AppendPoint(Point p, Text& out) {
  AppendNumber(p.x, out);
  out += ' ';
  AppendNumber(p.y, out);
}

}  // namespace

char* WriteColour(Colour colour, char* out) {
  // "00" to "ff", for writing a byte's two hex digits at once.
  static constexpr auto kHexPairs = [] {
    constexpr char kHex[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
      pairs[2 * i] = kHex[i >> 4];
      pairs[2 * i + 1] = kHex[i & 0xF];
    }
    return pairs;
  }();
  *out++ = '#';
  for (int shift = 16; shift >= 0; shift -= 8) {
    std::memcpy(out, &kHexPairs[std::size_t{2} * ((colour >> shift) & 0xFF)], 2);
    out += 2;
  }
  return out;
}

namespace {

// "00" to "99", for writing two digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// "0000" to "9999": a coordinate's four digits are one load away (the table's 40 KB are
// touched only where a plot's coordinates lie, which is a few lines for a curve).
constexpr auto kFourDigits = [] {
  std::array<char, std::size_t{4} * 10000> digits{};
  for (std::size_t i = 0; i < 10000; ++i) {
    std::size_t rest = i;
    for (std::size_t place = 4; place > 0; --place, rest /= 10) {
      digits[4 * i + place - 1] = static_cast<char>('0' + rest % 10);
    }
  }
  return digits;
}();

// The four digits of v < 10000, leading zeros too, as they lie in memory.
inline std::uint32_t FourDigitsWord(std::uint32_t v) {
  std::uint32_t word = 0;
  std::memcpy(&word, &kFourDigits[std::size_t{4} * v], sizeof word);
  return word;
}

// Writes the digits of v < 100,000,000, as coordinates have. Needs room for 8 bytes at `out`:
// the bytes past the number that it returns the end of may be overwritten.
[[gnu::always_inline]] inline char* WriteDigits(std::uint32_t v, char* out) {
  if constexpr (std::endian::native == std::endian::little) {
    // Four digits are formatted with their leading zeros in one word and stored whole; with
    // fewer, the word is shifted past those zeros (the last digit is never one). Past four
    // digits, four more follow whole.
    if (v - 1000 < 9000) [[likely]] {
      const std::uint32_t word = FourDigitsWord(v);
      std::memcpy(out, &word, sizeof word);
      return out + 4;
    }
    const std::uint32_t high = v >= 10000 ? v / 10000 : v;
    std::uint32_t word = FourDigitsWord(high);
    const int zeros = std::countr_zero((word ^ 0x30303030u) | 0x01000000u) / 8;
    word >>= 8 * zeros;
    std::memcpy(out, &word, sizeof word);
    out += 4 - zeros;
    if (v < 10000) return out;
    word = FourDigitsWord(v - high * 10000);
    std::memcpy(out, &word, sizeof word);
    return out + 4;
  }
  int length = 1;
  for (std::uint32_t bound = 10; length < 8 && v >= bound; bound *= 10) ++length;
  char* p = out + length;
  for (; v >= 10; v /= 10) *--p = static_cast<char>('0' + v % 10);
  *--p = static_cast<char>('0' + v);
  return out + length;
}

// Writes a whole number. Needs room for 12 bytes at `out`: the bytes past the number that it
// returns the end of may be overwritten.
[[gnu::always_inline]] inline char* WriteInteger(std::int32_t value, char* out) {
  if (value < 0) *out++ = '-';
  std::uint32_t v = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
  if (v < 100000000) return WriteDigits(v, out);
  const int length = v >= 1000000000 ? 10 : 9;
  // Filled from the last digit back, two at a time, straight into place.
  char* p = out + length;
  while (v >= 100) {
    const std::size_t pair = std::size_t{2} * (v % 100);
    v /= 100;
    *--p = kDigitPairs[pair + 1];
    *--p = kDigitPairs[pair];
  }
  if (v >= 10) {
    *--p = kDigitPairs[std::size_t{2} * v + 1];
    *--p = kDigitPairs[std::size_t{2} * v];
  } else {
    *--p = static_cast<char>('0' + v);
  }
  return out + length;
}

// Writes a number that is no whole one of fewer than ten digits, as AppendNumber does.
char* WriteRounded(double value, char* out, int decimals) {
  // Beyond this magnitude nothing is drawn where it can be seen; the bound keeps every number
  // finite and short.
  constexpr double kLargest = 1e15;
  value = std::isnan(value) ? 0 : std::clamp(value, -kLargest, kLargest);
  const double scale = decimals >= 4 ? 10000 : 100;
  double rounded = std::round(value * scale) / scale;  // halves away from zero
  if (rounded == 0) rounded = 0;                       // never "-0"
  if (rounded == std::floor(rounded)) {
    return std::to_chars(out, out + kMaxNumberBytes, static_cast<long long>(rounded)).ptr;
  }
  char* end = std::to_chars(out, out + kMaxNumberBytes, rounded, std::chars_format::fixed,
                            decimals >= 4 ? 4 : 2).ptr;
  while (end[-1] == '0') --end;
  return end;
}

// Writes a number as AppendNumber does; at most kMaxNumberBytes bytes.
inline char* WriteNumber(double value, char* out, int decimals = 2) {
  // Whole numbers, as most coordinates are, take the short way.
  if (std::abs(value) < 1e9) {
    const auto whole = static_cast<std::int32_t>(value);
    if (whole == value) return WriteInteger(whole, out);
  }
  return WriteRounded(value, out, decimals);
}

// Writes a number to about ten significant digits, without an exponent: the coordinates
// of the unit circle, angles, and a pen width divided by a radius.
char* WriteFine(double value, char* out) {
  if (!std::isfinite(value) || std::abs(value) < 1e-12) {
    *out++ = '0';
    return out;
  }
  const int decimals = std::clamp(9 - static_cast<int>(std::floor(std::log10(std::abs(value)))), 0, 20);
  char* end = std::to_chars(out, out + 48, value, std::chars_format::fixed, decimals).ptr;
  if (decimals > 0) {
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
  }
  return end;
}

// Writes a coordinate on the unit circle to eight decimals, without a zero before the point
// or after the last digit: scaled to the farthest radius a plotter reaches, within a
// thousandth of a unit.
char* WriteUnit(double value, char* out) {
  const double rounded = std::round(value * 1e8) / 1e8;
  if (rounded == std::floor(rounded)) {
    *out++ = rounded < 0 ? '-' : rounded > 0 ? '1' : '0';
    if (rounded < 0) *out++ = '1';
    return out;
  }
  // No zero before the point: "-.5", ".25".
  char* const start = out;
  char* end = std::to_chars(out, out + kMaxNumberBytes, rounded, std::chars_format::fixed, 8).ptr;
  while (end[-1] == '0') --end;
  char* zero = start + (*start == '-' ? 1 : 0);
  if (*zero == '0') {
    std::memmove(zero, zero + 1, static_cast<std::size_t>(end - zero - 1));
    --end;
  }
  return end;
}

template <typename Text>
void AppendFine(double value, Text& out) {
  char buffer[48];
  out.append(buffer, WriteFine(value, buffer));
}

char* WritePoint(Point p, char* out) {
  out = WriteNumber(p.x, out);
  *out++ = ' ';
  return WriteNumber(p.y, out);
}

char* WriteText(std::string_view text, char* out) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Writes a number of hundredths as a decimal with no trailing zeros and no zero before the
// point (".5", "-12.3").
char* WriteHundredths(std::int64_t hundredths, char* out) {
  if (hundredths < 0) *out++ = '-';
  const std::uint64_t v = hundredths < 0 ? 0 - static_cast<std::uint64_t>(hundredths)
                                         : static_cast<std::uint64_t>(hundredths);
  if (v >= 100) out = std::to_chars(out, out + kMaxNumberBytes, v / 100).ptr;
  const auto fraction = static_cast<unsigned>(v % 100);
  if (fraction != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
  } else if (v < 100) {
    *out++ = '0';
  }
  return out;
}

}  // namespace

void AppendNumber(double value, std::string& out, int decimals) {
  char buffer[kMaxNumberBytes];
  out.append(buffer, WriteNumber(value, buffer, decimals));
}

void AppendNumber(double value, OutputBlock& out, int decimals) {
  out.Advance(WriteNumber(value, out.Room(kMaxNumberBytes), decimals));
}

// Collects the pieces of each page into one text.
class SvgPageBuilder::WholePages : public SvgPageOutput {
 public:
  explicit WholePages(PageFn on_page) : on_page_(std::move(on_page)) {}
  void BeginPage(int page_number) override {
    page_number_ = page_number;
    page_.clear();
  }
  void Write(OutputBlock& block) override { page_ += block.view(); }
  void EndPage(std::string_view header) override {
    page_.replace(0, header.size(), header);
    on_page_(page_number_, page_);
  }

 private:
  PageFn on_page_;
  int page_number_ = 0;
  std::string page_;
};

SvgPageBuilder::SvgPageBuilder(SvgPageOutput& output, WarningFn on_warning,
                               SvgPageOptions options)
    : output_(output), on_warning_(std::move(on_warning)), options_(options) {}

SvgPageBuilder::SvgPageBuilder(PageFn on_page, WarningFn on_warning, SvgPageOptions options)
    : whole_pages_(std::make_unique<WholePages>(std::move(on_page))),
      output_(*whole_pages_),
      on_warning_(std::move(on_warning)),
      options_(options) {}

SvgPageBuilder::~SvgPageBuilder() = default;

void SvgPageBuilder::UpdateWholeStrokesDirect() {
  whole_strokes_direct_ = page_open_ && options_.sheet && label_group_.empty() &&
                          pattern_.plain() && !pattern_.adaptive;
}

// A stroke on an open page with no pattern to take up writes its own text, within the room
// it takes, after the end of the labels' group before it, if any.
std::optional<std::size_t> SvgPageBuilder::StrokeBytes() const {
  if (!page_open_ || running_on_.state != RunningOn::State::kNone) return std::nullopt;
  return kMaxStrokeBytes + kLabelGroupEnd.size();
}

void SvgPageBuilder::Flush() {
  handed_on_ += buffer_.size();
  output_.Write(buffer_);
  buffer_.clear();
}

void SvgPageBuilder::BeginPage() {
  page_open_ = true;
  UpdateWholeStrokesDirect();
  output_.BeginPage(page_count_ + 1);
  canvas_ = options_.sheet ? std::optional<Rect>(Oriented(*options_.sheet, landscape_)) : std::nullopt;
  if (options_.sheet) {
    buffer_ += Header(PageView{Oriented(*options_.sheet, landscape_), options_.rotation_deg}, 0);
    header_size_ = 0;
  } else {
    // The canvas is known at the end; until then the header is a placeholder of the most
    // room the real one can need.
    const std::string shortest = Header(PageView{Rect{}, options_.rotation_deg}, 0);
    header_size_ = shortest.size() + HeaderNumbers(options_.rotation_deg) * kHeaderNumberRoom;
    buffer_ += Header(PageView{Rect{}, options_.rotation_deg}, header_size_);
  }
}

void SvgPageBuilder::Include(double x, double y, double margin) {
  if (empty_) {
    min_x_ = max_x_ = x;
    min_y_ = max_y_ = y;
    empty_ = false;
  }
  min_x_ = std::min(min_x_, x - margin);
  max_x_ = std::max(max_x_, x + margin);
  min_y_ = std::min(min_y_, y - margin);
  max_y_ = std::max(max_y_, y + margin);
}

// Continues the open path from `from`, or opens one for this colour, width and pattern; a line
// of `line_length` units gets one of its own when the pattern is adaptive. Writes at `out`
// (room for kMaxStrokeBytes) and returns the end of what it wrote.
char* SvgPageBuilder::ContinuePath(Colour colour, double width_mm, Point from, double line_length,
                                   char* out) {
  const bool moves = !(from == path_end_) && !SamePoint(from, path_end_);
  if (!path_open_ || colour != path_colour_ || width_mm != path_width_mm_ || pattern_.adaptive ||
      (moves && path_offset_)) {
    out = OpenPath(colour, width_mm, from, line_length, out);
    out = WritePoint(from, out);  // the first line always starts with a move
    path_end_ = from;
    return out;
  }
  resume_.valid = false;
  if (moves) {
    *out++ = 'M';
    out = WritePoint(from, out);
    path_end_ = from;
    dash_at_end_ = 0;  // the pattern begins afresh
  }
  return out;
}

// Ends the open path, if any, and opens one for this colour, width and pattern (stretched to
// a line of `line_length` units when adaptive) that starts at `from`, up to the text of `from`.
char* SvgPageBuilder::OpenPath(Colour colour, double width_mm, Point from, double line_length,
                               char* out) {
  if (path_open_) out = WriteText("\"/>\n", out);
  const bool defined = running_on_.state == RunningOn::State::kDefining && !path_open_;
  if (defined) {
    out = WriteText("<path id=\"r", out);
    out = WriteNumber(running_on_.id, out);
    out = WriteText("\" stroke=\"", out);
  } else {
    out = WriteText("<path stroke=\"", out);
  }
  out = WriteColour(colour, out);
  out = WriteText("\" stroke-width=\"", out);
  if (width_mm != width_text_mm_) {
    width_text_size_ = static_cast<std::size_t>(
        WriteNumber(StrokeWidthUnits(width_mm), width_text_.data()) - width_text_.data());
    width_text_mm_ = width_mm;
  }
  std::memcpy(out, width_text_.data(), width_text_.size());  // all of it: one fixed-size copy
  out += width_text_size_;
  if (pattern_.end != LinePattern::End::kRound) {
    out = WriteText(pattern_.end == LinePattern::End::kButt ? "\" stroke-linecap=\"butt"
                                                             : "\" stroke-linecap=\"square",
                    out);
  }
  if (pattern_.join == LinePattern::Join::kBevel) {
    out = WriteText("\" stroke-linejoin=\"bevel", out);
  }
  if (pattern_.join == LinePattern::Join::kMiter) {
    out = WriteText("\" stroke-linejoin=\"miter\" stroke-miterlimit=\"", out);
    out = WriteNumber(pattern_.miter_limit, out);
  }
  if (!pattern_.solid()) {
    const double stretch = pattern_.adaptive ? pattern_.StretchFor(line_length) : 1;
    out = WriteText("\" stroke-dasharray=\"", out);
    for (std::size_t i = 0; i < pattern_.count; ++i) {
      if (i > 0) *out++ = ' ';
      out = WriteNumber(pattern_.parts[i] * stretch, out);
    }
  }
  // A fixed pattern goes on from drawn chords that this line goes on from.
  dash_at_end_ = 0;
  if (resume_.valid && !pattern_.solid() && !pattern_.adaptive && colour == resume_.colour &&
      width_mm == resume_.width_mm && SamePoint(from, resume_.at)) {
    dash_at_end_ = std::fmod(resume_.phase, pattern_.Length());
  }
  // A path defined for uses takes its offset from them, and a move ends it.
  path_offset_ = dash_at_end_ > 0 || defined;
  if (path_offset_ && !defined) {
    out = WriteText("\" stroke-dashoffset=\"", out);
    out = WriteFine(dash_at_end_, out);
  }
  out = WriteText("\" d=\"M", out);
  path_open_ = true;
  path_colour_ = colour;
  path_width_mm_ = width_mm;
  resume_.valid = false;
  return out;
}

// What ends a path, and the bytes of a pen's path start that are copied, in one fixed-size
// copy: its text may take up to that many.
constexpr std::string_view kPathEnd = "\"/>\n";
constexpr std::size_t kPathStartCopy = 64;

// OpenPath for a solid line with round ends and joins, from the text it wrote last for the
// pen when that had the same colour and width: plots change pens all the time.
char* SvgPageBuilder::OpenPlainPath(PathStart& start, const WholeStroke& stroke, char* out) {
  if (path_open_) {
    out = WriteText(kPathEnd, out);
    path_open_ = false;
  }
  const Colour colour = stroke.colour;
  const double width_mm = stroke.width_mm;
  if (start.colour != colour || start.width_mm != width_mm) [[unlikely]] {
    return OpenAndKeepPath(start, stroke, out);
  }
  std::memcpy(out, start.text.data() + kPathEnd.size(), kPathStartCopy);
  dash_at_end_ = 0;
  path_offset_ = false;
  path_open_ = true;
  path_colour_ = colour;
  path_width_mm_ = width_mm;
  resume_.valid = false;
  return out + start.size - kPathEnd.size();
}

// OpenPath, keeping what it wrote as the pen's path start, after the end of a path.
char* SvgPageBuilder::OpenAndKeepPath(PathStart& start, const WholeStroke& stroke, char* out) {
  char* const end = OpenPath(stroke.colour, stroke.width_mm, stroke.ToStroke().from, 0, out);
  const auto size = static_cast<std::size_t>(end - out);
  if (kPathEnd.size() + size <= kPathStartCopy) {
    start.colour = stroke.colour;
    start.width_mm = stroke.width_mm;
    start.size = static_cast<std::uint8_t>(kPathEnd.size() + size);
    std::memcpy(start.text.data(), kPathEnd.data(), kPathEnd.size());
    std::memcpy(start.text.data() + kPathEnd.size(), out, size);
  }
  return end;
}

// Writes a whole number; kDigits when it is known to be one that WriteDigits writes.
template <bool kDigits>
[[gnu::always_inline]] inline char* WriteWhole(std::int32_t value, char* out) {
  if constexpr (kDigits) return WriteDigits(static_cast<std::uint32_t>(value), out);
  return WriteInteger(value, out);
}

// Coordinates below this, and not negative, are written by WriteDigits: a stroke's four are
// all of them when none has a bit at or above this one set.
constexpr std::uint32_t kDigitsBound = std::uint32_t{1} << 26;
static_assert(kDigitsBound <= 100000000);
// The bits that none of two coordinates in a word has when both are below kDigitsBound.
constexpr std::uint32_t kNotDigits = ~(kDigitsBound - 1);
constexpr std::uint64_t kNotDigitsPair = std::uint64_t{kNotDigits} << 32 | kNotDigits;

// Writes a blank, a whole number and, where a line follows, an "L": copied from `last` when
// that holds their text, else formatted and kept there.
template <bool kLineFollows, bool kDigits>
inline char* SvgPageBuilder::WriteWholeY(std::int32_t value, WholeNumberText& last, char* out) {
  if (value == last.value) {
    std::memcpy(out, last.text.data(), last.text.size());  // all of it: one fixed-size copy
    return out + last.size;
  }
  *out = ' ';
  char* end = WriteWhole<kDigits>(value, out + 1);
  if constexpr (kLineFollows) *end++ = 'L';
  last.value = value;
  last.size = static_cast<std::uint8_t>(end - out);
  std::memcpy(last.text.data(), out, last.text.size());
  return end;
}

template <bool kDigits>
inline char* SvgPageBuilder::WriteWholeEnd(const WholeStroke& stroke, char* out) {
  out = WriteWhole<kDigits>(stroke.to_x, out);
  return WriteWholeY<false, kDigits>(stroke.to_y, to_y_text_, out);
}

// Writes the stroke's start at `from_text`, then "L" and its end.
template <bool kDigits>
inline char* SvgPageBuilder::WriteWholeLine(const WholeStroke& stroke, char* from_text) {
  char* out = WriteWhole<kDigits>(stroke.from_x, from_text);
  out = WriteWholeY<true, kDigits>(stroke.from_y, from_y_text_, out);
  if (stroke.to_x != stroke.from_x || stroke.to_y != stroke.from_y) {
    return WriteWholeEnd<kDigits>(stroke, out);
  }
  // A dot: its end is written as its start was, all of it in words held in registers (the
  // copy overlaps its source).
  const auto size = static_cast<std::size_t>(out - 1 - from_text);
  static_assert(kMaxPointBytes == 3 * sizeof(std::uint64_t));
  std::uint64_t point[3];
  std::memcpy(&point[0], from_text, sizeof point[0]);
  std::memcpy(&point[1], from_text + 8, sizeof point[1]);
  std::memcpy(&point[2], from_text + 16, sizeof point[2]);
  std::memcpy(out, &point[0], sizeof point[0]);
  std::memcpy(out + 8, &point[1], sizeof point[1]);
  std::memcpy(out + 16, &point[2], sizeof point[2]);
  return out + size;
}

// The same text as OnStroke writes for the stroke, without converting its coordinates.
// The common stroke of a plot that changes pens before each one takes the short way here:
// the path open is of another colour, the pen's path start is kept, its coordinates are
// neither negative nor huge, and the block is not full. The short way makes no call, so it
// keeps next to nothing on the stack. Everything else, and the first stroke of a page, pages
// fitted to their drawing, an open group of labels and line patterns, take WriteWholeStroke's
// way.
void SvgPageBuilder::OnWholeStroke(const WholeStroke& stroke) {
  const PathStart& start = path_starts_[static_cast<std::size_t>(stroke.pen) % path_starts_.size()];
  const Colour colour = stroke.colour;
  // The four coordinates, two in a word.
  static_assert(offsetof(WholeStroke, to_y) == offsetof(WholeStroke, from_x) + 3 * sizeof(std::int32_t));
  std::uint64_t coordinates[2];
  std::memcpy(coordinates, &stroke.from_x, sizeof coordinates);
  if (!whole_strokes_direct_ || !path_open_ || colour == path_colour_ || colour != start.colour ||
      // The widths as bits: one load and compare, and equal bits are equal widths.
      std::bit_cast<std::uint64_t>(stroke.width_mm) != std::bit_cast<std::uint64_t>(start.width_mm) ||
      ((coordinates[0] | coordinates[1]) & kNotDigitsPair) != 0 || buffer_.Full()) [[unlikely]] {
    return WriteWholeStroke(stroke);
  }
  path_colour_ = colour;
  path_width_mm_ = stroke.width_mm;
  dash_at_end_ = 0;
  path_offset_ = false;
  resume_.valid = false;
  path_end_ = {static_cast<double>(stroke.to_x), static_cast<double>(stroke.to_y)};
  static_assert(kMaxStrokeBytes <= kOutputRoomPastFull);
  char* const out = buffer_.End();
  std::memcpy(out, start.text.data(), kPathStartCopy);
  buffer_.Advance(WriteWholeLine<true>(stroke, out + start.size));
  // A block this fills is handed on by the stroke or whatever else comes next.
}

// OnWholeStroke's general way.
void SvgPageBuilder::WriteWholeStroke(const WholeStroke& stroke) {
  if (!whole_strokes_direct_) [[unlikely]] return OnStroke(stroke.ToStroke());
  const auto moves = [&] {
    const Point from = stroke.ToStroke().from;
    return !(from == path_end_) && !SamePoint(from, path_end_);
  };
  char* out = buffer_.Room(kMaxStrokeBytes);
  char* from_text = nullptr;  // where the text of `from` begins, when written
  if (!path_open_ || stroke.colour != path_colour_ || stroke.width_mm != path_width_mm_ ||
      (path_offset_ && moves())) {
    PathStart& start = path_starts_[static_cast<std::size_t>(stroke.pen) % path_starts_.size()];
    from_text = OpenPlainPath(start, stroke, out);
  } else {
    resume_.valid = false;
    if (moves()) {
      *out = 'M';
      from_text = out + 1;
      dash_at_end_ = 0;
    }
  }
  if (from_text != nullptr) {
    out = WriteWholeLine<false>(stroke, from_text);
  } else {
    *out++ = 'L';
    out = WriteWholeEnd<false>(stroke, out);
  }
  buffer_.Advance(out);
  path_end_ = {static_cast<double>(stroke.to_x), static_cast<double>(stroke.to_y)};
  if (buffer_.Full()) Flush();
}

void SvgPageBuilder::OnStroke(const Stroke& stroke) {
  if (running_on_.state != RunningOn::State::kNone) [[unlikely]] {
    RunOn(stroke.from, stroke.colour, stroke.width_mm);
  }
  if (!page_open_) BeginPage();
  EndLabels();  // before the block's room is taken: it writes there itself
  // The stroke's text goes straight into the block, in one piece.
  const double length =
      pattern_.solid() ? 0 : std::hypot(stroke.to.x - stroke.from.x, stroke.to.y - stroke.from.y);
  char* p = ContinuePath(stroke.colour, stroke.width_mm, stroke.from, length,
                         buffer_.Room(kMaxStrokeBytes));
  *p++ = 'L';
  buffer_.Advance(WritePoint(stroke.to, p));
  path_end_ = stroke.to;
  dash_at_end_ += length;
  if (!options_.sheet) {
    const double half_width = StrokeWidthUnits(stroke.width_mm) / 2;
    Include(stroke.from.x, stroke.from.y, half_width);
    Include(stroke.to.x, stroke.to.y, half_width);
  }
  if (buffer_.size() >= kBlockBytes) Flush();
}

void SvgPageBuilder::OnArc(const Arc& arc) {
  // A start that rounds to where the path stands continues it.
  const Point from = arc.From();
  const bool continues = path_open_ && std::abs(from.x - path_end_.x) < 0.005 &&
                         std::abs(from.y - path_end_.y) < 0.005;
  if (running_on_.state != RunningOn::State::kNone) [[unlikely]] {
    RunOn(continues ? path_end_ : from, arc.colour, arc.width_mm);
  }
  if (!page_open_) BeginPage();
  EndLabels();
  buffer_.Advance(ContinuePath(arc.colour, arc.width_mm, continues ? path_end_ : from,
                               arc.radius * std::abs(arc.sweep_deg) * std::numbers::pi / 180,
                               buffer_.Room(kMaxStrokeBytes)));
  // Pieces of at most a half turn, so the small-arc flag always holds; the drawing's y runs
  // upwards, so an anticlockwise arc has the sweep flag 1.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(arc.sweep_deg) / 180 - 1e-9)));
  for (int i = 1; i <= pieces; ++i) {
    const Point to = arc.PointAt(arc.start_deg + arc.sweep_deg * i / pieces);
    buffer_ += 'A';
    AppendNumber(arc.radius, buffer_);
    buffer_ += ' ';
    AppendNumber(arc.radius, buffer_);
    buffer_ += arc.sweep_deg > 0 ? " 0 0 1 " : " 0 0 0 ";
    AppendPoint(to, buffer_);
  }
  path_end_ = arc.To();
  dash_at_end_ += arc.radius * std::abs(arc.sweep_deg) * std::numbers::pi / 180;
  // The box: both ends and every point of the circle at a quarter turn that the arc passes.
  const double half_width = StrokeWidthUnits(arc.width_mm) / 2;
  Include(from.x, from.y, half_width);
  Include(path_end_.x, path_end_.y, half_width);
  const double low = std::min(arc.start_deg, arc.start_deg + arc.sweep_deg);
  const double high = std::max(arc.start_deg, arc.start_deg + arc.sweep_deg);
  for (double quarter = std::ceil(low / 90) * 90; quarter <= high; quarter += 90) {
    const Point p = arc.PointAt(quarter);
    Include(p.x, p.y, half_width);
  }
  if (buffer_.size() >= kBlockBytes) Flush();
}

// The shape of `count` chords over `step_deg` each, its use on the page counted. A page keeps
// track of at most kMaxDefinitions; past that they are forgotten and defined again when they
// come back.
SvgPageBuilder::Shape& SvgPageBuilder::CountShapeUse(double step_deg, int count) {
  if (chains_.size() + shapes_.size() + sized_.size() >= kMaxDefinitions) {
    chains_.clear();
    shapes_.clear();
    sized_.clear();
  }
  Shape& shape = shapes_[{step_deg, count}];
  ++shape.uses;
  return shape;
}

// About what drawing a shape not yet defined by reference adds to the page: its chain's
// missing doublings, the join of its binary digits, its size and its use.
std::size_t SvgPageBuilder::ChainBytes(const Shape& shape, double step_deg, int count) const {
  if (!shape.chained.empty()) return kUseBytes;
  const auto chain = chains_.find(step_deg);
  const int have = chain == chains_.end() ? -1 : chain->second.doublings;
  const int top = static_cast<int>(std::bit_width(static_cast<unsigned>(count))) - 1;
  std::size_t bytes = kSizedShapeBytes + (have < 0 ? kChordPathBytes : 0) +
                      kDoublingBytes * static_cast<std::size_t>(std::max(0, top - std::max(have, 0)));
  if (!std::has_single_bit(static_cast<unsigned>(count))) {
    bytes += kJoinBytesPerDigit * static_cast<std::size_t>(std::popcount(static_cast<unsigned>(count)));
  }
  return bytes;
}

// The id of the shape of `count` chords over `step_deg` each on the unit circle, starting at
// angle 0, anticlockwise; what it needs that the page lacks is defined first.
//
// A shape used often enough to pay for its bytes is one path of all its vertices. Until
// then it is built from a chain: chord 0 is a path, doubling j two copies of doubling j - 1,
// the second turned on by 2^(j-1) steps, and the shape joins the doublings of the binary
// digits of `count`, each turned on to follow the one before. A chain takes a few hundred
// bytes whatever the count; the path takes fewer references to draw, which renderers limit.
const std::string& SvgPageBuilder::ChordShape(Shape& shape, double step_deg, int count, bool as_path) {
  if (!shape.path.empty()) return shape.path;
  std::string defs;
  auto append_use = [&defs](const std::string& id, double turn_deg) {
    defs += "<use xlink:href=\"#";
    defs += id;
    if (turn_deg != 0) {
      defs += "\" transform=\"rotate(";
      AppendFine(turn_deg, defs);
      defs += ')';
    }
    defs += "\"/>";
  };
  // Vertex i: the first after the move with its L, the others after it with only what
  // parts their numbers (a blank, unless a minus sign does).
  auto append_vertex = [&defs, step_deg](int i) {
    const double a = step_deg * i * std::numbers::pi / 180;
    char vertex[2 * kMaxNumberBytes + 2];
    char* out = vertex;
    const double x = std::cos(a);
    const double y = std::sin(a);
    if (i == 1) {
      *out++ = 'L';
    } else if (std::round(x * 1e8) >= 0) {
      *out++ = ' ';
    }
    out = WriteUnit(x, out);
    if (std::round(y * 1e8) >= 0) *out++ = ' ';
    defs.append(vertex, WriteUnit(y, out));
  };
  if (as_path) {
    shape.path = "p" + std::to_string(++next_id_);
    defs += "<path id=\"" + shape.path + "\" d=\"M1 0";
    for (int i = 1; i <= count; ++i) append_vertex(i);
    defs += "\"/>\n";
  } else if (shape.chained.empty()) {
    Chain& chain = chains_[step_deg];
    auto doubling_id = [&chain](int j) {
      std::string id = "c" + std::to_string(chain.id);
      if (j > 0) id += "-" + std::to_string(j);
      return id;
    };
    // The doublings the chain lacks, each a group around the one before and its turned copy;
    // the innermost is chord 0 itself when the chain is new.
    const int top = static_cast<int>(std::bit_width(static_cast<unsigned>(count))) - 1;
    const bool fresh = chain.id == 0;
    if (fresh) chain.id = ++next_id_;
    if (fresh || chain.doublings < top) {
      for (int j = top; j > chain.doublings; --j) defs += "<g id=\"" + doubling_id(j) + "\">";
      if (fresh) {
        defs += "<path id=\"" + doubling_id(0) + "\" d=\"M1 0";
        append_vertex(1);
        defs += "\"/>";
      } else {
        append_use(doubling_id(chain.doublings), 0);
      }
      for (int j = chain.doublings + 1; j <= top; ++j) {
        append_use(doubling_id(j - 1), std::ldexp(step_deg, j - 1));
        defs += "</g>";
      }
      defs += '\n';
      chain.doublings = std::max(chain.doublings, top);
    }
    if (std::has_single_bit(static_cast<unsigned>(count))) {
      shape.chained = doubling_id(top);
    } else {
      shape.chained = "s" + std::to_string(++next_id_);
      defs += "<g id=\"" + shape.chained + "\">";
      int done = 0;
      for (int j = top; j >= 0; --j) {
        if ((count >> j & 1) == 0) continue;
        append_use(doubling_id(j), step_deg * done);
        done += 1 << j;
      }
      defs += "</g>\n";
    }
  }
  if (!defs.empty()) {
    buffer_ += "<defs>\n";
    buffer_ += defs;
    buffer_ += "</defs>\n";
  }
  return shape.path.empty() ? shape.chained : shape.path;
}

// The chords as a line of the open path (or one of their own), each vertex as a step from
// the one before: the steps between the vertices as written, so that each lands where a
// stroke to it would. Chords the paper cuts are cut as the plotter cuts their strokes: a
// part that comes back onto the paper starts with a move, which starts a pattern afresh,
// and in an adaptive pattern, fitted to each line, a cut chord is a path of its own.
// Chords `first` to `last` - 1.
void SvgPageBuilder::AppendRelativeChords(const Chords& chords, int first, int last) {
  const double chord = 2 * chords.radius * std::sin(std::abs(chords.step_deg) * std::numbers::pi / 360);
  std::int64_t x = 0, y = 0;  // where the path stands, as written, in hundredths
  bool stepping = false;      // the path goes on in steps from there
  bool first_step = false;    // the next step follows the l
  Point from = chords.Vertex(first);
  for (int i = first + 1; i <= last; ++i) {
    const Point vertex = chords.Vertex(i);
    Point start = from;
    Point end = vertex;
    from = vertex;
    const bool whole = !chords.cut_by || (chords.cut_by->Holds(start) && chords.cut_by->Holds(end));
    if (!whole && !CutToRect(*chords.cut_by, start, end)) {
      stepping = false;
      continue;
    }
    const double length = whole ? chord : std::hypot(end.x - start.x, end.y - start.y);
    // A part begins where the path does not stand, and, in an adaptive pattern, wherever a
    // line is fitted to another length.
    if (!stepping || !(start == path_end_) || (pattern_.adaptive && !whole)) {
      char* const room = buffer_.Room(kMaxStrokeBytes);
      char* const out = ContinuePath(chords.colour, chords.width_mm, start, length, room);
      if (out != room || !stepping) {
        buffer_.Advance(out);
        buffer_ += 'l';
        x = Hundredths(path_end_.x);
        y = Hundredths(path_end_.y);
        stepping = true;
        first_step = true;
      }
    }
    const std::int64_t vx = Hundredths(end.x);
    const std::int64_t vy = Hundredths(end.y);
    char* out = buffer_.Room(2 * kMaxNumberBytes + 2);
    if (!first_step && vx >= x) *out++ = ' ';
    first_step = false;
    out = WriteHundredths(vx - x, out);
    if (vy >= y) *out++ = ' ';
    buffer_.Advance(WriteHundredths(vy - y, out));
    x = vx;
    y = vy;
    path_end_ = end;
    dash_at_end_ += length;
    // An adaptive pattern fitted to a cut chord holds no other line.
    stepping = whole || !pattern_.adaptive;
  }
}

bool SvgPageBuilder::OnChords(const Chords& chords) {
  EndRunningOn();
  // A fixed pattern runs on from chord to chord and from one line to the next: a shape
  // drawn by reference starts it where the line before left it and leaves it for the line
  // after. An adaptive one starts again with each chord, all of one length, so one path
  // of them all, the pattern fitted to a chord, draws them as paths of their own would.
  const bool fixed = !pattern_.solid() && !pattern_.adaptive;
  if (fixed && !(pattern_.Length() > 0)) return false;
  if (!page_open_) BeginPage();
  EndLabels();
  if (!options_.sheet) {
    const double half_width = StrokeWidthUnits(chords.width_mm) / 2;
    for (int i = 0; i <= chords.count; ++i) {
      const Point v = chords.Vertex(i);
      Include(v.x, v.y, half_width);
    }
  }
  // Chords the paper cuts are drawn whole where they are solid and the canvas is that
  // paper, whose edges then cut them. Otherwise each run of chords on the paper is drawn
  // whole and the cut ones as the plotter cuts them: in a pattern it starts the pattern
  // afresh where a chord comes back onto the paper, or fits it to the part on it.
  if (!chords.cut_by || (pattern_.solid() && canvas_ && *chords.cut_by == *canvas_)) {
    DrawChords(chords);
  } else if (!DrawCutChordsAgain(chords)) {
    const auto on_paper = [&](int i) {
      return chords.cut_by->Holds(chords.Vertex(i)) && chords.cut_by->Holds(chords.Vertex(i + 1));
    };
    const bool group = cut_chords_ && !cut_chords_->id.empty() && !cut_chords_->after.valid;
    if (group) {
      OpenReferences();
      buffer_ += "<g id=\"";
      buffer_ += cut_chords_->id;
      buffer_ += "\">\n";
    }
    for (int i = 0; i < chords.count;) {
      int end = i;
      while (end < chords.count && on_paper(end)) ++end;
      if (end > i) {
        Chords run = chords;
        run.start_deg = chords.start_deg + i * chords.step_deg;
        run.count = end - i;
        run.cut_by = std::nullopt;
        DrawChords(run);
      }
      if (end < chords.count) {
        AppendRelativeChords(chords, end, end + 1);
        ++end;
      }
      i = end;
    }
    if (group) {
      // Where the group leaves the pattern, for the line after it and after each use.
      if (path_open_) {
        resume_ = {true, path_end_, dash_at_end_, path_colour_, path_width_mm_};
        ClosePath();
      }
      buffer_ += "</g>\n";
      cut_chords_->after = resume_;
      cut_chords_->after.valid = true;
      cut_chords_->after.phase = resume_.valid ? resume_.phase : -1;
    }
  }
  if (buffer_.size() >= kBlockBytes) Flush();
  return true;
}

// Cut chords drawn the same as the last ones, where neither depends on what was drawn
// before: a use of their group, once they are one; true when drawn so. Otherwise they are
// remembered, and marked to be drawn as a group when they come a second time.
bool SvgPageBuilder::DrawCutChordsAgain(const Chords& chords) {
  const Rect& paper = *chords.cut_by;
  // The first part on the paper begins with a move, whatever the path and pattern before.
  bool alone = !paper.Holds(chords.Vertex(0));
  for (int i = 0; alone && i < chords.count; ++i) {
    Point from = chords.Vertex(i);
    Point to = chords.Vertex(i + 1);
    if (!CutToRect(paper, from, to)) continue;
    alone = !(path_open_ && SamePoint(from, path_end_)) && !(resume_.valid && SamePoint(from, resume_.at));
    break;
  }
  const auto same = [&](const Chords& c) {
    return c.centre == chords.centre && c.radius == chords.radius && c.start_deg == chords.start_deg &&
           c.step_deg == chords.step_deg && c.count == chords.count && c.colour == chords.colour &&
           c.width_mm == chords.width_mm && c.cut_by == chords.cut_by;
  };
  if (!alone) {
    cut_chords_.reset();
    return false;
  }
  if (!cut_chords_ || !same(cut_chords_->chords) || !(cut_chords_->pattern == pattern_)) {
    cut_chords_ = CutChords{chords, pattern_, {}, {}};
    return false;
  }
  if (cut_chords_->id.empty()) {
    cut_chords_->id = "r" + std::to_string(++next_id_);  // drawn now as a group
    cut_chords_->after.valid = false;
    ClosePath();
    resume_.valid = false;
    return false;
  }
  ClosePath();
  OpenReferences();
  buffer_ += "<use xlink:href=\"#";
  buffer_ += cut_chords_->id;
  buffer_ += "\"/>\n";
  resume_ = cut_chords_->after;
  resume_.valid = cut_chords_->after.phase >= 0;
  return true;
}

// Chords that lie on the canvas, or that the canvas cuts as the paper would.
void SvgPageBuilder::DrawChords(const Chords& chords) {
  const bool fixed = !pattern_.solid() && !pattern_.adaptive;
  // A few chords, and chords whose ends or joins are not round (shapes take the page's),
  // are written out as a line.
  if (chords.count < kFewestSharedChords || pattern_.end != LinePattern::End::kRound ||
      pattern_.join != LinePattern::Join::kRound) {
    return AppendRelativeChords(chords, 0, chords.count);
  }
  // So is a shape not yet worth a reference: the first time it is drawn when that is
  // shorter than defining it, and always in a fixed pattern, which the pieces of a chain
  // would start afresh on every chord.
  Shape& shape = CountShapeUse(std::abs(chords.step_deg), chords.count);
  const double step = std::abs(chords.step_deg);
  const std::size_t relative_bytes = RelativeChordBytes(chords);
  const std::size_t path_bytes =
      kPathVertexBytes * static_cast<std::size_t>(chords.count) + kSizedShapeBytes;
  const bool as_path = !shape.path.empty() || shape.uses * kChordsPerUseOfPath >= chords.count ||
                       (fixed && static_cast<std::size_t>(shape.uses) * relative_bytes >= path_bytes);
  if (!as_path && (fixed || (shape.uses == 1 && kRelativeFirst * relative_bytes < ChainBytes(shape, step, chords.count)))) {
    return AppendRelativeChords(chords, 0, chords.count);
  }
  // Where a fixed pattern stands as the chords begin: on from the line they continue.
  const Point first = chords.Vertex(0);
  double phase = 0;
  if (fixed && path_open_ && chords.colour == path_colour_ && chords.width_mm == path_width_mm_ &&
      (first == path_end_ || SamePoint(first, path_end_))) {
    phase = dash_at_end_;
  } else if (fixed && !path_open_ && resume_.valid && chords.colour == resume_.colour &&
             chords.width_mm == resume_.width_mm && SamePoint(first, resume_.at)) {
    phase = resume_.phase;
  }
  ClosePath();
  OpenReferences();
  // The shape at its size, pen and width, defined once; each drawing of it only moves it
  // into place and turns it to its start.
  const std::string id = ChordShape(shape, step, chords.count, as_path);
  const double radius = std::round(chords.radius * 100) / 100;  // as written
  const bool mirrored = chords.step_deg < 0;  // clockwise: the anticlockwise shape mirrored
  const double unit_chord = 2 * std::sin(std::abs(chords.step_deg) * std::numbers::pi / 360);
  // The dashes on the unit circle: an adaptive pattern fitted to a chord, a fixed one as it is.
  std::string dashes;
  if (!pattern_.solid()) {
    const double stretch = (pattern_.adaptive ? pattern_.StretchFor(radius * unit_chord) : 1) / radius;
    for (std::size_t i = 0; i < pattern_.count; ++i) {
      if (i > 0) dashes += ' ';
      AppendFine(pattern_.parts[i] * stretch, dashes);
    }
  }
  // The shape at its size, in its pen's colour and width: given on its first drawing, and
  // defined once for the drawings after.
  std::string scale = "scale(";
  AppendNumber(radius, scale);
  if (mirrored) {
    scale += " -";
    AppendNumber(radius, scale);
  }
  scale += ')';
  std::string style = " stroke=\"";
  char colour[8];
  style.append(colour, WriteColour(chords.colour, colour));
  style += "\" stroke-width=\"";
  // The pen's width divided by the scale, so that it comes out at its width.
  AppendFine(StrokeWidthUnits(chords.width_mm) / radius, style);
  if (!dashes.empty()) {
    style += "\" stroke-dasharray=\"";
    style += dashes;
  }
  style += '"';
  const SizedKey key{id, radius, mirrored, chords.colour, chords.width_mm, dashes};
  if (!sized_.contains(key) && chains_.size() + shapes_.size() + sized_.size() >= kMaxDefinitions) {
    sized_.clear();
  }
  auto [sized, first_drawing] = sized_.try_emplace(key);
  if (!first_drawing && sized->second.empty()) {
    sized->second = "u" + std::to_string(++next_id_);
    buffer_ += "<defs><use id=\"";
    buffer_ += sized->second;
    buffer_ += "\" xlink:href=\"#";
    buffer_ += id;
    buffer_ += "\" transform=\"";
    buffer_ += scale;
    buffer_ += '"';
    buffer_ += style;
    buffer_ += "/></defs>\n";
  }
  buffer_ += "<use xlink:href=\"#";
  buffer_ += first_drawing ? id : sized->second;
  if (chords.start_deg == 0 && !first_drawing) {
    buffer_ += "\" x=\"";
    AppendNumber(chords.centre.x, buffer_);
    buffer_ += "\" y=\"";
    AppendNumber(chords.centre.y, buffer_);
  } else {
    buffer_ += "\" transform=\"translate(";
    AppendPoint(chords.centre, buffer_);
    buffer_ += ')';
    if (chords.start_deg != 0) {
      buffer_ += " rotate(";
      AppendFine(chords.start_deg, buffer_);
      buffer_ += ')';
    }
    if (first_drawing) {
      buffer_ += ' ';
      buffer_ += scale;
    }
  }
  buffer_ += '"';
  if (first_drawing) buffer_ += style;
  if (fixed) {
    phase = std::fmod(phase, pattern_.Length());
    if (phase > 0) {
      buffer_ += " stroke-dashoffset=\"";
      AppendFine(phase / radius, buffer_);
      buffer_ += '"';
    }
    resume_ = {true, chords.Vertex(chords.count), phase + chords.count * radius * unit_chord,
               chords.colour, chords.width_mm};
  }
  buffer_ += "/>\n";
}

// From here on the page may draw by reference: the rest of the page is a group that declares
// the references' namespace.
void SvgPageBuilder::OpenReferences() {
  if (references_open_) return;
  buffer_ += "<g xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n";
  references_open_ = true;
}

bool SvgPageBuilder::OnGroupBegin(std::size_t /*points*/, int slot, bool /*again*/) {
  EndRunningOn();
  if (!page_open_ || slot < 0 || slot > 2) return false;
  group_slot_ = slot;
  ClosePath();
  EndLabels();
  OpenReferences();
  group_open_ = ++next_id_;
  buffer_ += "<g id=\"r";
  AppendNumber(group_open_, buffer_);
  buffer_ += "\">\n";
  return true;
}

void SvgPageBuilder::OnGroupEnd() {
  if (running_on_.state == RunningOn::State::kDefining && path_open_) {
    // The whole group is one path going on from the one before: used where it was drawn,
    // and again after every line that leaves the pattern where it began.
    const RunningOn r = running_on_;
    running_on_kept_[static_cast<std::size_t>(r.slot)] = {r.id, r.start, path_end_, dash_at_end_ - r.phase,
                                                          pattern_, r.colour, r.width_mm};
    resume_ = {true, path_end_, dash_at_end_, r.colour, r.width_mm};
    buffer_ += "\"/>\n</defs>\n";
    path_open_ = false;
    running_on_.state = RunningOn::State::kNone;
    AppendRunningOnUse(r.id, r.phase);
    if (buffer_.size() >= kBlockBytes) Flush();
    return;
  }
  EndRunningOn();
  if (group_open_ == 0) return;
  // A fixed pattern goes on from the group's end into the line after it, as it does after
  // each use of the group.
  if (path_open_ && !pattern_.solid() && !pattern_.adaptive) {
    resume_ = {true, path_end_, dash_at_end_, path_colour_, path_width_mm_};
  }
  ClosePath();
  EndLabels();
  buffer_ += "</g>\n";
  group_kept_[static_cast<std::size_t>(group_slot_)] = group_open_;
  group_resume_[static_cast<std::size_t>(group_slot_)] = resume_;
  group_open_ = 0;
  if (buffer_.size() >= kBlockBytes) Flush();
}

bool SvgPageBuilder::OnRepeat(int slot) {
  EndRunningOn();
  if (slot < 0 || slot > 2 || group_kept_[static_cast<std::size_t>(slot)] == 0 || !page_open_) return false;
  ClosePath();
  EndLabels();
  buffer_ += "<use xlink:href=\"#r";
  AppendNumber(group_kept_[static_cast<std::size_t>(slot)], buffer_);
  buffer_ += "\"/>\n";
  resume_ = group_resume_[static_cast<std::size_t>(slot)];
  if (buffer_.size() >= kBlockBytes) Flush();
  return true;
}

bool SvgPageBuilder::OnGroupBeginRunningOn(std::size_t /*points*/, int slot) {
  EndRunningOn();
  if (!page_open_ || slot < 0 || slot > 2 || group_open_ != 0 || !path_open_ || pattern_.solid() ||
      pattern_.adaptive || pattern_.end != LinePattern::End::kRound || pattern_.join != LinePattern::Join::kRound) {
    return false;
  }
  running_on_kept_[static_cast<std::size_t>(slot)].id = 0;
  running_on_ = {RunningOn::State::kAsked, slot, 0, 0, {}, 0, 0};
  return true;
}

// The group's first line: where it goes on from the open path (an arc's start rounded to
// the path's end already), that path ends and the group's own path begins at its phase;
// elsewhere the group is drawn as it comes, and is not kept. A line after it that does not
// go on with its path ends it.
void SvgPageBuilder::RunOn(Point from, Colour colour, double width_mm) {
  const bool joins = path_open_ && colour == path_colour_ && width_mm == path_width_mm_ &&
                     (from == path_end_ || SamePoint(from, path_end_));
  if (running_on_.state == RunningOn::State::kDefining) {
    if (!joins) EndRunningOn();
    return;
  }
  if (!joins) {
    running_on_.state = RunningOn::State::kNone;
    return;
  }
  resume_ = {true, path_end_, dash_at_end_, path_colour_, path_width_mm_};
  running_on_.id = ++next_id_;
  running_on_.phase = std::fmod(dash_at_end_, pattern_.Length());
  running_on_.start = path_end_;
  running_on_.colour = colour;
  running_on_.width_mm = width_mm;
  ClosePath();
  EndLabels();
  OpenReferences();
  buffer_ += "<defs>\n";
  running_on_.state = RunningOn::State::kDefining;
}

// Anything but a line that goes on with the group's path ends it: the path is used where it
// was drawn, and the group is not kept.
void SvgPageBuilder::EndRunningOn() {
  if (running_on_.state == RunningOn::State::kNone) [[likely]] return;
  const RunningOn r = running_on_;
  running_on_.state = RunningOn::State::kNone;
  if (r.state != RunningOn::State::kDefining) return;
  if (path_open_) {
    resume_ = {true, path_end_, dash_at_end_, path_colour_, path_width_mm_};
    buffer_ += "\"/>\n";
    path_open_ = false;
  }
  buffer_ += "</defs>\n";
  AppendRunningOnUse(r.id, r.phase);
}

void SvgPageBuilder::AppendRunningOnUse(int id, double phase) {
  buffer_ += "<use xlink:href=\"#r";
  AppendNumber(id, buffer_);
  if (phase > 0) {
    buffer_ += "\" stroke-dashoffset=\"";
    AppendFine(phase, buffer_);
  }
  buffer_ += "\"/>\n";
}

// The path kept, used where the open path (or the line drawn last) leaves the pattern at
// its start, as its first line would have gone on from it.
bool SvgPageBuilder::OnRepeatRunningOn(int slot) {
  EndRunningOn();
  if (slot < 0 || slot > 2 || !page_open_) return false;
  const RunningOnPath& kept = running_on_kept_[static_cast<std::size_t>(slot)];
  if (kept.id == 0 || !(kept.pattern == pattern_)) return false;
  double phase = 0;
  if (path_open_ && path_colour_ == kept.colour && path_width_mm_ == kept.width_mm &&
      (path_end_ == kept.start || SamePoint(path_end_, kept.start))) {
    phase = dash_at_end_;
  } else if (!path_open_ && resume_.valid && resume_.colour == kept.colour && resume_.width_mm == kept.width_mm &&
             SamePoint(resume_.at, kept.start)) {
    phase = resume_.phase;
  } else {
    return false;
  }
  phase = std::fmod(phase, pattern_.Length());
  ClosePath();
  EndLabels();
  AppendRunningOnUse(kept.id, phase);
  resume_ = {true, kept.end, phase + kept.length, kept.colour, kept.width_mm};
  if (buffer_.size() >= kBlockBytes) Flush();
  return true;
}

// An outline of visible chords filled alone: the shape on the unit circle, defined once per
// page, moved, turned and scaled into place.
void SvgPageBuilder::FillShape(const Fill& fill, const FillCurve& curve, std::string_view paint) {
  if (fill_shapes_.size() >= kMaxDefinitions) fill_shapes_.clear();
  const double step = std::abs(curve.step_deg);
  auto [shape, added] = fill_shapes_.try_emplace({step, curve.count, curve.wedge});
  if (added) {
    OpenReferences();
    shape->second = "f" + std::to_string(++next_id_);
    buffer_ += "<defs><path id=\"";
    buffer_ += shape->second;
    buffer_ += curve.wedge ? "\" d=\"M0 0L1 0" : "\" d=\"M1 0";
    for (int i = 1; i <= curve.count; ++i) {
      const double a = step * i * std::numbers::pi / 180;
      buffer_ += 'L';
      AppendFine(std::cos(a), buffer_);
      buffer_ += ' ';
      AppendFine(std::sin(a), buffer_);
    }
    buffer_ += "Z\"/></defs>\n";
  }
  buffer_ += "<use xlink:href=\"#";
  buffer_ += shape->second;
  buffer_ += "\" transform=\"translate(";
  AppendPoint(curve.centre, buffer_);
  buffer_ += ')';
  if (curve.start_deg != 0) {
    buffer_ += " rotate(";
    AppendFine(curve.start_deg, buffer_);
    buffer_ += ')';
  }
  buffer_ += " scale(";
  AppendNumber(curve.radius, buffer_);
  if (curve.step_deg < 0) {  // clockwise: the anticlockwise shape mirrored
    buffer_ += " -";
    AppendNumber(curve.radius, buffer_);
  }
  buffer_ += ")\" fill=\"";
  buffer_ += paint;
  if (fill.opacity < 1) {
    buffer_ += "\" fill-opacity=\"";
    AppendNumber(fill.opacity, buffer_);
  }
  buffer_ += "\"/>\n";
}

// An outline whose chords cannot be seen, with its arc: pieces of at most a half turn, so that
// the small-arc flag always holds; anticlockwise has the sweep flag 1 in the y-up drawing.
void SvgPageBuilder::AppendArcOutline(const FillCurve& curve) {
  const double sweep = curve.step_deg * curve.count;
  buffer_ += 'M';
  if (curve.wedge) {
    AppendPoint(curve.centre, buffer_);
    buffer_ += 'L';
  }
  AppendPoint(curve.Vertex(0), buffer_);
  const int pieces = std::max(2, static_cast<int>(std::ceil(std::abs(sweep) / 180 - 1e-9)));
  for (int i = 1; i <= pieces; ++i) {
    const double a = (curve.start_deg + sweep * i / pieces) * std::numbers::pi / 180;
    buffer_ += 'A';
    AppendNumber(curve.radius, buffer_);
    buffer_ += ' ';
    AppendNumber(curve.radius, buffer_);
    buffer_ += sweep > 0 ? " 0 0 1 " : " 0 0 0 ";
    AppendPoint({curve.centre.x + curve.radius * std::cos(a), curve.centre.y + curve.radius * std::sin(a)},
                buffer_);
  }
  buffer_ += 'Z';
}

void SvgPageBuilder::OnFill(const Fill& fill) {
  EndRunningOn();
  char colour[8];
  WriteFill(fill, std::string_view(colour, static_cast<std::size_t>(WriteColour(fill.colour, colour) - colour)));
}

// The tile of a hatch pattern is one step square with its line across the middle, so that no
// line is cut along its length by the tile's edge (a line is narrower than the step): the
// tiles are placed half a step off the lines, which then lie on the multiples of the step
// from the origin. Crossed, a second line runs down the middle. Pattern space is the
// drawing's turned by the angle, so the lines keep their width however the page is turned.
const std::string& SvgPageBuilder::HatchPattern(const Hatching& hatching) {
  if (hatch_patterns_.size() >= kMaxDefinitions) hatch_patterns_.clear();
  const HatchKey key{hatching.area.colour, hatching.width_mm, hatching.step, hatching.angle_deg,
                     hatching.origin.x,    hatching.origin.y, hatching.cross};
  auto [pattern, added] = hatch_patterns_.try_emplace(key);
  if (!added) return pattern->second;
  pattern->second = "h" + std::to_string(++next_id_);
  const double step = hatching.step;
  const double half = step / 2;
  const double a = hatching.angle_deg * std::numbers::pi / 180;
  const double c = std::cos(a), s = std::sin(a);
  // The tile's corner: half a step back across the lines (and along them, crossed).
  const double back = hatching.cross ? half : 0;
  const Point corner{hatching.origin.x - back * c + half * s, hatching.origin.y - back * s - half * c};
  buffer_ += "<defs><pattern id=\"";
  buffer_ += pattern->second;
  buffer_ += "\" patternUnits=\"userSpaceOnUse\" width=\"";
  AppendNumber(step, buffer_, 4);
  buffer_ += "\" height=\"";
  AppendNumber(step, buffer_, 4);
  buffer_ += "\" patternTransform=\"translate(";
  AppendPoint(corner, buffer_);
  buffer_ += ')';
  if (hatching.angle_deg != 0) {
    buffer_ += " rotate(";
    AppendFine(hatching.angle_deg, buffer_);
    buffer_ += ')';
  }
  buffer_ += "\"><path d=\"M0 ";
  AppendNumber(half, buffer_, 4);
  buffer_ += 'H';
  AppendNumber(step, buffer_, 4);
  if (hatching.cross) {
    buffer_ += 'M';
    AppendNumber(half, buffer_, 4);
    buffer_ += " 0V";
    AppendNumber(step, buffer_, 4);
  }
  buffer_ += "\" stroke=\"";
  char colour[8];
  buffer_.append(colour, WriteColour(hatching.area.colour, colour));
  buffer_ += "\" stroke-width=\"";
  AppendNumber(StrokeWidthUnits(hatching.width_mm), buffer_);
  buffer_ += "\"/></pattern></defs>\n";
  return pattern->second;
}

bool SvgPageBuilder::OnHatch(const Hatching& hatching) {
  EndRunningOn();
  if (!page_open_) BeginPage();
  ClosePath();
  resume_.valid = false;
  EndLabels();
  const std::string paint = "url(#" + HatchPattern(hatching) + ")";
  WriteFill(hatching.area, paint);
  return true;
}

// A fill's path with its paint: a colour, or a pattern's url.
void SvgPageBuilder::WriteFill(const Fill& fill, std::string_view paint) {
  if (!page_open_) BeginPage();
  ClosePath();
  resume_.valid = false;
  EndLabels();
  // Circles and wedges are drawn whole where the canvas is the paper that cut them.
  const bool whole = !fill.cut_by || (canvas_ && *fill.cut_by == *canvas_);
  auto drawn_whole = [whole](const FillCurve& curve) { return whole || !curve.cut; };
  if (fill.ends.size() == 1 && fill.curves.size() == 1 && !fill.curves[0].arc &&
      fill.curves[0].count >= kFewestSharedChords && drawn_whole(fill.curves[0])) {
    FillShape(fill, fill.curves[0], paint);
    if (!options_.sheet) {
      for (const Point& p : fill.points) Include(p.x, p.y, 0);
    }
    if (buffer_.size() >= kBlockBytes) Flush();
    return;
  }
  buffer_ += "<path fill=\"";
  buffer_ += paint;
  if (fill.opacity < 1) {
    buffer_ += "\" fill-opacity=\"";
    AppendNumber(fill.opacity, buffer_);
  }
  if (fill.even_odd) buffer_ += "\" fill-rule=\"evenodd";
  buffer_ += "\" d=\"";
  std::size_t start = 0;
  auto curve = fill.curves.begin();
  for (std::size_t k = 0; k < fill.ends.size(); ++k) {
    const std::uint32_t end = fill.ends[k];
    while (curve != fill.curves.end() && curve->outline < k) ++curve;
    if (curve != fill.curves.end() && curve->outline == k && curve->arc && drawn_whole(*curve)) {
      AppendArcOutline(*curve);
      if (!options_.sheet) {
        for (std::size_t i = start; i < end; ++i) Include(fill.points[i].x, fill.points[i].y, 0);
      }
      start = end;
      if (buffer_.size() >= kBlockBytes) Flush();
      continue;
    }
    // The first point, then each as a step from the one before (from the points as they are
    // written, so that the steps add up to them): one "l" and the numbers, a blank between
    // two where the second has no sign.
    Point last;
    for (std::size_t i = start; i < end; ++i) {
      const Point at = fill.points[i];
      const Point written{std::round(at.x * 100) / 100, std::round(at.y * 100) / 100};
      char point[64];
      char* q = point;
      if (i == start) {
        *q++ = 'M';
        q = WritePoint(at, q);
      } else {
        bool separated = i == start + 1;  // by the "l"
        if (separated) *q++ = 'l';
        for (const double step : {written.x - last.x, written.y - last.y}) {
          char number[kMaxNumberBytes];
          char* number_end = WriteNumber(step, number);
          if (number[0] != '-' && !separated) *q++ = ' ';
          separated = false;
          q = WriteText(std::string_view(number, static_cast<std::size_t>(number_end - number)), q);
        }
      }
      last = written;
      buffer_.append(point, q);
      if (!options_.sheet) Include(at.x, at.y, 0);
    }
    buffer_ += 'Z';
    start = end;
    if (buffer_.size() >= kBlockBytes) Flush();
  }
  buffer_ += "\"/>\n";
  if (buffer_.size() >= kBlockBytes) Flush();
}

void SvgPageBuilder::EndLabels() {
  if (label_group_.empty()) return;
  buffer_ += kLabelGroupEnd;
  label_group_.clear();
  UpdateWholeStrokesDirect();
}

void SvgPageBuilder::ClosePath() {
  if (!path_open_) return;
  buffer_ += "\"/>\n";
  path_open_ = false;
}

void SvgPageBuilder::OnLabelRun(const LabelRun& run) {
  EndRunningOn();
  if (!page_open_) BeginPage();
  ClosePath();
  resume_.valid = false;
  label_text_.clear();
  const std::size_t characters = AppendLabelUtf8(run.text, options_.charset, label_text_, true);
  const double height_units = run.height_cm * kUnitsPerCm;
  const double length_units = static_cast<double>(characters) * 1.5 * run.width_cm * kUnitsPerCm;
  const double font_size = height_units * kFontSizePerCapHeight;
  const double natural_length =
      static_cast<double>(characters) * kMonospaceAdvancePerFontSize * font_size;
  // Text too small to show at two decimals is left out: its sizes would round to zero
  // and its stretch to a number of no meaning.
  if (font_size < 0.005 || length_units < 0.005) return;
  const double stretch = natural_length > 0 ? length_units / natural_length : 1;
  // Runs of one direction, stretch, size and colour share a group that turns, stretches and
  // flips them (the glyphs stand upright on the baseline inside the y-up drawing); each run
  // is placed in it by its origin taken back through that turn and stretch, as written.
  std::string style = "<g transform=\"";
  if (run.angle_deg != 0) {
    style += "rotate(";
    AppendNumber(run.angle_deg, style);
    style += ") ";
  }
  style += "scale(";
  AppendNumber(stretch, style, 4);
  style += " -1)\" font-size=\"";
  AppendNumber(font_size, style);
  style += "\" fill=\"";
  char colour[8];
  style.append(colour, WriteColour(run.colour, colour));
  style += "\">\n";
  if (style != label_group_) {
    EndLabels();
    buffer_ += style;
    label_group_ = std::move(style);
    UpdateWholeStrokesDirect();
  }
  const double turn = std::round(run.angle_deg * 100) / 100 * std::numbers::pi / 180.0;
  const double written_stretch = std::round(stretch * 10000) / 10000;
  const double x = (run.origin.x * std::cos(turn) + run.origin.y * std::sin(turn)) / written_stretch;
  const double y = run.origin.x * std::sin(turn) - run.origin.y * std::cos(turn);
  buffer_ += "<text x=\"";
  if (written_stretch <= 2) {
    AppendNumber(x, buffer_);
  } else {
    AppendFine(x, buffer_);  // a coarse stretch would magnify the rounding
  }
  buffer_ += "\" y=\"";
  AppendNumber(y, buffer_);
  // One character has no spacing for a length to adjust.
  if (characters > 1) {
    buffer_ += "\" textLength=\"";
    AppendNumber(natural_length, buffer_);
  }
  buffer_ += "\">";
  buffer_ += label_text_;
  buffer_ += "</text>\n";

  for (const Point& corner : LabelBoxCorners(run, length_units)) Include(corner.x, corner.y, 0);
  if (buffer_.size() >= kBlockBytes) Flush();
}

// The header of a page; with a `length`, padded with blanks inside the svg start tag to it.
std::string SvgPageBuilder::Header(const PageView& view, std::size_t length) const {
  const int page_number = page_count_ + 1;
  const double width = view.width();
  const double height = view.height();
  std::string header;
  header += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
  AppendNumber(width / kUnitsPerMm, header);
  header += "mm\" height=\"";
  AppendNumber(height / kUnitsPerMm, header);
  header += "mm\" viewBox=\"";
  if (view.rotation_deg == 0) {
    AppendNumber(view.area.x0, header);
    header += ' ';
    AppendNumber(-view.area.y1, header);
  } else {
    header += "0 0";
  }
  header += ' ';
  AppendNumber(width, header);
  header += ' ';
  AppendNumber(height, header);
  header += '"';
  const std::size_t padding_at = header.size();
  header += " xml:space=\"preserve\">\n<desc>hpglview page ";
  header += std::to_string(page_number);
  header += ": 1 plotter unit = 0.025 mm; print at 100 % for true size</desc>\n";
  header += "<g transform=\"";
  if (view.rotation_deg == 0) {
    header += "scale(1 -1)";
  } else {
    const Affine m = view.ToPage();
    const double entries[] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    char separator = '(';
    header += "matrix";
    for (const double v : entries) {
      header += separator;
      AppendNumber(v, header);
      separator = ' ';
    }
    header += ')';
  }
  header +=
      "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
      "font-family=\"monospace\">\n";
  if (header.size() < length) header.insert(padding_at, length - header.size(), ' ');
  return header;
}

void SvgPageBuilder::OnPageEnd() {
  EndRunningOn();
  if (!page_open_) BeginPage();  // a page always has a drawing; this keeps the output whole
  ClosePath();
  EndLabels();
  if (references_open_) buffer_ += "</g>\n";
  references_open_ = false;
  buffer_ += "</g>\n</svg>\n";
  Flush();
  std::string header;
  if (header_size_ > 0) {
    header = Header(PageView{Rect{min_x_ - kMarginUnits, min_y_ - kMarginUnits,
                                  max_x_ + kMarginUnits, max_y_ + kMarginUnits},
                             options_.rotation_deg},
                    header_size_);
    header.resize(header_size_, ' ');  // never longer: each number has its room
  }
  ++page_count_;
  page_open_ = false;
  UpdateWholeStrokesDirect();
  resume_.valid = false;
  empty_ = true;
  chains_.clear();
  shapes_.clear();
  sized_.clear();
  fill_shapes_.clear();
  hatch_patterns_.clear();
  next_id_ = 0;
  group_open_ = 0;
  group_kept_ = {};
  running_on_kept_ = {};
  output_.EndPage(header);
}

void SvgPageBuilder::OnOrientation(bool landscape) { landscape_ = landscape; }

void SvgPageBuilder::OnLinePattern(const LinePattern& pattern) {
  EndRunningOn();
  ClosePath();
  resume_.valid = false;
  pattern_ = pattern;
  UpdateWholeStrokesDirect();
}

void SvgPageBuilder::OnWarning(std::string_view message) {
  if (on_warning_) on_warning_(message);
}

}  // namespace hpglview
