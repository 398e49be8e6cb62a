// Strokes of the same colour and width that follow each other are stroked as one path, with
// round pen tips and joins; labels are set in a monospace font stretched to the plotter's
// character pitch, as the SVG pages do.
#include "hpglview/cairo_page.h"

#include <cairo-pdf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "hpglview/svg_page.h"

namespace hpglview {
namespace {

constexpr double kUnitsPerCm = 10 * kUnitsPerMm;
constexpr double kPointsPerUnit = 72.0 / 25.4 / kUnitsPerMm;
constexpr double kFontSizePerCapHeight = 1 / 0.7;
constexpr double kHairlineUnits = 1;
// cairo's image surfaces hold at most this many pixels a side; a picture is also kept
// below 400 MB of memory.
constexpr int kMaxPixels = 32767;
constexpr double kMaxPixelCount = 100e6;

struct Rgb {
  double r, g, b;
};

Rgb ToRgb(Colour colour) {
  return {(colour >> 16 & 0xFF) / 255.0, (colour >> 8 & 0xFF) / 255.0, (colour & 0xFF) / 255.0};
}

void DrawLabel(cairo_t* cr, const PageLabel& label, Charset charset) {
  std::string text;
  const std::size_t characters = AppendLabelUtf8(label.text, charset, text);
  if (characters == 0) return;
  const LabelRun& run = label.run;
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

void DrawFill(cairo_t* cr, const PageFill& f) {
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
  const Rgb c = ToRgb(f.fill.colour);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, f.fill.opacity);
  cairo_set_fill_rule(cr, f.fill.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  cairo_fill(cr);
}

cairo_status_t WriteToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::FILE*>(closure);
  return std::fwrite(data, 1, length, out) == length ? CAIRO_STATUS_SUCCESS
                                                     : CAIRO_STATUS_WRITE_ERROR;
}

}  // namespace

void DrawPage(cairo_t* cr, const PageDrawing& page, const PageView& view, const DrawStyle& style) {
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
  const double min_width = std::max(kHairlineUnits, s > 0 ? style.min_line_device / s : 0);

  std::size_t next_label = 0;
  std::size_t next_arc = 0;
  std::size_t next_pattern = 0;
  std::size_t next_fill = 0;
  LinePattern pattern;
  bool path_open = false;
  Colour path_colour = 0;
  double path_width_mm = 0;
  double path_stretch = 1;  // of an adaptive pattern, for the one line its path holds
  Point path_end;
  auto close_path = [&] {
    if (!path_open) return;
    const Rgb c = ToRgb(path_colour);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_set_line_width(cr, std::max(path_width_mm * kUnitsPerMm, min_width));
    if (pattern.solid()) {
      cairo_set_dash(cr, nullptr, 0, 0);
    } else {
      double dashes[LinePattern::kMaxParts];
      for (std::size_t i = 0; i < pattern.count; ++i) dashes[i] = pattern.parts[i] * path_stretch;
      cairo_set_dash(cr, dashes, pattern.count, 0);
    }
    cairo_stroke(cr);
    path_open = false;
  };
  // Strokes and arcs of one colour, width and pattern that follow each other make one path;
  // with an adaptive pattern each is a path of its own, the pattern fitted to its length.
  auto extend_path = [&](Colour colour, double width_mm, Point from, double line_length) {
    if (path_open && (colour != path_colour || width_mm != path_width_mm || pattern.adaptive)) {
      close_path();
    }
    const bool joined = path_open && from == path_end;
    path_open = true;
    path_colour = colour;
    path_width_mm = width_mm;
    path_stretch = pattern.adaptive ? pattern.StretchFor(line_length) : 1;
    return joined;
  };
  auto add_arc = [&](const Arc& arc) {
    const double length = arc.radius * std::abs(arc.sweep_deg) * std::numbers::pi / 180.0;
    if (!extend_path(arc.colour, arc.width_mm, arc.From(), length)) cairo_new_sub_path(cr);
    const double start = arc.start_deg * std::numbers::pi / 180.0;
    const double end = (arc.start_deg + arc.sweep_deg) * std::numbers::pi / 180.0;
    if (arc.sweep_deg >= 0) {
      cairo_arc(cr, arc.centre.x, arc.centre.y, arc.radius, start, end);
    } else {
      cairo_arc_negative(cr, arc.centre.x, arc.centre.y, arc.radius, start, end);
    }
    path_end = arc.To();
  };
  // Arcs, labels, fills and patterns that come before the stroke with this index, in their order.
  auto others_up_to = [&](std::size_t strokes_drawn) {
    constexpr std::size_t kNone = ~std::size_t{0};
    for (;;) {
      auto due = [&](const auto& items, std::size_t next) {
        return next < items.size() && items[next].strokes_before <= strokes_drawn ? items[next].order
                                                                                 : kNone;
      };
      const std::size_t arc = due(page.arcs, next_arc);
      const std::size_t label = due(page.labels, next_label);
      const std::size_t line = due(page.patterns, next_pattern);
      const std::size_t fill = due(page.fills, next_fill);
      const std::size_t first = std::min({arc, label, line, fill});
      if (first == kNone) return;
      if (first == arc) {
        add_arc(page.arcs[next_arc++].arc);
      } else if (first == label) {
        close_path();
        DrawLabel(cr, page.labels[next_label++], style.charset);
      } else if (first == fill) {
        close_path();
        DrawFill(cr, page.fills[next_fill++]);
      } else {
        close_path();
        pattern = page.patterns[next_pattern++].pattern;
      }
    }
  };
  for (std::size_t i = 0; i < page.strokes.size(); ++i) {
    others_up_to(i);
    const Stroke& stroke = page.strokes[i];
    const double length =
        pattern.adaptive ? std::hypot(stroke.to.x - stroke.from.x, stroke.to.y - stroke.from.y) : 0;
    if (!extend_path(stroke.colour, stroke.width_mm, stroke.from, length)) {
      cairo_move_to(cr, stroke.from.x, stroke.from.y);
    }
    cairo_line_to(cr, stroke.to.x, stroke.to.y);
    path_end = stroke.to;
  }
  others_up_to(page.strokes.size());
  close_path();
  cairo_restore(cr);
}

cairo_status_t WriteToPdfFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* document = static_cast<PdfDocument*>(closure);
  if (WriteToFile(document->out_, data, length) == CAIRO_STATUS_SUCCESS) {
    return CAIRO_STATUS_SUCCESS;
  }
  document->write_failed_ = true;
  return CAIRO_STATUS_WRITE_ERROR;
}

PdfDocument::PdfDocument(std::FILE* out, Charset charset) : out_(out), charset_(charset) {}

PdfDocument::~PdfDocument() {
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

bool PdfDocument::AddPage(const PageDrawing& page, const PageView& view) {
  if (status_ != CAIRO_STATUS_SUCCESS || write_failed_) return false;
  const double width_pt = view.width() * kPointsPerUnit;
  const double height_pt = view.height() * kPointsPerUnit;
  if (surface_ == nullptr) {
    surface_ = cairo_pdf_surface_create_for_stream(WriteToPdfFile, this, width_pt, height_pt);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "hpglview");
  } else {
    cairo_pdf_surface_set_size(surface_, width_pt, height_pt);
  }
  cairo_t* cr = cairo_create(surface_);
  DrawPage(cr, page, view, DrawStyle{kPointsPerUnit, 0, charset_});
  cairo_show_page(cr);
  status_ = cairo_status(cr);
  cairo_destroy(cr);
  if (status_ == CAIRO_STATUS_SUCCESS) status_ = cairo_surface_status(surface_);
  ++pages_;
  return status_ == CAIRO_STATUS_SUCCESS && !write_failed_;
}

bool PdfDocument::Finish() {
  if (surface_ != nullptr) {
    cairo_surface_finish(surface_);
    if (status_ == CAIRO_STATUS_SUCCESS) status_ = cairo_surface_status(surface_);
  }
  return status_ == CAIRO_STATUS_SUCCESS && !write_failed_;
}

std::string PdfDocument::Error() const {
  if (write_failed_) return "write error";
  return cairo_status_to_string(status_);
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

std::string WritePng(std::FILE* out, const PageDrawing& page, const PageView& view, double dpi,
                     Charset charset) {
  const PixelSize size = PagePixels(view, dpi);
  if (size.width == 0) return "the page is too large for a picture at this --dpi";
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.width, size.height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  DrawPage(cr, page, view, DrawStyle{dpi / 25.4 / kUnitsPerMm, 1, charset});
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  if (status == CAIRO_STATUS_SUCCESS) {
    status = cairo_surface_write_to_png_stream(surface, WriteToFile, out);
  }
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_WRITE_ERROR) return "write error";
  return status == CAIRO_STATUS_SUCCESS ? "" : cairo_status_to_string(status);
}

}  // namespace hpglview
