// The beginning is read by a plotter of its own whose drawing goes nowhere.
#include "hpglview/plot_check.h"

#include "hpglview/plotter.h"

namespace hpglview {
namespace {

// Takes whatever it is given whole, so that nothing is broken up into strokes to be thrown
// away, and draws repeats by reference: the check costs no more than reading the bytes.
class NoSink : public PlotSink {
 public:
  void OnStroke(const Stroke&) override {}
  void OnWholeStroke(const WholeStroke&) override {}
  void OnArc(const Arc&) override {}
  bool OnChords(const Chords&) override { return true; }
  bool OnHatch(const Hatching&) override { return true; }
  bool OnGroupBegin(std::size_t /*points*/, int /*slot*/, bool /*again*/) override { return true; }
  bool OnRepeat(int /*slot*/) override { return true; }
  bool OnGroupBeginRunningOn(std::size_t /*points*/, int /*slot*/) override { return true; }
  bool OnRepeatRunningOn(int /*slot*/) override { return true; }
  void OnLabelRun(const LabelRun&) override {}
  void OnPageEnd() override {}
  void OnWarning(std::string_view) override {}
};

}  // namespace

bool LooksLikeHpgl(std::string_view first_bytes) {
  NoSink sink;
  Plotter plotter(sink);
  plotter.Feed(first_bytes.substr(0, kPlotCheckBytes));
  plotter.Finish();
  const std::uint64_t known = plotter.RecognisedInstructions();
  return known > 0 && known >= plotter.UnrecognisedInstructions();
}

}  // namespace hpglview
