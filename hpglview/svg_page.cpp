// SVG output of one page: the drawing goes into a body as it arrives; the header, whose
// canvas depends on everything drawn, is put in front when the page ends.
#include "hpglview/svg_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>


namespace hpglview {
namespace {

constexpr std::array<std::string_view, 8> kPenColours = {
    "#000000", "#ff0000", "#008000", "#0000ff", "#ff00ff", "#00ffff", "#e0a000", "#808080"};
// Margin around the drawing, in plotter units (1 mm).
constexpr double kMarginUnits = kUnitsPerMm;
// A character's capital height is about 0.7 of the font size in common fonts, and a
// monospace font advances 0.6 of its size per character. The plotter's characters are
// wider: each takes a cell of 1.5 character widths, so the text is stretched along its
// baseline to that pitch (and its length fixed to it for renderers that honour textLength).
constexpr double kFontSizePerCapHeight = 1 / 0.7;
constexpr double kMonospaceAdvancePerFontSize = 0.6;
constexpr double kUnitsPerCm = 10 * kUnitsPerMm;
// The thinnest line a plotter draws when asked for width 0.
constexpr double kHairlineUnits = 1;

double StrokeWidthUnits(double width_mm) {
  return std::max(width_mm * kUnitsPerMm, kHairlineUnits);
}

void AppendPoint(Point p, std::string& out) {
  AppendNumber(p.x, out);
  out += ' ';
  AppendNumber(p.y, out);
}

}  // namespace

std::string_view PenColour(int pen) {
  if (pen < 1) pen = 1;
  return kPenColours[static_cast<std::size_t>(pen - 1) % kPenColours.size()];
}

void AppendNumber(double value, std::string& out, int decimals) {
  const double scale = decimals >= 4 ? 10000 : 100;
  double rounded = std::round(value * scale) / scale;  // halves away from zero
  if (rounded == 0) rounded = 0;                       // never "-0"
  char buffer[40];
  std::to_chars_result result{};
  if (rounded == std::floor(rounded)) {
    result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded));
  } else {
    result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed,
                           decimals >= 4 ? 4 : 2);
    while (result.ptr[-1] == '0') --result.ptr;
  }
  out.append(buffer, result.ptr);
}

SvgPageBuilder::SvgPageBuilder(PageFn on_page, WarningFn on_warning, SvgPageOptions options)
    : on_page_(std::move(on_page)), on_warning_(std::move(on_warning)), options_(options) {}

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

void SvgPageBuilder::OnStroke(const Stroke& stroke) {
  if (!path_open_ || stroke.pen != path_pen_ || stroke.width_mm != path_width_mm_) {
    ClosePath();
    body_ += "<path stroke=\"";
    body_ += PenColour(stroke.pen);
    body_ += "\" stroke-width=\"";
    AppendNumber(StrokeWidthUnits(stroke.width_mm), body_);
    body_ += "\" d=\"";
    path_open_ = true;
    path_pen_ = stroke.pen;
    path_width_mm_ = stroke.width_mm;
    path_end_ = {std::nan(""), 0};  // the first stroke always starts with a move
  }
  if (!(stroke.from == path_end_)) {
    body_ += 'M';
    AppendPoint(stroke.from, body_);
  }
  body_ += 'L';
  AppendPoint(stroke.to, body_);
  path_end_ = stroke.to;
  const double half_width = StrokeWidthUnits(stroke.width_mm) / 2;
  Include(stroke.from.x, stroke.from.y, half_width);
  Include(stroke.to.x, stroke.to.y, half_width);
}

void SvgPageBuilder::ClosePath() {
  if (!path_open_) return;
  body_ += "\"/>\n";
  path_open_ = false;
}

void SvgPageBuilder::OnLabelRun(const LabelRun& run) {
  ClosePath();
  label_text_.clear();
  const std::size_t characters = AppendLabelUtf8(run.text, options_.charset, label_text_, true);
  const double height_units = run.height_cm * kUnitsPerCm;
  const double length_units = static_cast<double>(characters) * 1.5 * run.width_cm * kUnitsPerCm;
  const double font_size = height_units * kFontSizePerCapHeight;
  const double natural_length =
      static_cast<double>(characters) * kMonospaceAdvancePerFontSize * font_size;
  const double stretch = natural_length > 0 ? length_units / natural_length : 1;
  // The glyphs stand upright on the baseline inside the y-up drawing, hence the flip.
  body_ += "<text transform=\"translate(";
  AppendPoint(run.origin, body_);
  body_ += ") rotate(";
  AppendNumber(run.angle_deg, body_);
  body_ += ") scale(";
  AppendNumber(stretch, body_, 4);
  body_ += " -1)\" font-size=\"";
  AppendNumber(font_size, body_);
  if (natural_length > 0) {
    body_ += "\" textLength=\"";
    AppendNumber(natural_length, body_);
  }
  body_ += "\" fill=\"";
  body_ += PenColour(run.pen);
  body_ += "\">";
  body_ += label_text_;
  body_ += "</text>\n";

  // The label's box: along the baseline, up to the capitals and a little below for descenders.
  const double a = run.angle_deg * std::numbers::pi / 180.0;
  const Point along{length_units * std::cos(a), length_units * std::sin(a)};
  const Point up{-height_units * std::sin(a), height_units * std::cos(a)};
  for (const double u : {0.0, 1.0}) {
    for (const double v : {-0.3, 1.0}) {
      Include(run.origin.x + u * along.x + v * up.x, run.origin.y + u * along.y + v * up.y, 0);
    }
  }
}

void SvgPageBuilder::OnPageEnd() {
  ClosePath();
  ++page_count_;
  const PageView view{options_.sheet.value_or(Rect{min_x_ - kMarginUnits, min_y_ - kMarginUnits,
                                                   max_x_ + kMarginUnits, max_y_ + kMarginUnits}),
                      options_.rotation_deg};
  const double width = view.width();
  const double height = view.height();

  page_.clear();
  page_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  page_ += "<!-- Page ";
  page_ += std::to_string(page_count_);
  page_ +=
      " of an HP-GL plot, drawn by hpglview. Scale: 1 plotter unit = 0.025 mm; "
      "width and height are in mm, so printing at 100 % gives true size. -->\n";
  page_ += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  AppendNumber(width / kUnitsPerMm, page_);
  page_ += "mm\" height=\"";
  AppendNumber(height / kUnitsPerMm, page_);
  page_ += "mm\" viewBox=\"";
  if (view.rotation_deg == 0) {
    AppendNumber(view.area.x0, page_);
    page_ += ' ';
    AppendNumber(-view.area.y1, page_);
  } else {
    page_ += "0 0";
  }
  page_ += ' ';
  AppendNumber(width, page_);
  page_ += ' ';
  AppendNumber(height, page_);
  page_ += "\" xml:space=\"preserve\">\n<title>Page ";
  page_ += std::to_string(page_count_);
  page_ +=
      "</title>\n<desc>Scale 1 plotter unit = 0.025 mm (print at 100 % for true size)</desc>\n";
  page_ += "<g transform=\"";
  if (view.rotation_deg == 0) {
    page_ += "scale(1 -1)";
  } else {
    const Affine m = view.ToPage();
    const double entries[] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    char separator = '(';
    page_ += "matrix";
    for (const double v : entries) {
      page_ += separator;
      AppendNumber(v, page_);
      separator = ' ';
    }
    page_ += ')';
  }
  page_ +=
      "\" fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\" "
      "font-family=\"monospace\">\n";
  page_ += body_;
  page_ += "</g>\n</svg>\n";
  body_.clear();
  empty_ = true;
  on_page_(page_count_, page_);
}

void SvgPageBuilder::OnWarning(std::string_view message) {
  if (on_warning_) on_warning_(message);
}

}  // namespace hpglview
