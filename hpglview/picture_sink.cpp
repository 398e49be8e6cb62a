// The look-ahead reads small blocks, so the boxes it holds for pages not yet drawn are
// those that end within one block.
#include "hpglview/picture_sink.h"

#include <utility>

namespace hpglview {
namespace {

constexpr std::size_t kLookAheadBlockBytes = std::size_t{1} << 16;

}  // namespace

PageBoxes::PageBoxes(PlotInput& input, std::optional<Rect> hard_clip)
    : input_(input), plotter_(*this), block_(kLookAheadBlockBytes) {
  plotter_.SetHardClip(hard_clip);
}

void PageBoxes::OnPageEnd() {
  done_.push_back(box_);
  box_ = {};
}

std::optional<DrawingBox> PageBoxes::Box(int index) {
  while (first_ < index && !done_.empty()) {
    done_.pop_front();
    ++first_;
  }
  while (first_ + static_cast<int>(done_.size()) <= index && !finished_) {
    const std::size_t n = input_.ReadAt(offset_, block_.data(), block_.size());
    if (input_.failed()) {
      finished_ = true;
      break;
    }
    plotter_.Feed(std::string_view(block_.data(), n));
    offset_ += n;
    if (n < block_.size()) {
      plotter_.Finish();
      finished_ = true;
    }
    while (first_ < index && !done_.empty()) {
      done_.pop_front();
      ++first_;
    }
  }
  if (index < first_ || index - first_ >= static_cast<int>(done_.size())) return std::nullopt;
  return done_[static_cast<std::size_t>(index - first_)];
}

PictureSink::PictureSink(PictureTarget& target, ViewFn view_of, WarningFn on_warning)
    : target_(target), view_of_(std::move(view_of)), on_warning_(std::move(on_warning)) {}

// A page lies as the orientation in force when its drawing begins says, and its lines begin
// with the pattern in force then.
void PictureSink::Begin() {
  if (begun_) return;
  begun_ = true;
  painter_ = target_.BeginPage(page_count_ + 1, view_of_(page_count_, landscape_));
  if (painter_ != nullptr && !pattern_.solid()) painter_->SetPattern(pattern_);
}

void PictureSink::OnLinePattern(const LinePattern& pattern) {
  pattern_ = pattern;
  if (begun_ && painter_ != nullptr) painter_->SetPattern(pattern);
}

void PictureSink::OnStroke(const Stroke& stroke) {
  Begin();
  if (painter_ != nullptr) painter_->Add(stroke);
}

void PictureSink::OnLabelRun(const LabelRun& run) {
  Begin();
  if (painter_ != nullptr) painter_->Add(run);
}

void PictureSink::OnArc(const Arc& arc) {
  Begin();
  if (painter_ != nullptr) painter_->Add(arc);
}

void PictureSink::OnFill(const Fill& fill) {
  Begin();
  if (painter_ != nullptr) painter_->Add(fill);
}

// Only a page already begun: a group may draw nothing.
bool PictureSink::OnGroupBegin(std::size_t points, int slot, bool again) {
  return begun_ && painter_ != nullptr && painter_->BeginGroup(points, slot, again);
}

void PictureSink::OnGroupEnd() {
  if (painter_ != nullptr) painter_->EndGroup();
}

bool PictureSink::OnRepeat(int slot) {
  // A page left undrawn takes any drawing without drawing it.
  return painter_ == nullptr || painter_->Repeat(slot);
}

bool PictureSink::OnGroupBeginRunningOn(std::size_t points, int slot) {
  return begun_ && painter_ != nullptr && painter_->BeginGroupRunningOn(points, slot);
}

bool PictureSink::OnRepeatRunningOn(int slot) { return painter_ == nullptr || painter_->RepeatRunningOn(slot); }

bool PictureSink::OnChords(const Chords& chords) {
  Begin();
  return painter_ != nullptr && painter_->AddChords(chords);
}

// A page left undrawn takes hatching without drawing it.
bool PictureSink::OnHatch(const Hatching& hatching) {
  Begin();
  return painter_ == nullptr || painter_->AddHatch(hatching);
}

void PictureSink::OnPageEnd() {
  Begin();
  ++page_count_;
  begun_ = false;
  if (painter_ == nullptr) return;
  painter_->Finish();
  painter_ = nullptr;
  target_.EndPage(page_count_);
}

void PictureSink::OnWarning(std::string_view message) {
  if (on_warning_) on_warning_(message);
}

}  // namespace hpglview
