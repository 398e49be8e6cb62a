// Pages drawn with cairo: one PDF document holding every page, a PNG picture per page, and
// the pixels of the viewer's window.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <string>

#include "hpglview/label_text.h"
#include "hpglview/page_drawing.h"
#include "hpglview/page_layout.h"

namespace hpglview {

/// How a page is drawn onto a cairo context.
struct DrawStyle {
  double scale = 1;            // device units per plotter unit
  double min_line_device = 0;  // thinnest line, in device units (a pixel on screens)
  Charset charset = Charset::kAuto;
};

/// Draws the page as `view` shows it: (0, 0) of the context's user space is the shown page's
/// top-left corner; nothing outside the view's area is drawn.
void DrawPage(cairo_t* cr, const PageDrawing& page, const PageView& view, const DrawStyle& style);

/// A PDF document written page by page to an open file, each page at true size.
class PdfDocument {
 public:
  PdfDocument(std::FILE* out, Charset charset);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  /// False when the document can no longer be written (see Error).
  bool AddPage(const PageDrawing& page, const PageView& view);
  /// Completes the document; false when any of it failed to reach the file.
  bool Finish();
  int PageCount() const { return pages_; }
  /// What went wrong, for the message.
  std::string Error() const;

 private:
  std::FILE* out_;
  Charset charset_;
  cairo_surface_t* surface_ = nullptr;
  cairo_status_t status_ = CAIRO_STATUS_SUCCESS;
  bool write_failed_ = false;
  int pages_ = 0;
  friend cairo_status_t WriteToPdfFile(void* closure, const unsigned char* data,
                                       unsigned int length);
};

/// Frees the font caches that drawing text fills (cairo's and fontconfig's), so a leak
/// checker sees only what is really lost; drawing again fills them anew.
void ReleaseDrawingCaches();

/// The pixel size of a page at `dpi`; 0 by 0 when a side would exceed what a picture holds.
struct PixelSize {
  int width = 0;
  int height = 0;
};
PixelSize PagePixels(const PageView& view, double dpi);

/// Writes the page as a PNG picture at `dpi` on white; "" when done, else what went wrong.
std::string WritePng(std::FILE* out, const PageDrawing& page, const PageView& view, double dpi,
                     Charset charset);

}  // namespace hpglview
