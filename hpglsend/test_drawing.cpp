// Collects the viewer's strokes and labels as text.
#include "hpglsend/test_drawing.h"

#include <cstdio>

#include "hpglview/plotter.h"

namespace hpglsend {
namespace {

// Page ends and warnings leave no line, so streams that differ only in these give the same text.
// The sink keeps a reference, so the vector must outlive it.
class TextSink : public hpglview::PlotSink {
 public:
  explicit TextSink(std::vector<std::string>& lines) : lines_(lines) {}
  void OnStroke(const hpglview::Stroke& s) override {
    char line[160];
    // Rounding sets how fine a comparison can be: ends at 1.001 and 1.004 both read 1.00.
    std::snprintf(line, sizeof line, "stroke pen %d width %.3f (%.2f,%.2f)-(%.2f,%.2f)", s.pen,
                  s.width_mm, s.from.x, s.from.y, s.to.x, s.to.y);
    lines_.emplace_back(line);
  }
  void OnLabelRun(const hpglview::LabelRun& r) override {
    char line[160];
    std::snprintf(line, sizeof line, "label pen %d at (%.2f,%.2f) angle %.2f size %.3fx%.3f: ",
                  r.pen, r.origin.x, r.origin.y, r.angle_deg, r.width_cm, r.height_cm);
    // The label's text is added outside the fixed buffer, so a long label is not cut.
    lines_.emplace_back(std::string(line) + std::string(r.text));
  }
  void OnPageEnd() override {}
  void OnWarning(std::string_view) override {}

 private:
  std::vector<std::string>& lines_;
};

}  // namespace

// Finish() comes after the last byte and before the lines are returned, so strokes reported only
// then are included.
std::vector<std::string> Drawing(std::string_view bytes) {
  std::vector<std::string> lines;
  TextSink sink(lines);
  hpglview::Plotter plotter(sink);
  plotter.Feed(bytes);
  plotter.Finish();
  return lines;
}

}  // namespace hpglsend
