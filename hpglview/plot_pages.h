// The pages a window shows, behind one interface: pages held in memory (for tests and small
// plots made in memory), or the pages of a plot file that are read again when shown.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hpglview/options.h"
#include "hpglview/page_drawing.h"
#include "hpglview/plot_input.h"

namespace hpglview {

class PageSource {
 public:
  virtual ~PageSource() = default;
  virtual int PageCount() const = 0;
  /// The page lies on a sheet on its side (a PCL wrapper asked for it).
  virtual bool Landscape(int index) const = 0;
  /// The box around the page's drawing; nullopt for a page with nothing drawn.
  virtual std::optional<DrawingBox> Box(int index) const = 0;
  /// Hands the page's parts to the painter and finishes it.
  virtual void Draw(int index, PagePainter& painter) = 0;
};

/// Pages recorded whole.
class RecordedPages : public PageSource {
 public:
  explicit RecordedPages(std::vector<PageDrawing> pages);
  int PageCount() const override { return static_cast<int>(pages_.size()); }
  bool Landscape(int index) const override;
  std::optional<DrawingBox> Box(int index) const override;
  void Draw(int index, PagePainter& painter) override;

 private:
  std::vector<PageDrawing> pages_;
  std::vector<DrawingBox> boxes_;
};

/// The pages of a plot file. One pass finds the pages and each one's box and orientation;
/// a page is read again from the file when it is drawn. The page drawn last is kept in
/// memory for the next picture unless it has more than `max_held_parts` parts, so memory
/// follows the page shown and not the file, and never goes past that bound.
class PlotFilePages : public PageSource {
 public:
  using WarningFn = std::function<void(std::string_view message)>;
  static constexpr std::size_t kMaxHeldParts = std::size_t{1} << 19;

  /// Reads the plot once (its warnings go to `on_warning`); failed() tells of a read error.
  PlotFilePages(std::unique_ptr<PlotInput> input, const ViewOptions& options,
                const WarningFn& on_warning, std::size_t max_held_parts = kMaxHeldParts);
  bool failed() const { return input_->failed(); }
  int error() const { return input_->error(); }

  int PageCount() const override { return static_cast<int>(pages_.size()); }
  bool Landscape(int index) const override;
  std::optional<DrawingBox> Box(int index) const override;
  void Draw(int index, PagePainter& painter) override;
  /// The page held in memory, -1 for none.
  int HeldPage() const { return held_index_; }

 private:
  struct PageInfo {
    DrawingBox box;
    bool landscape = false;
  };
  class Finder;
  class Reader;
  void ReadThrough(PlotSink& sink, const std::function<bool()>& done);

  std::unique_ptr<PlotInput> input_;
  std::optional<Rect> hard_clip_;
  std::size_t max_held_parts_;
  std::vector<PageInfo> pages_;
  int held_index_ = -1;
  PageDrawing held_;
  int too_large_index_ = -1;  // a page found too large to hold
};

}  // namespace hpglview
