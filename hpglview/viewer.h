// The window's state and picture: which page is shown, turned, zoomed and moved how, and
// what the title says. It knows nothing of the window system; the host feeds it keys,
// wheel steps, drags and the window's size, and shows what Draw paints.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "hpglview/hpglview.h"
#include "hpglview/page_drawing.h"
#include "hpglview/page_layout.h"
#include "hpglview/plot_pages.h"

namespace hpglview {

enum class ViewerKey {
  kNextPage,      // Page Down, Space
  kPreviousPage,  // Page Up, Backspace
  kFirstPage,     // Home
  kLastPage,      // End
  kZoomIn,        // +
  kZoomOut,       // -
  kLeft,          // arrows: move the page, or turn pages when it fits across
  kRight,
  kUp,
  kDown,
  kTurn,  // r: a quarter turn clockwise
  kFit,   // 0
  kQuit,  // q, Escape
};

/// Reads a whole plot into its pages, cut at the edges of the options' paper; the warnings
/// go to `warnings`.
std::vector<PageDrawing> ReadPages(std::string_view plot_bytes, const ViewOptions& options,
                                   std::vector<std::string>* warnings);

class Viewer {
 public:
  Viewer(std::string name, const ViewOptions& options);

  /// New pages (the plot file changed): the page shown stays where it still exists.
  void SetPages(std::unique_ptr<PageSource> pages);
  void SetPages(std::vector<PageDrawing> pages);
  /// The window's inner size in pixels.
  void Resize(int width, int height);
  /// False when the key ends the viewer.
  bool Key(ViewerKey key);
  /// Zooms by wheel steps (up is positive) around the pointer at (x, y).
  void Wheel(int steps, double x, double y);
  /// Moves the page with the pointer.
  void Drag(double dx, double dy);

  /// "NAME - page N of M - Z %"; Z is the size against the page fitted to the window.
  std::string Title() const;
  int page_index() const { return page_; }
  int page_count() const { return pages_ ? pages_->PageCount() : 0; }
  double zoom() const { return zoom_; }

  /// Paints the window: the page on its white sheet, grey around it.
  void Draw(cairo_t* cr) const;
  /// The view of the page shown (area and turn), and its scale in pixels per plotter unit.
  PageView CurrentView() const;
  double Scale() const { return FitScale() * zoom_; }

 private:
  double FitScale() const;
  void Fit();
  void ZoomAround(double factor, double x, double y);
  void Clamp();
  bool WiderThanWindow() const;
  bool TallerThanWindow() const;
  void GoTo(int page);

  std::string name_;
  ViewOptions options_;
  std::unique_ptr<PageSource> pages_;
  int page_ = 0;
  int turn_deg_ = 0;  // on top of --rotate
  int width_ = 1, height_ = 1;
  double zoom_ = 1;
  double left_ = 0, top_ = 0;  // the page's top-left corner in the window, in pixels
};

}  // namespace hpglview
