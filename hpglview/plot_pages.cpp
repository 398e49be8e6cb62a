// A page is found again by reading from the start of the plot and counting page ends, as
// the state of the plotter at a page's start (pens, scaling, label settings) is known only
// by reading what comes before it.
#include "hpglview/plot_pages.h"

#include <utility>

namespace hpglview {
namespace {

constexpr std::size_t kReadBlockBytes = std::size_t{1} << 16;

}  // namespace

RecordedPages::RecordedPages(std::vector<PageDrawing> pages) : pages_(std::move(pages)) {
  for (const PageDrawing& page : pages_) boxes_.push_back(PageBox(page));
}

bool RecordedPages::Landscape(int index) const {
  return pages_[static_cast<std::size_t>(index)].landscape;
}

std::optional<DrawingBox> RecordedPages::Box(int index) const {
  const DrawingBox& box = boxes_[static_cast<std::size_t>(index)];
  if (box.empty()) return std::nullopt;
  return box;
}

void RecordedPages::Draw(int index, PagePainter& painter) {
  ReplayPage(pages_[static_cast<std::size_t>(index)], painter);
}

// The first pass: each page's box and the orientation in force when its drawing began.
class PlotFilePages::Finder : public PlotSink {
 public:
  Finder(std::vector<PageInfo>& pages, const WarningFn& on_warning)
      : pages_(pages), on_warning_(on_warning) {}
  void OnStroke(const Stroke& stroke) override { Begin().box.Add(stroke); }
  void OnLabelRun(const LabelRun& run) override { Begin().box.Add(run); }
  void OnArc(const Arc& arc) override { Begin().box.Add(arc); }
  void OnFill(const Fill& fill) override { Begin().box.Add(fill); }
  void OnOrientation(bool landscape) override { landscape_ = landscape; }
  void OnPageEnd() override {
    Begin();
    begun_ = false;
  }
  void OnWarning(std::string_view message) override {
    if (on_warning_) on_warning_(message);
  }

 private:
  PageInfo& Begin() {
    if (!begun_) {
      pages_.push_back({{}, landscape_});
      begun_ = true;
    }
    return pages_.back();
  }
  std::vector<PageInfo>& pages_;
  const WarningFn& on_warning_;
  bool landscape_ = false;
  bool begun_ = false;
};

// Passes the parts of one page on: into a recording while it stays within its bound, or
// straight to a painter.
class PlotFilePages::Reader : public PlotSink {
 public:
  Reader(int wanted, PageDrawing* recording, std::size_t max_parts, PagePainter* painter)
      : wanted_(wanted), recording_(recording), max_parts_(max_parts), painter_(painter) {}
  void OnStroke(const Stroke& stroke) override { Take(stroke); }
  void OnLabelRun(const LabelRun& run) override { Take(run); }
  void OnArc(const Arc& arc) override { Take(arc); }
  void OnFill(const Fill& fill) override { Take(fill); }
  void OnLinePattern(const LinePattern& pattern) override {
    pattern_ = pattern;
    if (page_ == wanted_ && begun_) TakePattern(pattern);
  }
  void OnPageEnd() override {
    if (page_++ == wanted_) done_ = true;
  }
  void OnWarning(std::string_view) override {}
  bool done() const { return done_ || overflowed_; }
  bool overflowed() const { return overflowed_; }

 private:
  // The page's lines begin with the pattern in force when its drawing begins.
  template <typename Part>
  void Take(const Part& part) {
    if (page_ != wanted_ || done_) return;
    if (!begun_) {
      begun_ = true;
      if (!pattern_.solid()) TakePattern(pattern_);
    }
    if (painter_ != nullptr) return painter_->Add(part);
    if (overflowed_) return;
    if (recording_->size() >= max_parts_) {
      overflowed_ = true;
      *recording_ = {};
      return;
    }
    recording_->Add(part);
  }
  void TakePattern(const LinePattern& pattern) {
    if (painter_ != nullptr) return painter_->SetPattern(pattern);
    if (!overflowed_) recording_->Add(pattern);
  }

  int wanted_;
  PageDrawing* recording_;
  std::size_t max_parts_;
  PagePainter* painter_;
  int page_ = 0;
  LinePattern pattern_;
  bool begun_ = false;  // the wanted page's drawing has begun
  bool done_ = false;
  bool overflowed_ = false;
};

PlotFilePages::PlotFilePages(std::unique_ptr<PlotInput> input, const ViewOptions& options,
                             const WarningFn& on_warning, std::size_t max_held_parts)
    : input_(std::move(input)),
      hard_clip_(SheetRect(options.paper)),
      max_held_parts_(max_held_parts) {
  Finder finder(pages_, on_warning);
  ReadThrough(finder, [] { return false; });
}

void PlotFilePages::ReadThrough(PlotSink& sink, const std::function<bool()>& done) {
  Plotter plotter(sink);
  plotter.SetHardClip(hard_clip_);
  std::vector<char> block(kReadBlockBytes);
  for (std::uint64_t offset = 0; !done();) {
    const std::size_t n = input_->ReadAt(offset, block.data(), block.size());
    if (input_->failed()) return;
    plotter.Feed(std::string_view(block.data(), n));
    offset += n;
    if (n < block.size()) {
      plotter.Finish();
      return;
    }
  }
}

bool PlotFilePages::Landscape(int index) const {
  return pages_[static_cast<std::size_t>(index)].landscape;
}

std::optional<DrawingBox> PlotFilePages::Box(int index) const {
  const DrawingBox& box = pages_[static_cast<std::size_t>(index)].box;
  if (box.empty()) return std::nullopt;
  return box;
}

void PlotFilePages::Draw(int index, PagePainter& painter) {
  if (index != held_index_ && index != too_large_index_) {
    // Read the page into memory, unless it proves too large to hold.
    held_index_ = too_large_index_ = -1;
    held_ = {};
    Reader reader(index, &held_, max_held_parts_, nullptr);
    ReadThrough(reader, [&] { return reader.done(); });
    (reader.overflowed() ? too_large_index_ : held_index_) = index;
  }
  if (held_index_ == index) return ReplayPage(held_, painter);
  // Too large: read again for every picture.
  Reader reader(index, nullptr, 0, &painter);
  ReadThrough(reader, [&] { return reader.done(); });
  painter.Finish();
}

}  // namespace hpglview
