// Zoom is a factor on the scale that fits the page into the window; the page's corner is
// kept where the user put it, within limits that keep a page larger than the window
// covering it and centre a page smaller than the window.
#include "hpglview/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "hpglview/cairo_page.h"
#include "hpglview/plotter.h"

namespace hpglview {
namespace {

// Turns plot bytes into recorded pages and keeps the page index, turn, zoom and corner that place
// one page in the window. Keys, wheel steps, drags, new sizes and new pages change that state, and
// each change of it ends in Clamp, which brings the corner back within its limits. View and scale
// are not stored but worked out from the state on each call, so Clamp has to run after the change.
// Draw and Title only read.
constexpr double kZoomStep = 1.25;
constexpr double kMinZoom = 0.1;
constexpr double kMaxZoom = 100;
// A page fitted to the window keeps this many pixels free around it.
constexpr double kFitBorderPixels = 8;
// Arrow keys move the page by this part of the window.
constexpr double kArrowStep = 0.1;
constexpr double kFitMarginUnits = kUnitsPerMm;

}  // namespace

std::vector<PageDrawing> ReadPages(std::string_view plot_bytes, const ViewOptions& options,
                                   std::vector<std::string>* warnings) {
  std::vector<PageDrawing> pages;
  PageRecorder recorder([&](PageDrawing& page) { pages.push_back(std::move(page)); },
                        [&](std::string_view message) {
                          if (warnings != nullptr) warnings->emplace_back(message);
                        });
  Plotter plotter(recorder);
  // Set before Feed so that it cuts the strokes from the first on: on A4, a line drawn to x =
  // 20000 ends at 8160.
  plotter.SetHardClip(SheetRect(options.paper));
  plotter.Feed(plot_bytes);
  plotter.Finish();
  return pages;
}

Viewer::Viewer(std::string name, const ViewOptions& options)
    : name_(std::move(name)), options_(options) {}

void Viewer::SetPages(std::vector<PageDrawing> pages) {
  SetPages(std::make_unique<RecordedPages>(std::move(pages)));
}

void Viewer::SetPages(std::unique_ptr<PageSource> pages) {
  pages_ = std::move(pages);
  // The inner max keeps the upper bound from falling to -1 when there are no pages. With page 2
  // shown and one page left, the index becomes 0.
  page_ = std::clamp(page_, 0, std::max(page_count() - 1, 0));
  Clamp();
}

void Viewer::Resize(int width, int height) {
  // Exactly 1 means fitted; the comparison can be exact because Fit stores 1 and ZoomAround snaps
  // to it.
  const bool fitted = zoom_ == 1;
  width_ = std::max(width, 1);
  height_ = std::max(height, 1);
  if (fitted) {
    Fit();
  } else {
    Clamp();
  }
}

PageView Viewer::CurrentView() const {
  PageView view;
  view.rotation_deg = (options_.rotation_deg + turn_deg_) % 360;
  const bool shown = page_ < page_count();
  std::optional<DrawingBox> box;
  if (const std::optional<Rect> sheet = SheetRect(options_.paper)) {
    // `shown` is tested first because `pages_` may still be null, which counts as no pages.
    view.area = Oriented(*sheet, shown && pages_->Landscape(page_));
  } else if (shown && (box = pages_->Box(page_))) {
    view.area = box->WithMargin(kFitMarginUnits);
  } else {
    // With neither a sheet nor a box, A4 still gives FitScale a size to divide by.
    view.area = *SheetRect(Paper::kA4);
  }
  return view;
}

double Viewer::FitScale() const {
  const PageView view = CurrentView();
  // A 436 by 610 window leaves 420 by 594 pixels, so A4 at 8400 by 11880 units gets 0.05 pixels
  // per unit. The floor of 1 keeps the scale positive in tiny windows.
  const double free_width = std::max(width_ - 2 * kFitBorderPixels, 1.0);
  const double free_height = std::max(height_ - 2 * kFitBorderPixels, 1.0);
  return std::min(free_width / view.width(), free_height / view.height());
}

bool Viewer::WiderThanWindow() const { return CurrentView().width() * Scale() > width_; }
bool Viewer::TallerThanWindow() const { return CurrentView().height() * Scale() > height_; }

void Viewer::Fit() {
  zoom_ = 1;
  left_ = top_ = -1e300;  // Clamp centres the page
  Clamp();
}

void Viewer::Clamp() {
  const PageView view = CurrentView();
  const double w = view.width() * Scale();
  const double h = view.height() * Scale();
  // At zoom 1.5625 that sheet is 656.25 pixels wide, so in 436 pixels the corner may lie from
  // -220.25 to 0.
  left_ = w <= width_ ? (width_ - w) / 2 : std::clamp(left_, width_ - w, 0.0);
  top_ = h <= height_ ? (height_ - h) / 2 : std::clamp(top_, height_ - h, 0.0);
}

void Viewer::ZoomAround(double factor, double x, double y) {
  const double old_scale = Scale();
  zoom_ = std::clamp(zoom_ * factor, kMinZoom, kMaxZoom);
  // Steps in and out may miss 1 by a rounding error, and Resize and GoTo would then no longer
  // treat the page as fitted.
  if (std::abs(zoom_ - 1) < 1e-9) zoom_ = 1;
  const double ratio = Scale() / old_scale;
  // Keeps the point under (x, y) in place: with x = 218, a corner at 8 and ratio 1.25, the corner
  // moves to -44.5. Clamp may still shift it.
  left_ = x - (x - left_) * ratio;
  top_ = y - (y - top_) * ratio;
  Clamp();
}

void Viewer::GoTo(int page) {
  if (page_count() == 0) return;
  page = std::clamp(page, 0, page_count() - 1);
  // Next on the last page thus leaves a zoomed page where it was instead of jumping to its top.
  if (page == page_) return;
  page_ = page;
  if (zoom_ == 1) {
    Fit();
  } else {
    top_ = 0;  // a new page starts at its top
    Clamp();
  }
}

bool Viewer::Key(ViewerKey key) {
  const double step_x = kArrowStep * width_;
  const double step_y = kArrowStep * height_;
  switch (key) {
    case ViewerKey::kNextPage:
      GoTo(page_ + 1);
      break;
    case ViewerKey::kPreviousPage:
      GoTo(page_ - 1);
      break;
    case ViewerKey::kFirstPage:
      GoTo(0);
      break;
    case ViewerKey::kLastPage:
      GoTo(page_count() - 1);
      break;
    case ViewerKey::kZoomIn:
      ZoomAround(kZoomStep, width_ / 2.0, height_ / 2.0);
      break;
    case ViewerKey::kZoomOut:
      ZoomAround(1 / kZoomStep, width_ / 2.0, height_ / 2.0);
      break;
    case ViewerKey::kLeft:
      if (WiderThanWindow()) {
        Drag(step_x, 0);
      } else {
        GoTo(page_ - 1);
      }
      break;
    case ViewerKey::kRight:
      if (WiderThanWindow()) {
        Drag(-step_x, 0);
      } else {
        GoTo(page_ + 1);
      }
      break;
    case ViewerKey::kUp:
      Drag(0, step_y);
      break;
    case ViewerKey::kDown:
      Drag(0, -step_y);
      break;
    case ViewerKey::kTurn:
      // The turn applies to all pages and swaps the sheet's sides, so the old zoom and corner are
      // given up for a new fit.
      turn_deg_ = (turn_deg_ + 90) % 360;
      Fit();
      break;
    case ViewerKey::kFit:
      Fit();
      break;
    case ViewerKey::kQuit:
      return false;
  }
  return true;
}

void Viewer::Wheel(int steps, double x, double y) {
  ZoomAround(std::pow(kZoomStep, steps), x, y);
}

void Viewer::Drag(double dx, double dy) {
  left_ += dx;
  top_ += dy;
  Clamp();
}

std::string Viewer::Title() const {
  if (page_count() == 0) return name_ + " - nothing is drawn";
  char zoom[32];
  std::snprintf(zoom, sizeof zoom, "%.0f %%", zoom_ * 100);
  return name_ + " - page " + std::to_string(page_ + 1) + " of " + std::to_string(page_count()) +
         " - " + zoom;
}

void Viewer::Draw(cairo_t* cr) const {
  cairo_save(cr);
  cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
  cairo_paint(cr);
  const PageView view = CurrentView();
  const double scale = Scale();
  cairo_rectangle(cr, left_, top_, view.width() * scale, view.height() * scale);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
  if (page_ < page_count()) {
    // The sheet was filled in window coordinates; only the drawing starts from the page's corner.
    cairo_translate(cr, left_, top_);
    PageDrawer drawer(cr, view, DrawStyle{scale, 1, options_.charset});
    pages_->Draw(page_, drawer);
  }
  cairo_restore(cr);
}

}  // namespace hpglview
