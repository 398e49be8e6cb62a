// Strokes of the same colour and width that follow each other are stroked as one path, with
// round pen tips and joins; labels are set in a monospace font stretched to the plotter's
// character pitch, as the SVG pages do.
#include "hpglview/cairo_page.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "hpglview/svg_page.h"

namespace hpglview {
namespace {

constexpr double kFontSizePerCapHeight = 1 / 0.7;
constexpr double kHairlineUnits = 1;
// cairo's image surfaces hold at most this many pixels a side; a picture is also kept
// below 400 MB of memory.
constexpr int kMaxPixels = 32767;
constexpr double kMaxPixelCount = 100e6;
// A group is drawn onto a picture the size of the page, which takes about as long as drawing
// this many points of a polygon.
constexpr std::size_t kFewestGroupPoints = 4096;
// The largest picture compared with a copy of itself when a group is painted again.
constexpr std::size_t kMostComparedBytes = std::size_t{64} << 20;
// The most the pictures of groups kept for their slots may take together.
constexpr std::size_t kMostKeptBytes = std::size_t{96} << 20;

}  // namespace

Rgb ToRgb(Colour colour) {
  return {(colour >> 16 & 0xFF) / 255.0, (colour >> 8 & 0xFF) / 255.0, (colour & 0xFF) / 255.0};
}

namespace {

void DrawLabel(cairo_t* cr, const LabelRun& run, Charset charset) {
  std::string text;
  const std::size_t characters = AppendLabelUtf8(run.text, charset, text);
  if (characters == 0) return;
  const double height_units = run.height_cm * kUnitsPerCm;
  const double length_units = static_cast<double>(characters) * 1.5 * run.width_cm * kUnitsPerCm;
  if (height_units <= 0 || length_units <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, run.origin.x, run.origin.y);
  cairo_rotate(cr, run.angle_deg * std::numbers::pi / 180.0);
  cairo_scale(cr, 1, -1);  // glyphs stand upright on the baseline of the y-up drawing
  cairo_set_font_size(cr, height_units * kFontSizePerCapHeight);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  if (extents.x_advance > 0) cairo_scale(cr, length_units / extents.x_advance, 1);
  const Rgb c = ToRgb(run.colour);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_move_to(cr, 0, 0);
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

void DrawFill(cairo_t* cr, const Fill& f) {
  std::size_t start = 0;
  for (const std::uint32_t end : f.ends) {
    for (std::size_t i = start; i < end; ++i) {
      if (i == start) {
        cairo_move_to(cr, f.points[i].x, f.points[i].y);
      } else {
        cairo_line_to(cr, f.points[i].x, f.points[i].y);
      }
    }
    cairo_close_path(cr);
    start = end;
  }
  const Rgb c = ToRgb(f.colour);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, f.opacity);
  cairo_set_fill_rule(cr, f.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::FILE*>(closure);
  return std::fwrite(data, 1, length, out) == length ? CAIRO_STATUS_SUCCESS
                                                     : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

PageDrawer::PageDrawer(cairo_t* cr, const PageView& view, const DrawStyle& style)
    : cr_(cr), style_(style) {
  cairo_save(cr);
  const Affine a = view.ToPage();
  const double s = style.scale;
  cairo_matrix_t m;
  cairo_matrix_init(&m, a.xx * s, a.yx * s, a.xy * s, a.yy * s, a.x0 * s, a.y0 * s);
  cairo_transform(cr, &m);
  cairo_rectangle(cr, view.area.x0, view.area.y0, view.area.width(), view.area.height());
  cairo_clip(cr);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  min_width_ = std::max(kHairlineUnits, s > 0 ? style.min_line_device / s : 0);
  path_.max_patterned_parts = OpenPath::kMaxSolidParts;
}

void PageDrawer::ClosePath() {
  path_.resume.valid = false;
  if (!path_.open) return;
  const Rgb c = ToRgb(path_.colour);
  cairo_set_source_rgb(cr_, c.r, c.g, c.b);
  cairo_set_line_width(cr_, std::max(path_.width_mm * kUnitsPerMm, min_width_));
  using End = LinePattern::End;
  using Join = LinePattern::Join;
  cairo_set_line_cap(cr_, pattern_.end == End::kButt     ? CAIRO_LINE_CAP_BUTT
                          : pattern_.end == End::kSquare ? CAIRO_LINE_CAP_SQUARE
                                                         : CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr_, pattern_.join == Join::kMiter   ? CAIRO_LINE_JOIN_MITER
                           : pattern_.join == Join::kBevel ? CAIRO_LINE_JOIN_BEVEL
                                                           : CAIRO_LINE_JOIN_ROUND);
  cairo_set_miter_limit(cr_, pattern_.miter_limit);
  if (pattern_.solid()) {
    cairo_set_dash(cr_, nullptr, 0, 0);
  } else {
    double dashes[LinePattern::kMaxParts];
    for (std::size_t i = 0; i < pattern_.count; ++i) dashes[i] = pattern_.parts[i] * path_.stretch;
    cairo_set_dash(cr_, dashes, pattern_.count, path_.offset);
  }
  cairo_stroke(cr_);
  path_.open = false;
}

bool PageDrawer::Extend(Colour colour, double width_mm, Point from, double line_length) {
  if (path_.Ends(colour, width_mm, pattern_, from)) {
    const OpenPath::Resume leaves = path_.Leaves(pattern_);
    ClosePath();
    path_.resume = leaves;
  }
  return path_.Continue(colour, width_mm, from, pattern_, line_length);
}

void PageDrawer::Add(const Stroke& stroke) {
  if (finished_) return;
  ++drawn_;
  if (!Extend(stroke.colour, stroke.width_mm, stroke.from, LineLength(stroke))) {
    cairo_move_to(cr_, stroke.from.x, stroke.from.y);
  }
  cairo_line_to(cr_, stroke.to.x, stroke.to.y);
  path_.end = stroke.to;
}

void PageDrawer::Add(const Arc& arc) {
  if (finished_) return;
  ++drawn_;
  if (!Extend(arc.colour, arc.width_mm, arc.From(), LineLength(arc))) cairo_new_sub_path(cr_);
  const double start = arc.start_deg * std::numbers::pi / 180.0;
  const double end = (arc.start_deg + arc.sweep_deg) * std::numbers::pi / 180.0;
  if (arc.sweep_deg >= 0) {
    cairo_arc(cr_, arc.centre.x, arc.centre.y, arc.radius, start, end);
  } else {
    cairo_arc_negative(cr_, arc.centre.x, arc.centre.y, arc.radius, start, end);
  }
  path_.end = arc.To();
}

void PageDrawer::Add(const LabelRun& run) {
  if (finished_) return;
  ++drawn_;
  ClosePath();
  DrawLabel(cr_, run, style_.charset);
}

void PageDrawer::Add(const Fill& fill) {
  if (finished_) return;
  ++drawn_;
  ClosePath();
  DrawFill(cr_, fill);
}

void PageDrawer::SetPattern(const LinePattern& pattern) {
  ClosePath();
  pattern_ = pattern;
}

bool PageDrawer::BeginGroup(std::size_t points, int slot, bool again) {
  if (finished_ || group_open_ || !again || points < kFewestGroupPoints || slot < 0 ||
      slot >= static_cast<int>(kept_.size())) {
    return false;
  }
  ClosePath();
  slot_ = slot;
  cairo_push_group(cr_);
  group_open_ = true;
  return true;
}

void PageDrawer::EndGroup() { PopGroup(); }

// The group drawn so far becomes the one kept under its slot, and is painted. Each slot keeps
// its own while the pictures held stay small; past that only the one drawn last is kept.
void PageDrawer::PopGroup() {
  if (!group_open_) return;
  const auto slot = static_cast<std::size_t>(slot_);
  kept_resume_[slot] = path_.Leaves(pattern_);
  ClosePath();
  group_open_ = false;
  if (kept_[slot] != nullptr) cairo_pattern_destroy(kept_[slot]);
  kept_[slot] = cairo_pop_group(cr_);
  cairo_surface_t* target = cairo_get_target(cr_);
  const bool small = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE &&
                     static_cast<std::size_t>(cairo_image_surface_get_stride(target)) *
                             static_cast<std::size_t>(cairo_image_surface_get_height(target)) * kept_.size() <=
                         kMostKeptBytes;
  if (!small) {
    for (std::size_t other = 0; other < kept_.size(); ++other) {
      if (other == slot || kept_[other] == nullptr) continue;
      cairo_pattern_destroy(kept_[other]);
      kept_[other] = nullptr;
    }
  }
  cairo_set_source(cr_, kept_[slot]);
  cairo_paint(cr_);
  ++drawn_;
  path_.resume = kept_resume_[slot];
}

// Painting the same group over the page again and again settles: once a paint changes no
// pixel, no later one can (what a paint makes of a pixel depends on that pixel and the
// group's alone), so the repeats after it are left out until something else changes the
// page. A picture in memory is compared with a copy of itself, where that copy is not too
// large.
bool PageDrawer::Repeat(int slot) {
  if (finished_ || slot < 0 || slot >= static_cast<int>(kept_.size())) return false;
  const auto s = static_cast<std::size_t>(slot);
  if (kept_[s] == nullptr) return false;
  ClosePath();
  path_.resume = kept_resume_[s];
  if (settled_[s] == drawn_) return true;
  cairo_surface_t* target = cairo_get_target(cr_);
  const bool image = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE;
  const std::size_t bytes =
      image ? static_cast<std::size_t>(cairo_image_surface_get_stride(target)) *
                  static_cast<std::size_t>(cairo_image_surface_get_height(target))
            : 0;
  const bool compare = image && bytes <= kMostComparedBytes;
  const unsigned char* data = nullptr;
  if (compare) {
    cairo_surface_flush(target);
    data = cairo_image_surface_get_data(target);
    before_.assign(data, data + bytes);
  }
  cairo_set_source(cr_, kept_[s]);
  cairo_paint(cr_);
  if (compare) cairo_surface_flush(target);
  if (compare && std::memcmp(before_.data(), data, bytes) == 0) {
    settled_[s] = drawn_;
  } else {
    ++drawn_;
  }
  return true;
}

void PageDrawer::Close() {
  if (finished_) return;
  PopGroup();
  for (cairo_pattern_t*& kept : kept_) {
    if (kept != nullptr) cairo_pattern_destroy(kept);
    kept = nullptr;
  }
  ClosePath();
  cairo_restore(cr_);
  finished_ = true;
}

void DrawPage(cairo_t* cr, const PageDrawing& page, const PageView& view, const DrawStyle& style) {
  PageDrawer drawer(cr, view, style);
  ReplayPage(page, drawer);
}

void ReleaseDrawingCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

PixelSize PagePixels(const PageView& view, double dpi) {
  const double per_unit = dpi / 25.4 / kUnitsPerMm;
  const double w = std::ceil(view.width() * per_unit - 1e-9);
  const double h = std::ceil(view.height() * per_unit - 1e-9);
  if (!(w >= 1 && h >= 1 && w <= kMaxPixels && h <= kMaxPixels && w * h <= kMaxPixelCount)) {
    return {};
  }
  return {static_cast<int>(w), static_cast<int>(h)};
}

PngPicture::~PngPicture() { Release(); }

void PngPicture::Release() {
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  cr_ = nullptr;
  surface_ = nullptr;
}

std::string PngPicture::Begin(const PageView& view, double dpi) {
  Release();
  const PixelSize size = PagePixels(view, dpi);
  if (size.width == 0) return "the page is too large for a picture at this --dpi";
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
  cr_ = cairo_create(surface_);
  const cairo_status_t status = cairo_status(cr_);
  if (status != CAIRO_STATUS_SUCCESS) {
    Release();
    return cairo_status_to_string(status);
  }
  cairo_set_source_rgb(cr_, 1, 1, 1);
  cairo_paint(cr_);
  per_unit_ = dpi / 25.4 / kUnitsPerMm;
  return "";
}

namespace {

// Whether every pixel of the picture is a grey (red, green and blue alike).
bool AllGrey(cairo_surface_t* surface) {
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    const unsigned char* row = data + y * stride;
    std::uint32_t differs = 0;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row + std::ptrdiff_t{x} * 4, 4);
      differs |= (pixel & 0xFFFFFF) ^ (pixel & 0xFF) * 0x010101u;
    }
    if (differs != 0) return false;
  }
  return true;
}

// A picture of greys only as a grey one, each pixel one byte: its blue byte. The grey rows
// are written over the start of the picture's own memory (each byte lands before the pixel
// it comes from is passed), so the picture is spent, unless this gives null: then nothing
// was changed.
cairo_surface_t* SpendAsGrey(cairo_surface_t* surface) {
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  const std::ptrdiff_t stride = cairo_image_surface_get_stride(surface);
  const int grey_stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  // cairo writes an alpha-only picture as a grey PNG of its bytes.
  cairo_surface_t* grey =
      cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, width, height, grey_stride);
  if (cairo_surface_status(grey) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(grey);
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    const unsigned char* from = data + y * stride;
    unsigned char* to = data + std::ptrdiff_t{y} * grey_stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, from + std::ptrdiff_t{x} * 4, 4);
      to[x] = static_cast<unsigned char>(pixel & 0xFF);
    }
  }
  cairo_surface_mark_dirty(grey);
  return grey;
}

}  // namespace

std::string PngPicture::Write(std::FILE* out) {
  if (cr_ == nullptr) return cairo_status_to_string(CAIRO_STATUS_NULL_POINTER);
  cairo_status_t status = cairo_status(cr_);
  if (status == CAIRO_STATUS_SUCCESS) {
    // A page of greys (a plot in black) is written as a grey PNG: the same pixels, a third
    // of the bytes to compress, and a smaller file.
    cairo_surface_flush(surface_);
    cairo_surface_t* grey = AllGrey(surface_) ? SpendAsGrey(surface_) : nullptr;
    status = cairo_surface_write_to_png_stream(grey != nullptr ? grey : surface_, WriteToFile, out);
    if (grey != nullptr) cairo_surface_destroy(grey);
  }
  Release();
  if (status == CAIRO_STATUS_WRITE_ERROR) return "write error";
  return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

}  // namespace hpglview
