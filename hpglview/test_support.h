// Test helpers: a plot sink that keeps everything the plotter reports, page by page,
// and reading whole files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "hpglview/plotter.h"

namespace hpglview::testing {

struct RecordedLabel {
  LabelRun run;
  std::string text;
};

struct RecordedPage {
  std::vector<Stroke> strokes;
  std::vector<RecordedLabel> labels;
};

class RecordingSink : public PlotSink {
 public:
  void OnStroke(const Stroke& stroke) override { current.strokes.push_back(stroke); }
  void OnLabelRun(const LabelRun& run) override {
    current.labels.push_back({run, std::string(run.text)});
    current.labels.back().run.text = {};
  }
  void OnPageEnd() override {
    pages.push_back(std::move(current));
    current = {};
  }
  void OnWarning(std::string_view message) override { warnings.emplace_back(message); }

  /// All strokes of all ended pages, in drawing order.
  std::vector<Stroke> AllStrokes() const {
    std::vector<Stroke> all;
    for (const auto& page : pages) all.insert(all.end(), page.strokes.begin(), page.strokes.end());
    return all;
  }

  std::vector<RecordedPage> pages;
  RecordedPage current;
  std::vector<std::string> warnings;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// Interprets the bytes in one piece.
inline RecordingSink Interpret(std::string_view bytes) {
  RecordingSink sink;
  Plotter plotter(sink);
  plotter.Feed(bytes);
  plotter.Finish();
  return sink;
}

}  // namespace hpglview::testing
