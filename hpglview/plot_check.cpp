// The beginning is read by a plotter of its own whose drawing goes nowhere.
#include "hpglview/plot_check.h"

#include "hpglview/plotter.h"

namespace hpglview {
namespace {

class NoSink : public PlotSink {
 public:
  void OnStroke(const Stroke&) override {}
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
