// Pages drawn with cairo: a PNG picture per page, and the pixels of the viewer's window.
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "hpglview/label_text.h"
#include "hpglview/page_drawing.h"
#include "hpglview/page_layout.h"

namespace hpglview {

/// A pen's colour, each channel 0..1.
struct Rgb {
  double r, g, b;
};
Rgb ToRgb(Colour colour);

/// How a page is drawn onto a cairo context.
struct DrawStyle {
  double scale = 1;            // device units per plotter unit
  double min_line_device = 0;  // thinnest line, in device units (a pixel on screens)
  Charset charset = Charset::kAuto;
};

/// Draws a page onto a cairo context as `view` shows it: (0, 0) of the context's user space
/// is the shown page's top-left corner; nothing outside the view's area is drawn. Finish
/// gives the context back as it was.
class PageDrawer : public PagePainter {
 public:
  PageDrawer(cairo_t* cr, const PageView& view, const DrawStyle& style);
  ~PageDrawer() override { Close(); }
  PageDrawer(const PageDrawer&) = delete;
  PageDrawer& operator=(const PageDrawer&) = delete;

  void Add(const Stroke& stroke) override;
  void Add(const Arc& arc) override;
  void Add(const LabelRun& run) override;
  void Add(const Fill& fill) override;
  void SetPattern(const LinePattern& pattern) override;
  /// A large buffer drawn again is drawn onto a picture of its own, which is then painted as
  /// often as it is drawn; a small one is cheaper to draw again.
  bool BeginGroup(std::size_t points, int slot, bool again) override;
  void EndGroup() override;
  bool Repeat(int slot) override;
  void Finish() override { Close(); }

 private:
  void Close();
  void PopGroup();
  bool Extend(Colour colour, double width_mm, Point from, double line_length);
  void ClosePath();

  cairo_t* cr_;
  DrawStyle style_;
  double min_width_;
  bool finished_ = false;
  OpenPath path_;
  LinePattern pattern_;
  bool group_open_ = false;
  int slot_ = 0;  // of the group being drawn
  // The groups kept, by slot, and where they leave a fixed pattern.
  std::array<cairo_pattern_t*, 3> kept_{};
  std::array<OpenPath::Resume, 3> kept_resume_{};
  // Changes to the page (things drawn, groups painted), and how many there had been when a
  // paint of each kept group last changed nothing (-1: none such).
  std::int64_t drawn_ = 0;
  std::array<std::int64_t, 3> settled_{-1, -1, -1};
  std::vector<unsigned char> before_;  // the picture as it was before a paint
};

/// Draws a recorded page with a PageDrawer.
void DrawPage(cairo_t* cr, const PageDrawing& page, const PageView& view, const DrawStyle& style);

/// Frees the font caches that drawing text fills (cairo's and fontconfig's), so a leak
/// checker sees only what is really lost; drawing again fills them anew.
void ReleaseDrawingCaches();

/// The pixel size of a page at `dpi`; 0 by 0 when a side would exceed what a picture holds.
struct PixelSize {
  int width = 0;
  int height = 0;
};
PixelSize PagePixels(const PageView& view, double dpi);

/// One page as a picture at a resolution, white until drawn on, written out as PNG.
class PngPicture {
 public:
  PngPicture() = default;
  ~PngPicture();
  PngPicture(const PngPicture&) = delete;
  PngPicture& operator=(const PngPicture&) = delete;

  /// Makes the white picture of the view at `dpi`; "" when done, else what went wrong.
  std::string Begin(const PageView& view, double dpi);
  /// The context to draw on (null before Begin succeeded) and the style that fits it.
  cairo_t* context() const { return cr_; }
  DrawStyle Style(Charset charset) const { return {per_unit_, 1, charset}; }
  /// Writes the picture and lets it go; "" when done, else what went wrong.
  std::string Write(std::FILE* out);

 private:
  void Release();

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  double per_unit_ = 0;
};

}  // namespace hpglview
